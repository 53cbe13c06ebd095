// What the own renderer's AVTransport asks of the player. The service knows
// no player: the player lends these calls when it installs its hooks. Each
// runs on the player's main thread (through the service's main-thread
// round trip) except `command`, which only posts or queues a command.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ovix::mp::upnp::srv {

// The player's state as the transport reports it.
struct STransportSnapshot {
    bool playing = false;
    bool busy = false;  // a track change or play task pending
    bool suspended = false;
    bool has_active_list = false;
    bool renderer_list_active = false;
    bool has_current_entry = false;
    bool has_current_sound = false;
    bool network_sound = false;
    // A live stream its server dropped is asked for again: the play goes on.
    bool reconnecting = false;
    // The current entry's open failed (its server refused it, it holds no
    // audio the engine plays, or a stream was gone for good), and nothing
    // asked for it again since.
    bool open_failed = false;
    int64_t current_id = 0;
    uint32_t current_position = 0;  // 0-based place in its list
    uint32_t entry_count = 0;       // of the active list
    // Whether the current sound is the current entry's own. While the
    // renderer list is active a sound an earlier entry left open is not: the
    // times below are then none (0) and the source is the entry's URI.
    bool entry_sound = false;
    double progress = 0.0;  // of the current track, 0..1
    int64_t elapsed_ms = 0;
    int64_t remaining_ms = 0;
    // A seek that came before the current entry's sound was open: the place
    // its play starts from (-1 none), which is its position until then.
    int64_t kept_start_ms = -1;
    std::string source_name;  // the current entry's source
};

// How a command reaches the player.
enum ECommandWay : int32_t {
    kQueueCommand = 0,  // queued after the tasks already waiting
    kPostRenderer = 1,  // posted with the renderer flag, 1 ms later
    kRunNow = 2,        // run at once (main thread only)
    kRewindIdle = 3,    // the earlier rewinds dropped, one queued
};

struct STransportHooks {
    void (*snapshot)(STransportSnapshot& out) = nullptr;
    // Empties the renderer list (`list_id`), adds one URL entry and makes it
    // the active list; starts it when the player was playing. With the same
    // URI already playing nothing changes. Main thread.
    void (*play_uri)(uint64_t list_id, const std::string& uri, uint64_t entry_id) = nullptr;
    // Appends a URL entry to the renderer list. Main thread.
    void (*queue_next_uri)(uint64_t list_id, const std::string& uri, uint64_t entry_id) = nullptr;
    // Removes an entry of the renderer list by id. Main thread.
    void (*remove_entry)(uint64_t list_id, uint64_t entry_id) = nullptr;
    void (*command)(int32_t command, int32_t first, int64_t second, int32_t way) = nullptr;
    // The title, album and artist a new URI's metadata gave (key, text; at
    // least three, or none when it gave fewer): the player's pending tags
    // for that URI. Main thread, before `play_uri`.
    void (*pending_tags)(const std::vector<std::pair<std::string, std::string>>& tags) = nullptr;
    // Whether the URI `play_uri` or `queue_next_uri` is given next is a
    // finite track by its metadata (else it may be a station). Main thread,
    // before either.
    void (*uri_is_track)(bool track) = nullptr;
};
void SetTransportHooks(const STransportHooks& hooks);

// Whether a control point's URI may be opened: only http and https, the
// scheme in any case, with a host after "//".
bool IsPlayableTransportUri(const std::string& uri);

// A seek's time target, "H+:MM:SS" with an optional fraction (".F+", of
// which the first three places count, or ".F0/F1" below one), blanks around
// it aside, in ms; false for any other text.
bool ParseSeekTime(const std::string& text, int64_t& ms);

// Whether a control point's metadata is shallow enough to be parsed: the
// XML parser's time grows with the square of the nesting depth, and the
// text comes from the network. A DIDL-Lite item needs four levels.
bool ShallowMetadata(const std::string& xml);

// The "TNID__TITLE", "TNID__ALBUM" and "TNID__ARTIST" texts of a DIDL-Lite
// document's items (dc:title, upnp:album, upnp:artist with a non-empty
// text), in document order; none when it does not parse or is too deep.
std::vector<std::pair<std::string, std::string>> ReadMetadataTags(const std::string& xml);

// Whether a DIDL-Lite document's first item is a finite track: one of its
// res elements has a duration (as a seek's time target, above zero) and its
// upnp:class is no audio broadcast. False when it does not parse or is too
// deep.
bool MetadataNamesTrack(const std::string& xml);

}  // namespace ovix::mp::upnp::srv
