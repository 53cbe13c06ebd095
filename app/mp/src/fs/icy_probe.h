// What an internet radio stream says of itself: one HTTP GET with
// "Icy-MetaData:1", the station's "icy-" headers read, the audio skipped up to
// the first metadata block, that block read (StreamTitle, StreamUrl), and the
// transfer stopped. The probe never plays the stream.
//
// Every count a server sends is bounded here: an interval of 0 means no
// metadata, a huge one ends the probe after 64 pieces, a block is at most
// 16 * 255 bytes and ends where the stream ends, a title without its closing
// quote runs to the end of its part, and text that is not UTF-8 is read as
// Latin-1 (Icecast sends in-stream titles that way).
//
// Threads: any thread; a probe is used by one thread for one request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ovix::mp::fs {

// The stream's description; every text UTF-8.
struct SIcyStreamInfo {
    uint32_t checksum = 0;  // CRC-32 of description, name, genre, URL, artist, title
    uint32_t flags = 0;     // kIcyJsonTitle
    std::string description;
    std::string name;
    std::string genre;            // every word capitalised
    std::string url;              // icy-url, else the probed URL
    std::string content_subtype;  // after "audio/", or "ogg"
    std::string cover_url;
    uint32_t bitrate = 0;
    uint32_t metadata_interval = 0;
    std::string title;
    std::string artist;
    std::string album;
    std::string year;
    std::string stream_url;
};
inline constexpr uint32_t kIcyJsonTitle = 0x10;

// The player's settings a probe follows: "NetMeta" (station information at
// all) and the capitalisation switches for artists and titles
// ("TagNrmCapArt", "TagNrmCapTit"). A text that already begins with an
// upper-case letter is not capitalised.
struct SIcyProbeOptions {
    bool stationInfo = true;
    bool capitaliseArtist = false;
    bool capitaliseTitle = false;
};

// The working state of one probe, fed the reply (status line, header lines,
// then body bytes) as it comes.
class CIcyProbe {
public:
    // Takes one line (header mode) or piece of body; false stops the probe.
    bool ParseChunk(const char* data, size_t length);
    // The whole write-callback chunk: lines while in header mode, then the
    // body in pieces. The bytes taken, 0 to stop.
    size_t Feed(const char* data, size_t length);
    // Fills the record's texts from the metadata block; computes the checksum.
    void Finish(const std::string& probed_url, const SIcyProbeOptions& options = {});

    bool has_info() const { return has_info_; }
    const SIcyStreamInfo& info() const { return info_; }
    const std::string& metadata() const { return metadata_; }

private:
    SIcyStreamInfo& Info() {
        has_info_ = true;
        return info_;
    }
    bool HeaderLine(const char* data, size_t length);

    bool status_ok_ = false;
    bool headers_done_ = false;
    bool body_ = false;
    bool redirect_ = false;
    uint32_t calls_ = 0;
    uint64_t countdown_ = 0;
    bool has_info_ = false;
    SIcyStreamInfo info_;
    std::string subtype_;
    std::string metadata_;
    uint32_t pending_ = 0;
};

// The bytes of a station that sends its metadata within its stream: after
// every `interval` bytes of audio a length byte (sixteen bytes a unit, 0 for
// none), then that many bytes of metadata. Feed splits what arrives, in any
// pieces, into the audio, handed on as it comes, and the metadata blocks,
// each handed on whole (its NUL padding cut) when it differs from the one
// before. A block is at most 255 * 16 bytes; nothing a station sends makes
// it keep more.
class CIcyDemux {
public:
    using AudioSink = std::function<void(const char* data, size_t bytes)>;
    using BlockSink = std::function<void(const std::string& block)>;

    // A new count over `interval` (0: all bytes are audio); the last block
    // is forgotten only by Forget.
    void Start(uint32_t interval);
    void Forget() { last_.clear(); }
    uint32_t interval() const { return interval_; }
    void Feed(const char* data, size_t bytes, const AudioSink& audio, const BlockSink& block);

private:
    uint32_t interval_ = 0;
    uint32_t audio_left_ = 0;
    uint32_t block_left_ = 0;
    bool in_block_ = false;
    std::string block_;
    std::string last_;
};

// True and the code when `text` is a status line ("HTTP..." or "ICY ...").
bool ParseStatusLine(const char* text, size_t length, int& code);
// Whether a reply of this status is a redirect curl follows (bounded by the
// transfer's own limit): its headers are skipped and the next reply read.
// 307 and 308 keep the method, which a GET or a HEAD does not mind.
bool IsFollowedRedirect(int code);
// The metadata block's fields into `info` (title, artist, stream URL, and
// the JSON title's album, year and cover), capitalised as `options` ask.
void ParseStreamMetadata(const std::string& metadata, SIcyStreamInfo& info,
                         const SIcyProbeOptions& options = {});
// Probes `url`; true with the record when the reply carried "icy-" headers.
// With station information off, false without a request.
bool ProbeStreamInfo(const std::string& url, SIcyStreamInfo& out,
                     const SIcyProbeOptions& options = {});
// The HTML character references of a UTF-8 text decoded (station names and
// descriptions carry them): "&amp;", "&lt;", "&gt;", "&apos;", "&quot;" in
// any case, "&#NNN;" and "&#xHH;". Anything else, NUL, a surrogate half or
// a number past U+10FFFF stays as written.
std::string DecodeHtmlReferences(const std::string& text);

}  // namespace ovix::mp::fs
