// How the player asks the engine for a sound: the open and format flags,
// the buffer and the format choice for a path read from a file of a MIME
// type, the engine's first look at the format made before the sound, the
// content type a server gives for a URL; and what a sound gets once made
// (the pseudo-stereo effect of a mono sound). The player's sound set-up
// (playback_part.h, CreateSoundObject) makes the sound itself.
#pragma once

#include <cstdint>
#include <string>

namespace ovix {
class IFile;
}

namespace ovix::mp {
class CPlayerPlayback;
struct PLEntry;
struct SStreamInfo;
class IUIPListEntry;
}  // namespace ovix::mp

namespace ovix::mp::playback {

// What CreateSoundObject asks the engine for a sound of `path` read
// from `file` (null: not opened yet) with that MIME type: one rule for
// the sound and for the look at its format made before it.
struct SSoundRequest {
    uint32_t openFlags = 0;
    uint32_t formatFlags = 0;
    int32_t bufferMs = 0;
    const char* formatKey = nullptr;  // static text, null: the engine sniffs
};
SSoundRequest SoundRequestFor(const CPlayerPlayback& player, const char* path, ovix::IFile* file,
                              const char* sourceKey, const char* mime, uint32_t options);
// The engine's first look at the format of a sound CreateSoundObject
// will make of `file` (its flags, its format choice), made and let go
// at once: through a file that keeps what is read (fs::KeepFirstReads)
// the sound's own open then reads no further than this look did.
// Threads: the background open's (the task processor's, which stops
// before the engine goes); it reads the player's flags as they stand.
void LookAtSoundFormat(const CPlayerPlayback& player, const char* path, ovix::IFile* file,
                       const char* sourceKey, const char* mimeType);
// The content type a server gives for a URL whose name tells none (its
// HEAD answer's, else with station information on what the stream probe
// finds); empty when neither tells one.
std::string ProbeUrlContentType(const char* url, bool stationInfo);
// The pseudo-stereo effect on the current sound when it is mono, noted
// in the sound's options.
void SetPseudoStereo(CPlayerPlayback& player, bool on);
// The sample rate the output driver runs at, 0 when none is open.
uint32_t GetDriverRate();

void StoreTrackDuration(CPlayerPlayback& player);
bool IsLiveSource(const CPlayerPlayback& player);
bool IsNetworkSound(const CPlayerPlayback& player);
void RememberStreamSource(CPlayerPlayback& player, SStreamInfo* stream);
void MarkPendingStart(CPlayerPlayback& player);
void PlayUrl(CPlayerPlayback& player, const char* url, bool queued, const void* extras,
             bool openFlag);
void RefreshTrackTags(CPlayerPlayback& player, int32_t mode);
// An entry that could not be opened is the list's current one: the track's
// texts become the entry's own (the track before's would stand for it),
// without times, and the now-playing information follows them.
void ShowUnplayableEntry(CPlayerPlayback& player, const PLEntry& entry);
// Whether the current entry had to be started again after a recording
// (1: it stands as it is).
int32_t RestartCurrentEntry(CPlayerPlayback& player);
// The fades and the play range of a sound as the playback modes set them.
void ApplySoundFades(CPlayerPlayback& player, uint32_t sound);
void ApplySoundPlayRange(CPlayerPlayback& player, const IUIPListEntry* entry, uint32_t sound,
                         bool loop);
}  // namespace ovix::mp::playback
