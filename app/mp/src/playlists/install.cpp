/*
 * Adapts the reader slot's virtual call to CPlaylistFile::Open and puts one static adapter in that
 * slot, so the raw pointer stored there needs no owner.
 */
#include "playlists/install.h"

#include "kinds/playlist_file.h"
#include "playlists/playlist_reader.h"

namespace ovix::mp::playlists {

namespace {

class CPlaylistFileReader final : public IPlaylistReader {
public:
    bool Open(CPlaylistFile& list, const std::string& path, const std::string& file_name,
              ovix::IFile* file) override {
        return list.Open(path, file_name, file);
    }
};

CPlaylistFileReader g_reader;

}  // namespace

void InstallPlaylistReader() { SetPlaylistReader(&g_reader); }

}  // namespace ovix::mp::playlists
