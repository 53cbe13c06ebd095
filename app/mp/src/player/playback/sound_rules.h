// The plain rules of starting and setting up a sound, apart from the player's
// state so that each can be checked alone: how a source is classified, which
// format key, read-ahead buffer and creation flags a new sound gets, the
// preload point of a track, the pitch effect's frame size, and the rate
// table of direct USB output.
//
// Threads: any; the functions keep no state.
#pragma once

#include <cstdint>

namespace ovix::mp {
struct PLEntry;
}

namespace ovix::mp::sound_rules {

// The entry is a track of a cue sheet (its id is neither 0 nor all ones).
bool IsCueEntry(const PLEntry& entry);

// The kinds of source a path names, by its prefix (letters in any case).
struct SSourceClass {
    bool stream = false;  // "http://", "https://"
    bool smb = false;
    bool upnp = false;
    bool ftp = false;   // "ftp://", "ftps://", and SFTP
    bool sftp = false;  // "sftp://" (ftp is set too)
};
SSourceClass ClassifyPath(const char* path);

// The source classes of an entry: a stream URL without a fixed type is a
// stream, a fixed type without the URL flag a local file; otherwise the path
// decides.
SSourceClass ClassifyEntry(const char* path, bool isStreamUrl, bool hasFixedType);

// A track that comes over the network (a stream, a share, a media server).
bool IsNetworkEntry(const PLEntry& entry);

// The read-ahead buffer of a new sound (ms): 10000 for local sources, the
// network buffer for remote ones, at least 30000 for SFTP.
int32_t ReadAheadMs(bool remote, bool sftp, int32_t netBufferMs);

// The engine's format key for a MIME type: by the type only when `byMime`
// (URLs and network shares); "audio/x-ape" always gives the multi-format
// path. Null: the engine sniffs the stream.
const char* FormatKeyForMime(const char* mime, bool byMime);

// The MIME type a sound is created with: the caller's, except that an Ogg
// type becomes Opus when the path's own type is Opus; without the caller's,
// the path's.
const char* ChooseMimeType(const char* callerMime, const char* pathMime);

// The creation flag word: the output configuration's word, the device's DSD
// capability bits in the upper half with DSD over PCM, upper bit 0x20 for the
// precise duration, upper bit 0x1000 when the rate follows the source, and
// the engine's direct-channel open flag (0x80000: channel n to output
// channel n, no mix by the layouts) when neither upmix nor mono mode is on.
uint64_t CreationFlags(uint64_t base, bool dsdDop, uint32_t dsdCaps, bool preciseDuration,
                       bool followSourceRate, bool upmix, bool monoMode);

// The track fraction after which the next sound is made: 0.85, or earlier so
// that the crossfade-out fits (never below 0.1). A length of 0 keeps 0.85.
float PreloadFraction(int64_t lengthMs, int32_t crossfadeOutMs);

// How long before its end a track's next sound must be made at the latest:
// the preload is checked once a second, and a check may come late by a
// frame that took long. A track with less left than this is not waited on
// until its fraction is reached; it may end before the next check.
inline constexpr int64_t kPreloadLeadMs = 2000;

// Whether the next sound is to be made now: the played fraction has reached
// the preload fraction, or less than the lead is left before the point
// where the next sound must start (`startsBeforeEndMs` before the end: a
// crossfade's successor starts twice the fade-out before it; 0 for a
// gapless one). `leftMs` below 0: not known.
bool PreloadDue(float playedFraction, float preloadFraction, int64_t leftMs,
                int64_t startsBeforeEndMs = 0);

// The pitch effect's frame-size index (0 for 1024, 1 for 2048 and 3072, 2 for
// 4096 to 7168, 3 for 8192) and oversampling factor at an output rate.
int32_t PitchFrameIndex(uint32_t rate);
int32_t PitchOversampling(uint32_t rate);

// Rate indices 1 to 26 of device rate masks (bit n: index n supported).
inline constexpr int32_t kRateIndexCount = 27;
uint32_t RateOfIndex(int32_t index);
// The first index of a rate, 0 when the rate has none.
int32_t IndexOfRate(uint32_t rate);
// Among the indices 7 to 20 of the mask, the one nearest to the candidate's
// index (|1 - i / candidate index|; an exact match at once, ties to the
// higher index); 0 when the mask has none or the candidate has no index.
int32_t NearestMaskIndex(uint32_t mask, uint32_t candidate);
// The rate times the oversampling factor, the factor halved down to 2 until
// the product is a known rate not above the mask's highest rate; the rate
// itself when the factor is below 2.
uint32_t OversampledRate(uint32_t rate, uint32_t factor, uint32_t mask);

}  // namespace ovix::mp::sound_rules
