// Opening audio files through the engine outside playback: stream formats
// picked by extension (with the engine's generic reader as fall-back), cheap
// tag reading, stream lengths, and the record a play-list file is read into.
//
// Threads: any thread the engine allows (the library scanner, the art search,
// the main thread); objects handed out belong to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sfx/audio_format.h"
#include "sfx/stream_format.h"
#include "sfx/tag_collection.h"
#include "tracks/playlist_record.h"

namespace ovix {
class IFile;
}

namespace ovix::mp::util {

using ovix::sfx::IStreamFormat;
using ovix::sfx::ITagCollection;

// Open flags callers pass.
inline constexpr uint32_t kOpenNoPictures = 0x2;
inline constexpr uint32_t kOpenNoDecoderOptions = 0x8;  // also passed to the engine
inline constexpr uint32_t kOpenPreciseDuration = 0x20;

// A new empty tag collection of the engine (one reference), or null while no
// engine is bound.
ITagCollection* NewTagCollection();
// A format holding its file (one reference), or null.
IStreamFormat* OpenStreamSource(const std::string& path, uint32_t flags);
// The same on the open `file` the caller holds, read from its start, its
// format chosen by `path`; the format holds a reference of its own.
IStreamFormat* OpenStreamSourceOf(ovix::IFile* file, const std::string& path, uint32_t flags);
// The file's ID3 and APE tags, or null when it has none.
ITagCollection* OpenTagReader(const std::string& path, uint32_t flags);
// The tags of folder + name (one reference), or null.
ITagCollection* ReadTagsOfFile(const std::string& folder, const std::string& name);
// The same of the open `file` the caller holds (read from its start), named
// `path`, without opening anything else; `lengthMs`, when given, gets the
// stream's length where its format tells it (0 otherwise).
ITagCollection* ReadTagsOfOpenFile(ovix::IFile* file, const std::string& path,
                                   int64_t* lengthMs = nullptr);
// count x 1000 / rate, truncated; 0 when the rate is 0.
int64_t SamplesToMs(const ovix::sfx::SAudioFormat& format, int64_t count);
// The stream's length in milliseconds; 0 when its rate is 0.
int64_t GetStreamTimeMs(IStreamFormat* format);

// Name classes, by the end of the name, without regard to case.
bool IsAuName(const std::string& name);
bool IsWaveOrAuName(const std::string& name);
bool HasApeStyleTags(const std::string& name);

}  // namespace ovix::mp::util
