/*
 * Serves the desktop's media-player interface through sd-bus: two vtables tie the method and
 * property names to free handlers, which get the shared SPlatformState as userdata. Method calls
 * turn into commands sent through the MM_ functions, and property reads are answered from a fresh
 * snapshot of the now-playing record. News goes the other way through Publish, which compares the
 * record with what it last announced and emits the difference. The handlers run inside Process, so
 * a client gets no answer until the loop calls it. A client's Stop ties both paths together:
 * NoteStop remembers the track, and PlaybackStatus and Publish decide how long it still shows as
 * stopped.
 */
#include "linux/mpris.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>

#include "linux/platform_actions.h"
#include "linux/platform_commands.h"
#include "linux/platform_state.h"
#include "linux/ui_queue.h"

namespace ovix::mp::host {
namespace {

constexpr const char kBusName[] = "org.mpris.MediaPlayer2.kestrovpx";
constexpr const char kObjectPath[] = "/org/mpris/MediaPlayer2";
constexpr const char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr const char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// Goes with the transport commands that clients send; a seek to a position carries
// kCommandOrdinary alone (see SeekTo).
constexpr int32_t kRemote = kCommandRemote | kCommandOrdinary;
// Sent as the argument of PCMD_PAUSE, which tells a Stop from a plain Pause, whose argument is 0.
constexpr int32_t kStopArgument = 2;

// The userdata is the &state that Open hands to both vtables. Their entries all have offset 0, so
// sd-bus passes the pointer on unshifted.
SPlatformState& StateOf(void* userdata) { return *static_cast<SPlatformState*>(userdata); }

// Shared end of the transport methods. The empty reply goes out whatever the command leads to, so
// a client learns only that its call was taken and sees the effect through later property changes.
int Command(sd_bus_message* m, void* userdata, const char* what, int32_t id, int32_t a = 0) {
    SPlatformState& state = StateOf(userdata);
    state.log.Line("mpris %s", what);
    MM_SendCommand(id, kRemote, a);
    return sd_bus_reply_method_return(m, "");
}

int OnNext(sd_bus_message* m, void* u, sd_bus_error*) { return Command(m, u, "Next", PCMD_NEXT); }
int OnPrevious(sd_bus_message* m, void* u, sd_bus_error*) {
    return Command(m, u, "Previous", PCMD_PREVIOUS);
}
int OnPause(sd_bus_message* m, void* u, sd_bus_error*) {
    return Command(m, u, "Pause", PCMD_PAUSE);
}
int OnPlayPause(sd_bus_message* m, void* u, sd_bus_error*) {
    return Command(m, u, "PlayPause", PCMD_TOGGLE_PLAY);
}
int OnStop(sd_bus_message* m, void* u, sd_bus_error*) {
    SPlatformState& state = StateOf(u);
    // Noted before the command goes out, so the snapshot still shows what the client wanted
    // stopped. Without a service the pause is sent all the same.
    if (state.mpris != nullptr) state.mpris->NoteStop(state.now_playing.Snapshot());
    return Command(m, u, "Stop", PCMD_PAUSE, kStopArgument);
}
int OnPlay(sd_bus_message* m, void* u, sd_bus_error*) { return Command(m, u, "Play", PCMD_PLAY); }

// Takes milliseconds while the bus speaks microseconds; the callers pass targets that are already
// converted.
void SeekTo(SPlatformState& state, int64_t position_ms) {
    MM_SendCommand(PCMD_SEEK_TO, kCommandOrdinary, 0, position_ms);
}

// Relative seek by a signed offset in microseconds. Without a track the call still succeeds and
// sends no command.
int OnSeek(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    SPlatformState& state = StateOf(userdata);
    int64_t offset = 0;
    const int r = sd_bus_message_read(m, "x", &offset);
    // A negative result from a handler makes sd-bus send the error reply itself, so none is built
    // here. The other handlers that read arguments rely on this too.
    if (r < 0) return r;
    const SNowPlayingView view = state.now_playing.Snapshot();
    if (!view.has_track) {
        state.log.Line("mpris Seek %" PRId64 " us: no track", offset);
        return sd_bus_reply_method_return(m, "");
    }
    // The record counts in milliseconds and the offset in microseconds, so position and length are
    // scaled first: 61500 ms goes in as 61500000 and a length of 240000 ms as 240000000.
    const int64_t position_us = NowPlayingPositionMs(view, MonotonicMs()) * 1000;
    const SSeekTarget target = MprisSeekTarget(position_us, offset, view.length_ms * 1000);
    state.log.Line("mpris Seek %" PRId64 " us", offset);
    // The target is either a step to the next track, sent with the same flags as Next, or a
    // position within the current one.
    if (target.next) {
        MM_SendCommand(PCMD_NEXT, kRemote);
    } else {
        SeekTo(state, target.position_ms);
    }
    return sd_bus_reply_method_return(m, "");
}

// Absolute seek. The client names the track it means, so a late call for an earlier track finds no
// target and cannot move the one that plays now; such a call is logged and answered as a success.
int OnSetPosition(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    SPlatformState& state = StateOf(userdata);
    const char* track = nullptr;
    int64_t position = 0;
    const int r = sd_bus_message_read(m, "ox", &track, &position);
    if (r < 0) return r;
    const std::optional<int64_t> target =
        MprisSetPositionTarget(state.now_playing.Snapshot(), track, position);
    if (!target) {
        state.log.Line("mpris SetPosition %" PRId64 " us: not the current track or out of it",
                       position);
    } else {
        state.log.Line("mpris SetPosition %" PRId64 " us", position);
        SeekTo(state, *target);
    }
    return sd_bus_reply_method_return(m, "");
}

// The route alone decides who gets the address. The text belongs to the message and is valid only
// while the message lives. The log gets its length, not its content.
int OnOpenUri(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    SPlatformState& state = StateOf(userdata);
    const char* uri = nullptr;
    const int r = sd_bus_message_read(m, "s", &uri);
    if (r < 0) return r;
    switch (MprisUriRoute(uri)) {
        case EUriRoute::kPlayer:
            state.log.Line("mpris OpenUri: %zu bytes to the player", std::strlen(uri));
            MM_OpenForListener(uri);
            break;
        case EUriRoute::kMailOpener:
            state.log.Line("mpris OpenUri: a mail address to the opener");
            MM_OpenExternalUrl(uri);
            break;
        case EUriRoute::kRefused:
            state.log.Line("mpris OpenUri refused: %zu bytes", std::strlen(uri));
            // sd_bus_error_set returns a negative errno that matches the error name, so returning
            // it sends this error and skips the success reply below.
            return sd_bus_error_set(
                error, SD_BUS_ERROR_INVALID_ARGS,
                "only http, https, file, mailto and search-play addresses open");
    }
    return sd_bus_reply_method_return(m, "");
}

// Answers both Raise and Quit and does nothing else, in line with CanRaise and CanQuit, which read
// false.
int OnRaise(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

// A getter appends exactly one value of the type its table entry declares. The type "b" takes a
// whole int, hence 1 and 0 here and in GetFalse.
int GetTrue(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
}
int GetFalse(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
}
int GetIdentity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "KestrovPX");
}
int GetSchemes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
    // An array takes its element count first; the 3 must follow any change to the list, or sd-bus
    // reads too few or too many arguments.
    return sd_bus_message_append(reply, "as", 3, "file", "http", "https");
}
int GetMimeTypes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 0);
}
// Serves Rate, MinimumRate and MaximumRate alike, which tells clients that the speed is fixed.
int GetRate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
    return sd_bus_message_append(reply, "d", 1.0);
}

