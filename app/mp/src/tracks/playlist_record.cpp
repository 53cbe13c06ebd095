#include "tracks/playlist_record.h"

namespace ovix::mp {

void CPlaylistFile::Reset() {
    entries.clear();
    id = 0;
    checksum = 0;
    flags = 0;
    kind = 1;
    entryCount = 0;
    name.clear();
    folder.clear();
    discNumber = 0;
    discTotal = 0;
    genre.clear();
    date.clear();
    performer.clear();
    title.clear();
    infoUrl.clear();
    fileName.clear();
    total = 0;
    albumGain = 0;
}

CPlaylistFile::SEntry& CPlaylistFile::AddEntry() {
    entries.push_back(std::make_unique<SEntry>());
    return *entries.back();
}

}  // namespace ovix::mp
