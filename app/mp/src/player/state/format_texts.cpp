// The texts the player builds from numbers and records (format_texts.h):
// plain functions of their inputs, apart from the player.
#include "player/state/format_texts.h"

#include <strings.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "playlists/resume_refs.h"
#include "util/player_context.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

// Appends at most what still fits a 16-byte field, always terminated.
void AppendField(char (&out)[16], const char* text, std::size_t length) {
    // The field must already be terminated, since its current length decides where the new text
    // goes. Index 15 is kept for the terminator, so text that does not fit is dropped without
    // notice: with 12 bytes used, only 3 more are taken.
    std::size_t used = std::strlen(out);
    for (std::size_t i = 0; i < length && used < 15; ++i) out[used++] = text[i];
    out[used] = '\0';
}

}  // namespace

bool IsMemoryPcmFormat(const char* format_key) {
    return format_key != nullptr && ::strcasecmp(format_key, kMemoryPcmFormat) == 0;
}

std::string PathExtension(const char* path) {
    if (path == nullptr) return {};
    // The search for the dot starts at the last slash, so a dot in a folder name does not count:
    // "/a.b/song" gives an empty text, "/a.b/song.flac" gives "flac".
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash != nullptr ? slash : path, '.');
    if (dot == nullptr || dot[1] == '\0') return {};
    return dot + 1;
}

void BuildFormatText(const SFormatTextInput& input, char (&out)[16]) {
    out[0] = '\0';
    if (input.output_mode_shown && input.output_mode != nullptr) {
        // Narrowed unit by unit: the mode texts are plain ASCII words.
        char narrow[16] = {};
        const WString& mode = *input.output_mode;
        for (std::size_t i = 0; i < mode.length() && i < 15; ++i)
            narrow[i] = static_cast<char>(mode.data[i] & 0xFF);
        AppendField(out, narrow, std::strlen(narrow));
    }
    // Appended before the memory-PCM test, so mode text and badge remain the result when such a
    // stream has no entry path or no extension.
    util::AppendFormatBadge(input.format_key, input.rate, input.mqa, out);
    if (!IsMemoryPcmFormat(input.format_key)) return;
    const std::string extension = PathExtension(input.entry_path);
    if (extension.empty()) return;
    // Built wide, so that the upper case maps characters, not bytes.
    WString text;
    // Without a bit-depth text the result starts with the separator. With "24" and a path ending
    // in ".flac" it becomes "24 / FLAC".
    if (input.bit_depth != nullptr) text = *input.bit_depth;
    util::Utf8AppendToWide(text, " / ", 3);
    util::Utf8AppendToWide(text, extension.data(), extension.size());
    util::MakeUpperWide(text);
    const std::string narrow = util::ToUtf8(CutText(text, 15));
    // A character that does not fit whole is left out.
    std::size_t length = narrow.size() < 15 ? narrow.size() : 15;
    // The cut to 15 characters may still leave more than 15 bytes of UTF-8. If the first byte left
    // out is a continuation byte, the length steps back to the lead byte: a two-byte character at
    // bytes 14 and 15 gives length 14.
    if (length < narrow.size())
        while (length > 0 && (static_cast<unsigned char>(narrow[length]) & 0xC0) == 0x80) --length;
    // Drops the mode text and badge written above, because this text replaces them.
    out[0] = '\0';
    AppendField(out, narrow.data(), length);
}

bool IsVariableBitrateFormat(const char* format_key) {
    if (format_key == nullptr) return false;
    for (const char* key : {"FMT<mpeg>", "FMT<vorbis>", "FMT<opus>", "FMT<wv>", "FMT<speex>"})
        if (::strcasecmp(format_key, key) == 0) return true;
    return false;
}

WString BitrateText(uint32_t kbps) {
    WString text;
    util::FormatBitrate(kbps, text);
    return CutText(text, 15);
}

WString CutText(const WString& text, std::size_t limit) {
    WString out;
    out.assign(text.data, text.length() < limit ? text.length() : limit);
    return out;
}

std::string FormatResumeReference(int64_t list_id, int32_t list_kind, int64_t entry_id,
                                  int64_t progress, const std::string& extra) {
    return MakeResumeReference(list_id, list_kind, entry_id, progress) + "!" + extra;
}

int64_t ResumeProgress(int64_t played_ms, int64_t remaining_ms) {
    const int64_t whole = played_ms + remaining_ms;
    // Rejecting a zero sum also keeps the division below from dividing by zero.
    if (played_ms < 0 || remaining_ms < 0 || whole <= 0) return 0;
    // Multiplying as double avoids integer overflow for long times. 30000 ms played with 90000 ms
    // remaining gives 2500.
    return std::llround(10000.0 * static_cast<double>(played_ms) / static_cast<double>(whole));
}

std::string FormatBrowserPosition(int32_t category, int32_t shown_layer, int32_t top_scroll,
                                  const std::vector<SBrowserLayerPosition>& layers) {
    // Large enough for either format with every number at its longest; the buffer is reused for
    // each layer, so its text is appended before the next one is printed.
    char part[128];
    std::snprintf(part, sizeof part, "TOP:%" PRId32 ",ITR:%" PRId32 ",POS:%" PRId32 "|", category,
                  shown_layer, top_scroll);
    std::string text = part;
    for (const SBrowserLayerPosition& layer : layers) {
        std::snprintf(part, sizeof part, "TYPE:%" PRId32 ",GUID:%" PRId64 ",LPOS:%" PRId32 ";",
                      layer.type, layer.guid, layer.scroll);
        text += part;
    }
    return text;
}

std::string FormatWakeNotice(const std::string& title, int hour, int minute) {
    char clock[16];
    std::snprintf(clock, sizeof clock, " %02d:%02d", hour, minute);
    return title + clock;
}

std::string FormatWakeNoticeAt(std::time_t wake_time) {
    std::tm local{};
    // A time that cannot be converted gives an empty notice.
    if (::localtime_r(&wake_time, &local) == nullptr) return {};
    return FormatWakeNotice(util::Texts().GetLocalizedText("DLG_WAKE__NOTIFICATION_TITLE"),
                            local.tm_hour, local.tm_min);
}

std::string StationNameFromTrack(const std::string& title, const std::string& album,
                                 const std::string& artist) {
    std::string name = !title.empty() ? title : album;
    // With neither title nor album the name stays empty, even if the artist is known.
    if (!name.empty() && !artist.empty()) name += " | " + artist;
    return name;
}

std::string StationUrlFolder(const std::string& url) {
    const std::size_t slash = url.rfind('/');
    if (slash == std::string::npos) return {};
    // A slash that belongs to the scheme's "//" keeps both of them.
    const std::size_t scheme = url.find("://");
    // With "://" at index 4 and the last slash at index 6, the first 7 characters are kept, both
    // slashes included. A last slash at index 11 is past the scheme, so the text is cut to 11
    // characters.
    if (scheme != std::string::npos && slash <= scheme + 2) return url.substr(0, scheme + 3);
    return url.substr(0, slash);
}

}  // namespace ovix::mp