// Asks the service first because it alone knows of a client's Stop; the record by itself would
// show that track as paused.
int GetStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u,
              sd_bus_error*) {
    SPlatformState& state = StateOf(u);
    const SNowPlayingView view = state.now_playing.Snapshot();
    const char* status = state.mpris != nullptr ? state.mpris->PlaybackStatus(view)
                         : !view.has_track      ? "Stopped"
                         : view.playing         ? "Playing"
                                                : "Paused";
    return sd_bus_message_append(reply, "s", status);
}

// Worked out at the moment of the read. Position has no change flag in the table, so clients count
// on from the last value and correct themselves when Seeked comes.
int GetPosition(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u,
                sd_bus_error*) {
    const SNowPlayingView view = StateOf(u).now_playing.Snapshot();
    return sd_bus_message_append(reply, "x", NowPlayingPositionMs(view, MonotonicMs()) * 1000);
}

int GetVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u,
              sd_bus_error*) {
    return sd_bus_message_append(reply, "d", StateOf(u).system_volume.Get());
}

// A property setter sends no reply: sd-bus answers from the return value, where 0 means success.
// Clients hear of the new volume from the next Publish, which finds it different from the last one
// announced.
int SetVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* u,
              sd_bus_error* error) {
    SPlatformState& state = StateOf(u);
    double volume = 0.0;
    const int r = sd_bus_message_read(value, "d", &volume);
    if (r < 0) return r;
    const std::optional<double> kept = MprisVolume(volume);
    if (!kept) {
        state.log.Line("mpris Volume refused: not a number");
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "the volume is not a number");
    }
    state.log.Line("mpris Volume %.4f", *kept);
    MM_ChangeSystemVolume(*kept);
    return 0;
}

