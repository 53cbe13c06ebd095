/*
 * Keeps one locked record of the playing track and answers a desktop client's questions from
 * copies of it. The core's reports enter through OnInfo, OnPosition and SetArtUrl, whose result
 * tells the caller whether a publish is due. Snapshot and TakeSeeked take the state out, and the
 * functions after them are pure rules that work on such a copy or on plain numbers, so they need
 * no lock.
 */
#include "linux/now_playing.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ovix::mp::host {
namespace {

// The core's text for a tag it does not know.
constexpr std::string_view kUnknownTag = "-/-";
constexpr const char kNoTrackPath[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr const char kTrackPathPrefix[] = "/org/kestrovpx/track/";
// An address longer than this is no address a user would open.
constexpr size_t kLongestUri = 8192;

std::string Tag(const char* text) {
    // The null test has to come first, since comparing a string_view with a null pointer would
    // read through it.
    if (text == nullptr || kUnknownTag == text) return {};
    return text;
}

bool SchemeIs(std::string_view uri, std::string_view scheme) {
    // The length test guards both the index and the comparison, because a string_view need not end
    // in a zero byte.
    return uri.size() > scheme.size() && uri[scheme.size()] == ':' &&
           ::strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The percent-decoded path; none for a bad escape or a decoded zero byte.
std::optional<std::string> DecodedPath(std::string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out += path[i];
            continue;
        }
        // An escape needs two more characters: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" at the
        // end is refused.
        if (i + 2 >= path.size()) return std::nullopt;
        const int high = HexDigitValue(path[i + 1]), low = HexDigitValue(path[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const char c = static_cast<char>(high * 16 + low);
        if (c == '\0') return std::nullopt;
        out += c;
        i += 2;
    }
    return out;
}

bool HasParentPart(std::string_view path) {
    size_t start = 0;
    // The bound includes size() so that the part after the last slash is looked at too, even an
    // empty one. "/a/.." splits into "", "a" and "..", while "..a" is an ordinary name.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// Play state, position and rate are left out, so a record that differs only in these still counts
// as the same metadata.
bool SNowPlayingView::SameMetadata(const SNowPlayingView& other) const {
    return has_track == other.has_track && track == other.track && title == other.title &&
           album == other.album && artist == other.artist && composer == other.composer &&
           genre == other.genre && number == other.number && count == other.count &&
           length_ms == other.length_ms && art_url == other.art_url;
}

bool CNowPlaying::OnInfo(const SNowPlayingInfo& info, int64_t now_ms) {
    const auto track = static_cast<int64_t>(info.identity);
    std::lock_guard lock(mutex_);
    // The first record always enters here, as has_track starts false. So does every record with id
    // -1, which leaves has_track false.
    if (!view_.has_track || track != view_.track) {
        view_.has_track = track != -1;
        view_.track = track;
        view_.rate = 1.0;
    }
    // Every record holds the texts as they are now: the same track's change
    // (a station's next song, its song after the mount's name) is taken too.
    view_.title = info.title != nullptr ? info.title : "";
    // Unlike the title, these four turn the core's "-/-" into an empty text.
    view_.album = Tag(info.album);
    view_.artist = Tag(info.artist);
    view_.composer = Tag(info.composer);
    view_.genre = Tag(info.genre);
    // A number without a count, or the reverse, is dropped whole: track 3 of 0 is stored as 0 and
    // 0.
    const bool numbered = info.track_number != 0 && info.track_count != 0;
    view_.number = numbered ? info.track_number : 0;
    view_.count = numbered ? info.track_count : 0;
    view_.playing = (info.state & 1) != 0;
    // 65000 elapsed and 180000 remaining give 245000. A negative sum becomes 0, which the position
    // and seek rules take as an unknown length.
    view_.length_ms = std::max<int64_t>(0, info.elapsed_ms + info.remaining_ms);
    // The position and its time must change together, since the extrapolation adds the time passed
    // since elapsed_at_ms to elapsed_ms.
    view_.elapsed_ms = info.elapsed_ms;
    view_.elapsed_at_ms = now_ms;
    return true;
}

bool CNowPlaying::OnPosition(int64_t elapsed_ms, bool forced, float rate, int64_t now_ms) {
    std::lock_guard lock(mutex_);
    const double old_rate = view_.rate;
    // The tolerance grows with the larger rate and is at least 1e-6. Going from 1.0 to 1.5 differs
    // by 0.5 against 1.5e-6 and counts as a change; a smaller difference than the tolerance keeps
    // the old rate. An infinite rate or NaN is ignored.
    const double tolerance =
        1e-6 * std::max(std::max(1.0, std::fabs(old_rate)), std::fabs(static_cast<double>(rate)));
    const bool rate_changed = std::isfinite(rate) && std::fabs(rate - old_rate) > tolerance;
    view_.elapsed_ms = elapsed_ms;
    view_.elapsed_at_ms = now_ms;
    if (rate_changed) view_.rate = rate;
    // The mark stays until TakeSeeked, so several forced positions before one publish are told as
    // one.
    if (forced) seeked_ = true;
    return forced || rate_changed;
}

bool CNowPlaying::SetArtUrl(const std::string& url) {
    std::lock_guard lock(mutex_);
    if (view_.art_url == url) return false;
    view_.art_url = url;
    return true;
}

SNowPlayingView CNowPlaying::Snapshot() const {
    std::lock_guard lock(mutex_);
    return view_;
}

bool CNowPlaying::TakeSeeked() {
    std::lock_guard lock(mutex_);
    // Reading and clearing happen under one lock, so a seek that arrives meanwhile is either in
    // this answer or kept for the next.
    return std::exchange(seeked_, false);
}

// With 10000 ms reported at time 5000 and rate 1.5, time 7000 gives 10000 + 2000 * 1.5 = 13000. A
// time before the report adds nothing.
int64_t NowPlayingPositionMs(const SNowPlayingView& view, int64_t now_ms) {
    double position = static_cast<double>(view.elapsed_ms);
    if (view.playing && now_ms > view.elapsed_at_ms)
        position += static_cast<double>(now_ms - view.elapsed_at_ms) * view.rate;
    if (view.length_ms > 0) position = std::min(position, static_cast<double>(view.length_ms));
    return std::max<int64_t>(0, static_cast<int64_t>(position));
}

std::string MprisTrackPath(const SNowPlayingView& view) {
    if (!view.has_track) return kNoTrackPath;
    // The cast keeps a negative id free of a minus sign, which a D-Bus object path may not hold:
    // -2 becomes 18446744073709551614.
    return kTrackPathPrefix + std::to_string(static_cast<uint64_t>(view.track));
}

SSeekTarget MprisSeekTarget(int64_t position_us, int64_t offset_us, int64_t length_us) {
    // Saturating: a client may send any 64-bit offset.
    int64_t target = 0;
    // Only operands of the same sign can overflow, so the sign of the offset tells which end was
    // passed.
    if (__builtin_add_overflow(position_us, offset_us, &target))
        target = offset_us < 0 ? 0 : INT64_MAX;
    // At 50 s of a 60 s track, +20 s asks for the next track and -80 s goes to 0. With length 0
    // the next track is never chosen.
    if (length_us > 0 && target > length_us) return {true, 0};
    return {false, std::max<int64_t>(0, target) / 1000};
}

std::optional<int64_t> MprisSetPositionTarget(const SNowPlayingView& view,
                                              std::string_view track_path, int64_t position_us) {
    if (!view.has_track || track_path != MprisTrackPath(view)) return std::nullopt;
    // With an unknown length of 0 only position 0 passes.
    if (position_us < 0 || position_us > view.length_ms * 1000) return std::nullopt;
    return position_us / 1000;
}

std::optional<double> MprisVolume(double value) {
    // NaN must go first, since clamp would hand it back unchanged.
    if (std::isnan(value)) return std::nullopt;
    return std::clamp(value, 0.0, 1.0);
}

EUriRoute MprisUriRoute(std::string_view uri) {
    if (uri.empty() || uri.size() > kLongestUri || uri[0] == '-') return EUriRoute::kRefused;
    for (const char c : uri) {
        // The unsigned value keeps UTF-8 bytes from 0x80 up out of the control range; as a signed
        // char they would be negative and refused.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return EUriRoute::kRefused;
    }
    if (SchemeIs(uri, "mailto")) return EUriRoute::kMailOpener;
    // The player reads these links exactly as written; they only name
    // library items to play.
    constexpr std::string_view kSearchPlay = "search-play://";
    // The comparison is exact in case, unlike the other schemes, and something must follow the
    // prefix.
    if (uri.size() > kSearchPlay.size() && uri.substr(0, kSearchPlay.size()) == kSearchPlay)
        return EUriRoute::kPlayer;
    if (SchemeIs(uri, "http") || SchemeIs(uri, "https")) {
        const size_t colon = uri.find(':');
        // An address with a host: "scheme://host...".
        return uri.substr(colon, 3) == "://" && uri.size() > colon + 3 ? EUriRoute::kPlayer
                                                                       : EUriRoute::kRefused;
    }
    constexpr std::string_view kFile = "file://";
    if (uri.size() > kFile.size() && ::strncasecmp(uri.data(), kFile.data(), kFile.size()) == 0) {
        const std::optional<std::string> path = DecodedPath(uri.substr(kFile.size()));
        if (!path || path->empty() || (*path)[0] != '/' || HasParentPart(*path))
            return EUriRoute::kRefused;
        return EUriRoute::kPlayer;
    }
    return EUriRoute::kRefused;
}

}  // namespace ovix::mp::host
