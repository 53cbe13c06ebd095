/*
 * Turns the start of one HTTP reply into a record of what the station says of itself, and
 * separately splits a running stream into audio and metadata blocks. For a probe, curl hands raw
 * bytes to Feed, which cuts them into header lines or body pieces for ParseChunk; a small state
 * machine there goes from status line to headers to the first metadata block. A false from
 * ParseChunk travels back as a short count and ends the transfer. Finish must run after that,
 * since it parses the collected block and checksums the result. The demultiplexer keeps its own
 * state between calls and shares none with the probe.
 */
#include "fs/icy_probe.h"

#include <curl/curl.h>
#include <json/json.h>
#include <strings.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "oxalib/text.h"
#include "shares/web_files.h"
#include "util/text.h"

namespace ovix::mp::fs {

namespace {

// The 64th ParseChunk call since the count began is refused, so at most 63 lines or pieces are
// handled before it.
constexpr uint32_t kMaxParserCalls = 64;

// The lead byte tells how many continuation bytes must follow. A Latin-1 "é" (0xE9) at the end of
// a text asks for two more with none left, so the text is refused and AsUtf8 converts it.
bool IsUtf8(const std::string& text) {
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0)
            extra = 3;
        else
            return false;
        // Since i < n, the subtraction cannot wrap, and passing this test keeps every text[i + k]
        // below within the text.
        if (extra >= n - i) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// UTF-8 as it came, anything else read as Latin-1.
std::string AsUtf8(const std::string& text) {
    return IsUtf8(text) ? text : util::Utf8OfLatin1(text);
}

// The first letter of every blank-separated word upper case, the rest lower
// (ASCII letters; others stay).
std::string CapitalizeAsciiWords(const std::string& text) {
    std::string out = text;
    bool start = true;
    for (char& c : out) {
        if (c == ' ') {
            start = true;
            continue;
        }
        // Only a space starts a word, so "THE who" becomes "The Who" but "AC/DC" becomes "Ac/dc".
        // Bytes of multi-byte characters fall outside both ranges and pass unchanged, though they
        // still count as a word's first letter.
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!start && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        start = false;
    }
    return out;
}

// The capitalisation switches' rule: a text that already begins with an
// upper-case letter is the station's own spelling and stays.
std::string CapitalizeUnlessCapital(const std::string& text) {
    // The first letter decides for the whole text: "abba gold" becomes "Abba Gold", while "The
    // beatles" stays with its lower-case b.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') return text;
    return CapitalizeAsciiWords(text);
}

// Expects a code of at most 0x10FFFF, which ReferencedCharacter ensures. 0xE9 takes the two-byte
// form: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character a reference's body (between "&" and ";") stands for, or
// false for anything else (kept as written).
bool ReferencedCharacter(const std::string& body, uint32_t& code) {
    static const struct {
        const char* name;
        uint32_t code;
    } kNames[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& known : kNames) {
        if (strcasecmp(body.c_str(), known.name) == 0) {
            code = known.code;
            return true;
        }
    }
    if (body.size() < 2 || body[0] != '#') return false;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const size_t first = hex ? 2 : 1;
    // "#x" with no digit after it is refused here.
    if (first >= body.size()) return false;
    uint32_t value = 0;
    for (size_t i = first; i < body.size(); ++i) {
        const char c = body[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
        // Checked after each digit, so the next multiplication starts from at most 0x10FFFF and
        // cannot overflow 32 bits however long the number is.
        if (value > 0x10FFFF) return false;
    }
    // NUL and the surrogate halves are no characters of their own.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return false;
    code = value;
    return true;
}

// Empty pieces are kept, so n separators give n + 1 parts: "a::b" gives "a", "" and "b", and an
// empty text gives one empty part. Callers may therefore read parts[0] unchecked.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// The text after `skip` characters up to the last "'" after it (the end when
// there is none).
std::string Quoted(const std::string& part, size_t skip) {
    // Searching from the end keeps apostrophes inside the value: "StreamTitle='Don't Stop'" with
    // skip 13 gives "Don't Stop". When only the opening quote is found, it lies before skip and
    // the rest is taken. skip must not exceed the part's length, or substr throws.
    const size_t close = part.rfind('\'');
    if (close == std::string::npos || close < skip) return part.substr(skip);
    return part.substr(skip, close - skip);
}

bool JsonTitle(const std::string& text, SIcyStreamInfo& info) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // A title is a few levels deep: deeper nesting is refused, not recursed.
    builder["stackLimit"] = 32;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // The block covers the parse as well, because the reader throws when nesting passes
    // stackLimit. The values go into locals first, so a throw leaves info untouched and the caller
    // can read the text as a plain title.
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
            !root.isObject())
            return false;
        auto member = [&](const Json::Value& object, const char* name, std::string& out) {
            if (!object.isMember(name)) return false;
            out = object[name].asString();  // a non-string throws
            return true;
        };
        std::string title, artist, album, year, cover;
        // The second name is tried only when the first is absent; a first one that is present but
        // empty is taken as it is.
        if (!member(root, "titleTrack", title)) member(root, "title", title);
        if (!member(root, "titleExecutorFull", artist)) member(root, "titleExecutor", artist);
        if (root.isMember("album") && root["album"].isObject()) {
            member(root["album"], "albumTitle", album);
            member(root["album"], "year", year);
        }
        if (root.isMember("cover") && root["cover"].isObject())
            member(root["cover"], "coverHTTP", cover);
        // Title and artist are replaced even by empty strings, while album, year and cover keep
        // their earlier values when the title brings none.
        info.title = title;
        info.artist = artist;
        if (!album.empty()) info.album = album;
        if (!year.empty()) info.year = year;
        if (!cover.empty()) info.cover_url = cover;
        info.flags |= kIcyJsonTitle;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// "Artist - Title - more": the pieces of at least two characters.
void PlainTitle(const std::string& text, SIcyStreamInfo& info) {
    // Pieces shorter than two characters after trimming are dropped. "AB - CD - Live" gives the
    // artist "AB" and the title "CD - Live"; the later pieces are joined again with " - ".
    std::vector<std::string> pieces;
    for (const std::string& piece : SplitAt(text, '-')) {
        const std::string trimmed = util::TrimAsciiSpace(piece);
        if (trimmed.size() >= 2) pieces.push_back(trimmed);
    }
    if (pieces.empty()) {
        info.title = AsUtf8(text);
    } else if (pieces.size() == 1) {
        info.title = AsUtf8(pieces[0]);
    } else {
        info.artist = AsUtf8(pieces[0]);
        std::string title = pieces[1];
        for (size_t i = 2; i < pieces.size(); ++i) title += " - " + pieces[i];
        info.title = AsUtf8(title);
    }
    // An empty text gets here with an empty title. Clearing the artist keeps a reused record from
    // showing the previous artist beside it.
    if (info.title.empty()) {
        info.artist.clear();
        info.title = AsUtf8(text);
    }
}

// zlib continues from the value passed in, so chained calls give the CRC of the texts joined
// without separators.
uint32_t Crc(uint32_t crc, const std::string& text) {
    return static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

size_t OnProbeData(char* data, size_t size, size_t count, void* user) {
    return static_cast<CIcyProbe*>(user)->Feed(data, size * count);
}

// Reads leading digits and stops at the first other character: "128,64" gives 128 and "abc" gives
// 0. Too large a number saturates, and testing after each digit keeps the 64-bit value from
// overflowing.
uint32_t ToUint32(const std::string& text) {
    uint64_t value = 0;
    for (const char c : util::TrimAsciiSpace(text)) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

// "ICY 200 OK" has its blank at 3, and atoi reads 200 from "200 OK". The copy is needed because
// the text has a length but no terminating NUL. A code that is not a number reads as 0, which
// ParseChunk refuses.
bool ParseStatusLine(const char* text, size_t length, int& code) {
    if (!(length >= 4 && strncasecmp(text, "http", 4) == 0) &&
        !(length >= 3 && strncasecmp(text, "icy", 3) == 0))
        return false;
    const void* blank = std::memchr(text, ' ', length);
    if (blank == nullptr) return false;
    const size_t at = static_cast<size_t>(static_cast<const char*>(blank) - text);
    if (at + 1 >= length) return false;
    code = std::atoi(std::string(text + at + 1, length - at - 1).c_str());
    return true;
}

bool IsFollowedRedirect(int code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

bool CIcyProbe::HeaderLine(const char* data, size_t length) {
    if (length <= 2) {
        // The blank line: metadata follows only with an interval.
        if (has_info_ && info_.metadata_interval != 0 && data[0] == '\r') {
            body_ = true;
            countdown_ = info_.metadata_interval;
            // The count starts afresh, so header lines do not use up the calls allowed for the
            // body.
            calls_ = 0;
            return true;
        }
        // Makes later Feed calls return 0 as well; whatever the headers put into the record stays
        // there.
        headers_done_ = true;
        return false;
    }
    const std::string line(data, strnlen(data, length));
    std::vector<std::string> parts = SplitAt(line, ':');
    if (!parts.empty() && parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() < 2) return false;
    const std::string key = util::TrimAsciiSpace(parts[0]);
    parts.back() = util::TrimAsciiSpace(parts.back());
    const std::string value = parts.size() == 2 ? parts[1] : util::TrimAsciiSpace(parts[1]);
    // Such a line is skipped without ending the probe. The minimum of four characters also keeps
    // key.substr(4) below within range.
    if (key.size() < 4 || value.empty()) return true;
    if (strcasecmp(key.c_str(), "content-type") == 0) {
        if (oxa::strings::starts_with_nocase(value, "audio/")) {
            subtype_ = value.substr(6);
        } else if (oxa::strings::starts_with_nocase(value, "application/ogg")) {
            subtype_ = "ogg";
        } else {
            // Ends the transfer, but "icy-" headers read before this line remain and can still
            // make the probe succeed.
            return false;  // no audio stream
        }
        return true;
    }
    if (strncasecmp(key.c_str(), "icy-", 4) != 0) return true;
    const std::string name = key.substr(4);
    if (strcasecmp(name.c_str(), "pub") == 0) return true;
    // Calling Info() is what marks the record as found. Only the names handled here do so;
    // "icy-pub" or an unknown name leaves has_info_ as it was.
    if (strcasecmp(name.c_str(), "br") == 0) {
        Info().bitrate = ToUint32(value);
    } else if (strcasecmp(name.c_str(), "description") == 0) {
        Info().description = DecodeHtmlReferences(AsUtf8(value));
    } else if (strcasecmp(name.c_str(), "genre") == 0) {
        Info().genre = CapitalizeAsciiWords(AsUtf8(value));
    } else if (strcasecmp(name.c_str(), "name") == 0) {
        Info().name = DecodeHtmlReferences(AsUtf8(value));
    } else if (strcasecmp(name.c_str(), "url") == 0) {
        // Splitting at colons parted the scheme from the rest, so "http" and "//host" are joined
        // again.
        std::string url = parts[1];
        if (parts.size() > 2 && !parts[2].empty()) url += ":" + parts[2];
        Info().url = AsUtf8(url);
    } else if (strcasecmp(name.c_str(), "metaint") == 0) {
        Info().metadata_interval = ToUint32(value);
    }
    return true;
}

bool CIcyProbe::ParseChunk(const char* data, size_t length) {
    if (++calls_ >= kMaxParserCalls) {
        status_ok_ = false;
        return false;
    }
    if (redirect_) {
        // The blank line ends the redirect's headers. status_ok_ is still false, so the next line
        // is read as a new status line.
        if (length <= 2 && length > 0 && data[0] == '\r') redirect_ = false;
        return true;
    }
    if (!status_ok_) {
        int code = 0;
        if (!ParseStatusLine(data, length, code)) return false;
        if (IsFollowedRedirect(code)) {
            redirect_ = true;
            return true;
        }
        if (code != 200) return false;
        status_ok_ = true;
        return true;
    }
    if (!body_) return HeaderLine(data, length);
    // The metadata block: the audio before it counted down, then its length
    // byte, then 16 times that many bytes.
    size_t at = 0;
    // With a countdown of 5, a piece of 3 leaves 2. In a next piece of 6, the byte at index 2 is
    // the length: a 2 there sets pending_ to 32, the 3 bytes after it are taken and 29 remain for
    // later pieces.
    if (pending_ == 0) {
        // A chunk as long as the countdown ends right before the length byte.
        if (countdown_ >= length) {
            countdown_ -= length;
            return true;
        }
        at = static_cast<size_t>(countdown_);
        countdown_ = 0;
        const auto blocks = static_cast<unsigned char>(data[at]);
        // A length of 0 means no metadata at this point, and the probe ends without waiting for a
        // later block.
        if (blocks == 0) return false;
        pending_ = 16u * blocks;
        ++at;
        if (at == length) return true;
    }
    const size_t take = std::min<size_t>(pending_, length - at);
    metadata_.append(data + at, take);
    pending_ -= static_cast<uint32_t>(take);
    // False here is the normal end: the block is complete and nothing more of the stream is
    // needed.
    return pending_ != 0;
}

size_t CIcyProbe::Feed(const char* data, size_t length) {
    if (headers_done_) return 0;
    size_t at = 0;
    while (!body_ && at < length) {
        const void* newline = std::memchr(data + at, '\n', length - at);
        if (newline == nullptr) return length;  // a line's rest is not parsed
        const size_t end = static_cast<size_t>(static_cast<const char*>(newline) - data) + 1;
        // curl ends a transfer when the callback reports a count other than the one it offered, so
        // 0 stops it.
        if (!ParseChunk(data + at, end - at)) return 0;
        at = end;
    }
    if (at >= length) return length;
    size_t rest = length - at;
    const uint32_t interval = has_info_ ? info_.metadata_interval : 0;
    // With an interval of 8192 and 16384 bytes left, pieces are 4096 long: two use up the
    // countdown and the third begins with the length byte. Each piece counts towards the call
    // limit.
    const size_t piece = interval >= 2 && rest > interval ? interval / 2 : rest;
    while (rest > 0) {
        const size_t n = std::min(piece, rest);
        if (!ParseChunk(data + at, n)) return 0;
        at += n;
        rest -= n;
    }
    return length;
}

// last_ is kept, so a station that repeats its title after a restart does not trigger the block
// sink again.
void CIcyDemux::Start(uint32_t interval) {
    interval_ = interval;
    audio_left_ = interval;
    block_left_ = 0;
    in_block_ = false;
    block_.clear();
}

void CIcyDemux::Feed(const char* data, size_t bytes, const AudioSink& audio,
                     const BlockSink& block) {
    if (interval_ == 0) {
        if (bytes > 0) audio(data, bytes);
        return;
    }
    while (bytes > 0) {
        if (in_block_) {
            const size_t take = std::min<size_t>(block_left_, bytes);
            block_.append(data, take);
            data += take;
            bytes -= take;
            block_left_ -= static_cast<uint32_t>(take);
            // The input has run out inside the block; in_block_ and block_left_ carry the position
            // over to the next call.
            if (block_left_ > 0) continue;
            in_block_ = false;
            audio_left_ = interval_;
            const size_t nul = block_.find('\0');
            if (nul != std::string::npos) block_.resize(nul);
            if (!block_.empty() && block_ != last_) {
                // The sink receives a reference to last_, so calling Forget from inside it would
                // empty the text it is reading.
                last_ = block_;
                block(last_);
            }
        } else if (audio_left_ > 0) {
            const size_t take = std::min<size_t>(audio_left_, bytes);
            audio(data, take);
            data += take;
            bytes -= take;
            audio_left_ -= static_cast<uint32_t>(take);
        } else {
            // The cast matters where char is signed: 0xFF must count as 255, giving 4080 bytes. A
            // 0 leaves no block, and the audio count restarts at once.
            block_left_ = static_cast<uint8_t>(*data) * 16u;
            ++data;
            --bytes;
            block_.clear();
            in_block_ = block_left_ > 0;
            if (!in_block_) audio_left_ = interval_;
        }
    }
}

std::string DecodeHtmlReferences(const std::string& text) {
    // Longer than any name or number the decoder knows: "#x10FFFF" is 8.
    constexpr size_t kLongestBody = 10;
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '&') {
            const size_t end = text.find(';', at + 1);
            uint32_t code = 0;
            // When the test fails, only the "&" is copied and the scan goes on behind it, so in "A
            // & B &amp; C" the second "&" still gets its turn. Decoded output is not scanned
            // again: "&amp;lt;" gives "&lt;".
            if (end != std::string::npos && end - at - 1 <= kLongestBody &&
                ReferencedCharacter(text.substr(at + 1, end - at - 1), code)) {
                AppendUtf8(out, code);
                at = end + 1;
                continue;
            }
        }
        out += text[at++];
    }
    return out;
}

void ParseStreamMetadata(const std::string& block, SIcyStreamInfo& info,
                         const SIcyProbeOptions& options) {
    std::string metadata = block;
    // The block is padded with NULs to its length.
    const size_t nul = metadata.find('\0');
    if (nul != std::string::npos) metadata.resize(nul);
    if (metadata.empty()) return;
    bool last_plain_empty = false;
    for (const std::string& raw : SplitAt(metadata, ';')) {
        const std::string part = util::TrimAsciiSpace(raw);
        if (oxa::strings::starts_with_nocase(part, "StreamTitle='") && part.size() >= 14) {
            const std::string title = Quoted(part, 13);
            // A title that looks like JSON but cannot be read as such falls through to the plain
            // reading.
            if (!(title.size() > 0 && title[0] == '{' && JsonTitle(title, info))) {
                PlainTitle(title, info);
                last_plain_empty = info.title.empty() && info.artist.empty();
            }
        } else if (oxa::strings::starts_with_nocase(part, "StreamUrl='") && part.size() > 11) {
            info.stream_url = util::TrimAsciiSpace(Quoted(part, 11));
        }
    }
    // An explicit "StreamTitle=''" leaves the title empty. Without a title field, the whole block
    // serves as the title.
    if (info.title.empty() && !last_plain_empty) info.title = AsUtf8(metadata);
    if (options.capitaliseArtist) info.artist = CapitalizeUnlessCapital(info.artist);
    if (options.capitaliseTitle) info.title = CapitalizeUnlessCapital(info.title);
}

void CIcyProbe::Finish(const std::string& probed_url, const SIcyProbeOptions& options) {
    if (!has_info_) return;
    info_.content_subtype = subtype_;
    if (info_.url.empty()) {
        std::string url = probed_url;
        while (!url.empty() && url.back() == '/') url.pop_back();
        info_.url = url;
    }
    // The metadata and the URL fallback must come before the checksum, which covers the URL,
    // artist and title. The order of the texts below is part of the value.
    ParseStreamMetadata(metadata_, info_, options);
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    for (const std::string* text :
         {&info_.description, &info_.name, &info_.genre, &info_.url, &info_.artist, &info_.title})
        crc = Crc(crc, *text);
    info_.checksum = crc;
}

bool ProbeStreamInfo(const std::string& url, SIcyStreamInfo& out, const SIcyProbeOptions& options) {
    // Station information switched off: not even the request is made.
    if (!options.stationInfo || url.empty() || !WebLibraryReady()) return false;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return false;
    curl_slist* headers = curl_slist_append(nullptr, "Icy-MetaData:1");
    if (headers == nullptr) {
        curl_easy_cleanup(easy);
        return false;
    }
    CIcyProbe probe;
    // Set first, so that the options below win where both set the same one.
    SetCurlOptions(easy, url.c_str(), ETlsUse::kNone, false);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnProbeData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &probe);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Sends the status and header lines through the write callback too, which is where the probe
    // reads them.
    curl_easy_setopt(easy, CURLOPT_HEADER, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
    // The result is ignored because a transfer stopped by the callback counts as an error for
    // curl; has_info() decides instead. The header list may be freed only after this, as curl does
    // not copy it.
    curl_easy_perform(easy);  // the probe stops the transfer itself
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    if (!probe.has_info()) return false;
    probe.Finish(url, options);
    out = probe.info();
    // out is already overwritten when a checksum of 0 makes the answer false.
    return out.checksum != 0;
}

}  // namespace ovix::mp::fs