// Appends one "{sv}" entry whose value is a text, left out when empty.
int AppendText(sd_bus_message* reply, const char* key, const std::string& text, bool list) {
    if (text.empty()) return 0;
    // Artist, composer and genre are lists of texts in the metadata, so the single text becomes an
    // array of one.
    if (list) return sd_bus_message_append(reply, "{sv}", key, "as", 1, text.c_str());
    return sd_bus_message_append(reply, "{sv}", key, "s", text.c_str());
}

// Each append runs only while r is not negative, so the first failure skips the rest and is
// returned before the container is closed.
int GetMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u,
                sd_bus_error*) {
    const SNowPlayingView view = StateOf(u).now_playing.Snapshot();
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r < 0) return r;
    const std::string track = MprisTrackPath(view);
    // The track id is the one entry that is there even without a track. Type "o" accepts only a
    // well-formed object path, so MprisTrackPath has to give one in both cases.
    r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", track.c_str());
    if (r >= 0 && view.has_track) {
        // A length of 0 is left out instead of being shown as a track of no duration; 240000 ms is
        // sent as 240000000 us.
        if (r >= 0 && view.length_ms > 0)
            r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", view.length_ms * 1000);
        if (r >= 0) r = AppendText(reply, "xesam:title", view.title, false);
        if (r >= 0) r = AppendText(reply, "xesam:album", view.album, false);
        if (r >= 0) r = AppendText(reply, "xesam:artist", view.artist, true);
        if (r >= 0) r = AppendText(reply, "xesam:composer", view.composer, true);
        if (r >= 0) r = AppendText(reply, "xesam:genre", view.genre, true);
        if (r >= 0 && view.number != 0)
            r = sd_bus_message_append(reply, "{sv}", "xesam:trackNumber", "i", view.number);
        if (r >= 0) r = AppendText(reply, "mpris:artUrl", view.art_url, false);
    }
    if (r < 0) return r;
    return sd_bus_message_close_container(reply);
}

// Clients may keep such a value for the whole connection, so a property whose getter can change
// its answer must not carry this flag.
constexpr uint64_t kConst = SD_BUS_VTABLE_PROPERTY_CONST;
// Publish may name only properties with this flag; sd-bus refuses to emit a change for one without
// it.
constexpr uint64_t kEmits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
constexpr uint64_t kMethod = SD_BUS_VTABLE_UNPRIVILEGED;

// sd-bus keeps a pointer to the table, so it must outlive the slots. The signatures must match
// what the handlers read and append.
const sd_bus_vtable kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", OnRaise, kMethod),
    SD_BUS_METHOD("Quit", "", "", OnRaise, kMethod),
    SD_BUS_PROPERTY("CanQuit", "b", GetFalse, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", GetFalse, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", GetFalse, 0, kConst),
    SD_BUS_PROPERTY("Identity", "s", GetIdentity, 0, kConst),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", GetSchemes, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", GetMimeTypes, 0, kConst),
    SD_BUS_VTABLE_END};

