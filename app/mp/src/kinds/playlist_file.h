// Play-list files: the reader the play lists install, and CUE sheets
// carried in a tag, read through it.
//
// Threads: any thread the engine allows (the library scanner, the main
// thread); records belong to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sfx/tag_collection.h"
#include "tracks/stream_source.h"

namespace ovix {
class IFile;
}

namespace ovix::mp::playlists {

using ovix::mp::CPlaylistFile;
using ovix::sfx::ITagCollection;

// The play-list reader: parses the file (read from `file` when given) into
// the record; the kind comes from the extension. The readers, the CUE sheet's
// among them, stand above this layer (they list folders and open audio files
// through the media sources), so the play lists install them here;
// the default reads nothing.
class IPlaylistReader {
public:
    virtual ~IPlaylistReader() = default;
    virtual bool Open(CPlaylistFile& list, const std::string& path, const std::string& file_name,
                      ovix::IFile* file);
};
void SetPlaylistReader(IPlaylistReader* reader);
IPlaylistReader& PlaylistReader();

// Reads a "TNID__CUESHEET" tag through the installed reader as if it were
// folder/name.cue; all entries then play from the file that carries it. False,
// and `out` untouched, without a tag; false, and `out` reset, when no reader
// reads it.
bool ReadEmbeddedCueSheet(ITagCollection* tags, const std::string& folder, const std::string& name,
                          CPlaylistFile* out);

}  // namespace ovix::mp::playlists