// The Seeked entry only declares the signal; Publish sends it. Volume needs kMethod as well
// because clients may write it.
const sd_bus_vtable kPlayerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", OnNext, kMethod),
    SD_BUS_METHOD("Previous", "", "", OnPrevious, kMethod),
    SD_BUS_METHOD("Pause", "", "", OnPause, kMethod),
    SD_BUS_METHOD("PlayPause", "", "", OnPlayPause, kMethod),
    SD_BUS_METHOD("Stop", "", "", OnStop, kMethod),
    SD_BUS_METHOD("Play", "", "", OnPlay, kMethod),
    SD_BUS_METHOD("Seek", "x", "", OnSeek, kMethod),
    SD_BUS_METHOD("SetPosition", "ox", "", OnSetPosition, kMethod),
    SD_BUS_METHOD("OpenUri", "s", "", OnOpenUri, kMethod),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", GetStatus, 0, kEmits),
    SD_BUS_PROPERTY("Rate", "d", GetRate, 0, kConst),
    SD_BUS_PROPERTY("MinimumRate", "d", GetRate, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", GetRate, 0, kConst),
    SD_BUS_PROPERTY("Metadata", "a{sv}", GetMetadata, 0, kEmits),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", GetVolume, SetVolume, 0, kEmits | kMethod),
    SD_BUS_PROPERTY("Position", "x", GetPosition, 0, 0),
    SD_BUS_PROPERTY("CanGoNext", "b", GetTrue, 0, kConst),
    SD_BUS_PROPERTY("CanGoPrevious", "b", GetTrue, 0, kConst),
    SD_BUS_PROPERTY("CanPlay", "b", GetTrue, 0, kConst),
    SD_BUS_PROPERTY("CanPause", "b", GetTrue, 0, kConst),
    SD_BUS_PROPERTY("CanSeek", "b", GetTrue, 0, kConst),
    SD_BUS_PROPERTY("CanControl", "b", GetTrue, 0, kConst),
    SD_BUS_VTABLE_END};

}  // namespace

// Connects, serves both interfaces and takes the name last, so a client that sees the name appear
// finds the object already there. On a failure the unique_ptr destroys the half-built service,
// which releases whatever was opened.
std::unique_ptr<CMprisService> CMprisService::Open(SPlatformState& state, std::string& error) {
    std::unique_ptr<CMprisService> service(new CMprisService(state));
    int r = sd_bus_open_user(&service->bus_);
    if (r < 0) {
        error = std::string("no session bus: ") + std::strerror(-r);
        return nullptr;
    }
    // The handlers get the state, not the service, and reach the service through state.mpris; the
    // state must therefore outlive the service.
    r = sd_bus_add_object_vtable(service->bus_, &service->root_slot_, kObjectPath, kRootInterface,
                                 kRootTable, &state);
    if (r >= 0)
        r = sd_bus_add_object_vtable(service->bus_, &service->player_slot_, kObjectPath,
                                     kPlayerInterface, kPlayerTable, &state);
    if (r < 0) {
        error = std::string("cannot serve the player object: ") + std::strerror(-r);
        return nullptr;
    }
    // A second player at once (on another library) takes an instance name
    // beside the first one's, as the interface names instances, so that
    // the desktop reaches both.
    std::string name = kBusName;
    // With flags 0 the call neither queues for the name nor replaces its owner, so a name in use
    // comes back at once as -EEXIST.
    r = sd_bus_request_name(service->bus_, name.c_str(), 0);
    if (r == -EEXIST) {
        // Process 4242 would take "org.mpris.MediaPlayer2.kestrovpx.instance4242".
        name.append(".instance").append(std::to_string(getpid()));
        r = sd_bus_request_name(service->bus_, name.c_str(), 0);
    }
    if (r < 0) {
        error = "cannot take the name ";
        error.append(name).append(": ").append(std::strerror(-r));
        return nullptr;
    }
    service->bus_name_ = name;
    // Counts as announced already, so the first Publish always names the metadata and the status,
    // but the volume only if it has moved since.
    service->published_volume_ = state.system_volume.Get();
    return service;
}

// Also runs for a service that Open gave up on; unref of a null slot does nothing. The flush comes
// before the close so that queued signals and replies still go out.
CMprisService::~CMprisService() {
    sd_bus_slot_unref(player_slot_);
    sd_bus_slot_unref(root_slot_);
    if (bus_ != nullptr) {
        sd_bus_flush(bus_);
        sd_bus_close(bus_);
        sd_bus_unref(bus_);
    }
}

int CMprisService::Fd() const { return sd_bus_get_fd(bus_); }

// On an error the loop goes on waiting for input; a negative number cast to poll flags would set
// arbitrary bits.
short CMprisService::Events() const {
    const int events = sd_bus_get_events(bus_);
    return events < 0 ? POLLIN : static_cast<short>(events);
}

// sd-bus gives an absolute time on the monotonic clock in microseconds, with UINT64_MAX for none,
// so the same clock has to be read here.
int CMprisService::TimeoutMs() const {
    uint64_t at = 0;
    if (sd_bus_get_timeout(bus_, &at) < 0 || at == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t now_us =
        static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    // Must come before the subtraction, which is unsigned and would wrap to a huge wait for a time
    // already past.
    if (at <= now_us) return 0;
    // Rounds up: 1500 us left gives 2 ms. Rounded down, a rest below 1 ms would become 0 and the
    // loop would spin until the time came.
    const uint64_t ms = (at - now_us + 999) / 1000;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

// One sd_bus_process call does one step and returns a positive number while there may be more. The
// loop runs until it is dry, because messages that sd-bus has already read no longer make the
// descriptor ready.
bool CMprisService::Process() {
    for (;;) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r > 0) continue;
        // A lost connection reads as a reset, then as not connected, and
        // the bus is closed from then on.
        if (r == -ECONNRESET || r == -ENOTCONN || sd_bus_is_open(bus_) <= 0) return false;
        if (r < 0) state_.log.Line("mpris: the bus failed: %s", std::strerror(-r));
        return true;
    }
}

// A Stop without a track clears an earlier one.
void CMprisService::NoteStop(const SNowPlayingView& view) {
    stop_asked_ = view.has_track;
    stopped_track_ = view.track;
    // Still playing as far as the host knows: records may still tell of
    // that play until the core's halt comes.
    halt_seen_ = !view.playing;
}

// Playing wins over a noted Stop, and the Stop counts only for its own track at exactly 0 ms: the
// same track paused at 5 ms reads "Paused". Nothing is changed here; NoteStop and Publish keep the
// flags.
const char* CMprisService::PlaybackStatus(const SNowPlayingView& view) const {
    if (!view.has_track) return "Stopped";
    if (view.playing) return "Playing";
    if (stop_asked_ && view.track == stopped_track_ &&
        NowPlayingPositionMs(view, MonotonicMs()) == 0)
        return "Stopped";
    return "Paused";
}

// The order matters: the stop flags are settled first, since the status text depends on them, and
// only then is the record compared with the published one and stored in its place.
void CMprisService::Publish() {
    const SNowPlayingView view = state_.now_playing.Snapshot();
    // The stop lasts until the track plays again after the halt (a record
    // still playing from before it keeps the stop) or another track comes.
    if (stop_asked_ && !view.playing) halt_seen_ = true;
    // Stop on playing track 7: a record of 7 still playing keeps the stop, the paused one sets
    // halt_seen_, and the next playing one ends it. A record of track 8 ends it at once.
    if (stop_asked_ && ((view.playing && halt_seen_) || view.track != stopped_track_))
        stop_asked_ = false;
    const double volume = state_.system_volume.Get();
    const std::string shown_status = PlaybackStatus(view);
    const bool metadata = !published_once_ || !view.SameMetadata(published_);
    // The shown text is compared too, because a Stop on a track already paused at its start turns
    // "Paused" into "Stopped" with no change in the record.
    const bool status = !published_once_ || view.has_track != published_.has_track ||
                        view.playing != published_.playing || shown_status != published_status_;
    const bool volume_changed = volume != published_volume_;
    published_ = view;
    published_status_ = shown_status;
    published_once_ = true;
    published_volume_ = volume;
    // Room for the three possible names and the null that ends the list.
    const char* names[4] = {};
    size_t count = 0;
    if (metadata) names[count++] = "Metadata";
    if (status) names[count++] = "PlaybackStatus";
    if (volume_changed) names[count++] = "Volume";
    if (count > 0) {
        // The cast only suits the parameter type. sd-bus takes the values from the getters while
        // it builds the signal, so they come from a new snapshot and not from view.
        char** list = const_cast<char**>(names);
        sd_bus_emit_properties_changed_strv(bus_, kObjectPath, kPlayerInterface, list);
    }
    // Checked even when no property changed, and sent after PropertiesChanged, so that a client
    // knows the new track before it gets a position in it.
    if (state_.now_playing.TakeSeeked()) {
        const int64_t position = NowPlayingPositionMs(view, MonotonicMs()) * 1000;
        sd_bus_emit_signal(bus_, kObjectPath, kPlayerInterface, "Seeked", "x", position);
        state_.log.Line("mpris Seeked %" PRId64 " us", position);
    }
    if (count > 0)
        state_.log.Line("mpris PropertiesChanged:%s%s%s", metadata ? " Metadata" : "",
                        status ? " PlaybackStatus" : "", volume_changed ? " Volume" : "");
}

void MM_UpdateNowPlayingInfoCenter() {
    SPlatformState* state = g_platform_state;
    if (state == nullptr || state->mpris == nullptr) return;
    state->mpris->Publish();
}

}  // namespace ovix::mp::host
