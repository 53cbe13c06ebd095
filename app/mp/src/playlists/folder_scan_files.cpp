// The folder scan's files: audio files with their cue sheets (beside them or
// in their tags), playlist files and single files added later.
#include <unistd.h>

#include <ctime>
#include <vector>

#include "db/db.h"
#include "fs/file_dispatch.h"
#include "fs/url_file.h"
#include "kinds/playlist_file.h"
#include "oxalib/file.h"
#include "playlists/cue_sheet.h"
#include "playlists/folder_scan.h"
#include "playlists/folder_scan_internal.h"
#include "playlists/lists_host.h"
#include "services/app_log.h"
#include "sfx/tag_keys.h"
#include "tracks/stream_source.h"
#include "upnp/upnp_files.h"
#include "util/places/paths.h"
#include "util/text.h"

namespace ovix::mp {

// File-local helpers in the scan's own namespace, as in folder_scan.cpp.
namespace folder_scan {
namespace {

// The engine's open flags of the scan: no pictures, no decoder options; and
// without tags when the track is named by its file.
constexpr std::uint32_t kOpenTags = util::kOpenNoPictures | util::kOpenNoDecoderOptions;
constexpr std::uint32_t kOpenByFileName = kOpenTags | ovix::sfx::kOpenNoTags;
// Files longer than this are looked at for a sheet in their tags whatever
// their kind.
constexpr std::int64_t kEmbeddedSheetMinMs = 900999;

bool MayCarrySheet(const std::string& name, std::int64_t duration_ms) {
    for (const char* ext : {"flac", "ape", "mpc", "wv", "iso"}) {
        if (util::EndsWithNoCase(name, ext)) return true;
    }
    return duration_ms > kEmbeddedSheetMinMs;
}

// Two entries play the same file when the sheet has one FILE section or
// their names are equal (an empty name is the track's own file).
bool PlaySameFile(const CPlaylistFile::SEntry& a, const CPlaylistFile::SEntry& b,
                  std::uint32_t sections) {
    return sections < 2 || a.path == b.path;
}

// Where a track plays from: INDEX 01, else INDEX 00, as its play range is set.
std::int64_t PlayStart(const CPlaylistFile::SEntry& e) {
    return e.start != 0 ? e.start : e.pregapStart;
}

}  // namespace

std::uint32_t CueFileSections(const CPlaylistFile& sheet) {
    std::uint32_t sections = 0;
    const std::string* previous = nullptr;
    for (const auto& entry : sheet.entries) {
        if (previous != nullptr && entry->path.empty()) continue;
        if (previous == nullptr || entry->path != *previous) ++sections;
        previous = &entry->path;
    }
    return sections;
}

bool ToStoredCueSheet(const CPlaylistFile& sheet, const std::string& folder_path,
                      const std::string& file_name, std::int64_t duration_ms, SCueSheet& out) {
    const std::uint32_t sections = CueFileSections(sheet);
    out.id = sheet.id;
    out.flags = (sheet.flags & CPlaylistFile::kReplayGain) != 0 ? SCueSheet::kHasReplayGain : 0;
    out.folderPath = folder_path;
    out.genre = sheet.genre;
    out.date = sheet.date;
    out.performer = sheet.performer;
    out.albumTitle = sheet.title;
    out.albumGain = sheet.albumGain;
    out.fileSections = sections < 1 ? 1 : sections;
    out.tracks.clear();
    // The entries stored, in the sheet's order: a track that holds no sound
    // of its file is left out, as its play range could not be set. Only the
    // file being added has a length here.
    const std::vector<std::size_t> kept =
        CueTracksThatPlay(sheet, sections, duration_ms, file_name, "scan");
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const CPlaylistFile::SEntry& e = *sheet.entries[kept[k]];
        const bool measured =
            duration_ms > 0 && (sections < 2 || e.path.empty() || e.path == file_name);
        SCueSheetTrack t;
        t.number = e.track != 0 ? e.track : static_cast<std::uint32_t>(e.number);
        t.title = util::WideFromFileText(e.title);
        t.performer = util::WideFromFileText(e.artist);
        t.fileName = e.path;
        t.index0 = e.pregapStart;
        t.start = e.start;
        t.gain = e.trackGain;
        // A length runs from where the track plays to the next stored entry's
        // start only when both play the same file; the last entry of this
        // track's file runs to its end.
        const std::int64_t start = PlayStart(e);
        std::int64_t length = e.duration;
        if (length <= 0) {
            length = 0;
            if (k + 1 < kept.size()) {
                const CPlaylistFile::SEntry& next = *sheet.entries[kept[k + 1]];
                if (PlaySameFile(e, next, sections)) length = PlayStart(next) - start;
            } else if (sections < 2 || e.path.empty() || e.path == file_name) {
                length = duration_ms - start;
            }
        }
        // A next start past the file's end (a damaged sheet, or one made for
        // a longer file) ends the track with the file.
        if (measured && length > duration_ms - start) length = duration_ms - start;
        t.length = length > 0 ? length : 0;
        out.tracks.push_back(std::move(t));
    }
    out.fileLength = duration_ms;
    return !out.tracks.empty();
}

bool AddOpenedFile(SFolderScanContext& c, util::STrackIds& ids, const std::string& full_path,
                   const std::string& folder_path, std::uint64_t folder_id,
                   const std::string& file_name, CPlaylistFile* sheet, bool by_file_name) {
    const ovix::auto_deref_ptr<util::IStreamFormat> format(
        util::OpenStreamSource(full_path, by_file_name ? kOpenByFileName : kOpenTags));
    if (!format) {
        // An open the walk's stop cut short says nothing of the file, and a
        // file of another name than a song's was only tried.
        if (!CUrlOpenWanted::Wanted() || !NamedAsAudio(file_name)) return false;
        // A server that stopped answering is no damage of its songs: once
        // its folder no longer answers either, the walk stops as for a
        // folder it could not list, counted not done, and the source's rows
        // stay as they were.
        const fs::ESourceKind kind = fs::ClassifyUrl(full_path.c_str());
        const auto length = static_cast<std::uint32_t>(folder_path.size());
        if (fs::IsShareKind(kind) && !fs::DirectoryExists(folder_path.c_str(), length, kind)) {
            // The look at the folder may itself be cut short by the stop.
            if (!CUrlOpenWanted::Wanted()) return false;
            if (!c.shared->listingFailed) LogFolderNotListed(folder_path);
            c.shared->listingFailed = true;
            return false;
        }
        // Not a regular file (a FIFO, a device, a socket), closed to this
        // user, empty or damaged: it is named, with the system's reason
        // where it refused.
        if (!SkippedUnreadable("file", full_path, R_OK))
            LogScanSkipped(full_path, "cannot be read as a song");
        return false;
    }
    std::int64_t file_time = 0;
    if (ovix::IFile* file = format->GetFile()) file_time = file->GetTime();
    if (file_time <= 0) file_time = static_cast<std::int64_t>(std::time(nullptr));
    ovix::sfx::SStreamFormatInfo info{};
    format->GetFormat(&info, ovix::sfx::kInfoStored);
    const SFormatRecord record{info.stored.sampleKind, info.stored.channels,
                               info.stored.bitsPerSample, info.stored.sampleRate,
                               info.stored.channelMask};
    const std::int64_t duration = util::GetStreamTimeMs(format.get());
    const char* name = format->GetName();
    const std::string format_name = name != nullptr ? name : "";
    ovix::sfx::ITagCollection* tags = by_file_name ? nullptr : format->GetTags();
    const bool added =
        AddAudioFile(ids, c, format_name.c_str(), tags, duration, record, full_path, folder_path,
                     folder_id, sheet, file_name, static_cast<std::uint64_t>(file_time));
    return added;
}

bool AddUpnpItem(SFolderScanContext& c, util::STrackIds& ids, const std::string& full_path,
                 const std::string& folder_path, std::uint64_t folder_id,
                 const std::string& file_name, bool by_file_name) {
    const ovix::auto_deref_ptr<ovix::sfx::ITagCollection> tags(util::NewTagCollection());
    if (!tags) return false;
    std::int64_t duration = 0;
    std::uint32_t item_id = 0;
    std::uint64_t size = 0;
    if (!fs::UpnpReadItemMetadata(full_path, tags.get(), &duration, &item_id, &size) ||
        c.upnpItems.count(item_id) != 0) {
        return false;
    }
    SFormatRecord record;
    std::string format_name;
    namespace key = ovix::sfx::tag_key;
    const bool complete = size != 0 && tags->Find(key::kTitle) != nullptr &&
                          tags->Find(key::kAlbum) != nullptr && tags->Find(key::kArtist) != nullptr;
    if ((c.upnpFileFallback || size == 0) && !complete) {
        const ovix::auto_deref_ptr<util::IStreamFormat> format(
            util::OpenStreamSource(full_path, by_file_name ? kOpenByFileName : kOpenTags));
        if (format) {
            ovix::sfx::SStreamFormatInfo info{};
            format->GetFormat(&info, ovix::sfx::kInfoStored);
            record = SFormatRecord{info.stored.sampleKind, info.stored.channels,
                                   info.stored.bitsPerSample, info.stored.sampleRate,
                                   info.stored.channelMask};
            const std::int64_t file_duration = util::GetStreamTimeMs(format.get());
            if (file_duration > 0) duration = file_duration;
            if (const char* name = format->GetName()) format_name = name;
            // The file's own tags win over the listing's.
            if (ovix::sfx::ITagCollection* file_tags = format->GetTags()) {
                for (bool more = file_tags->First(); more; more = file_tags->Next()) {
                    const ovix::sfx::STagItem* item = file_tags->Current();
                    if (item == nullptr) continue;
                    tags->Remove(item->name);
                    tags->Add(item);
                }
            }
        }
    }
    const bool added = AddAudioFile(ids, c, format_name.c_str(), tags.get(), duration, record,
                                    full_path, folder_path, folder_id, nullptr, file_name,
                                    static_cast<std::uint64_t>(std::time(nullptr)));
    if (added) c.upnpItems.insert(item_id);
    return added;
}

}  // namespace folder_scan

bool AddAudioFile(util::STrackIds& ids, SFolderScanContext& c, const char* format_name,
                  ovix::sfx::ITagCollection* tags, std::int64_t duration_ms,
                  const SFormatRecord& format, const std::string& full_path,
                  const std::string& folder_path, std::uint64_t folder_id, CPlaylistFile* cue,
                  const std::string& file_name, std::uint64_t file_time) {
    using namespace folder_scan;
    if (c.shared == nullptr || c.shared->db == nullptr) return false;
    CDb& db = *c.shared->db;
    const std::uint64_t track_id = PathId(full_path);
    CPlaylistFile embedded;
    CPlaylistFile* sheet = cue;
    if (sheet != nullptr) {
        if (folder_scan::CueFileSections(*sheet) < 2) {
            for (auto& entry : sheet->entries) entry->path.clear();
        }
    } else if (tags != nullptr && MayCarrySheet(file_name, duration_ms) &&
               playlists::ReadEmbeddedCueSheet(tags, folder_path, file_name, &embedded)) {
        std::string sheet_path;
        util::JoinPath(sheet_path, folder_path, file_name);
        sheet_path += ".cue";
        if (embedded.id == 0) embedded.id = PathId(sheet_path);
        sheet = &embedded;
    }
    SCueSheet stored;
    // A sheet none of whose tracks lies in the file leaves it a plain track.
    if (sheet != nullptr &&
        !folder_scan::ToStoredCueSheet(*sheet, folder_path, file_name, duration_ms, stored)) {
        sheet = nullptr;
    }
    if (!db.AddTrackToSource(c.sourceId, track_id)) return false;
    if (!db.WriteTrackDetails(c, ids, track_id, folder_id, folder_path, tags, file_name,
                              format_name, format, duration_ms,
                              static_cast<std::int64_t>(file_time),
                              sheet != nullptr ? &stored : nullptr)) {
        db.RemoveTrackFromSource(c.sourceId, track_id);
        return false;
    }
    return true;
}

bool ImportPlaylistFile(CPlaylistFile& reader, std::uint32_t source_id, std::uint64_t folder_id,
                        const std::string& full_path, const std::string& folder_path,
                        const std::string& file_name) {
    using namespace folder_scan;
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return false;
    reader.folder = folder_path;
    reader.flags |= CPlaylistFile::kLibraryImport;
    if (folder_id == 0) folder_id = PathId(folder_path);
    if (!playlists::PlaylistReader().Open(reader, full_path, file_name, nullptr)) return false;
    if (reader.id == 0) reader.id = PathId(full_path);
    const std::int32_t tracks = static_cast<std::int32_t>(reader.entries.size());
    db->AddExtPlaylistToSource(source_id, reader.id);
    if (db->ExtPlaylistExists(reader.id)) {
        db->SetExtPlaylistTrackCount(reader.id, tracks);
        return true;
    }
    const std::string title = reader.title.size() > 1 ? reader.title : FileTitleOfPath(file_name);
    if (!db->SetExtPlaylist(reader.id, util::WideFromFileText(title), folder_id, file_name,
                            tracks)) {
        db->RemoveExtPlaylistFromSource(source_id, reader.id);
        return false;
    }
    return true;
}

bool AddSingleFile(SFolderScanContext& c, const std::string& folder_path,
                   const std::string& file_name) {
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return false;
    SScanShared shared;
    shared.db = db;
    SScanShared* outer = c.shared;
    if (outer == nullptr) c.shared = &shared;
    std::string full;
    util::JoinPath(full, folder_path, file_name);
    util::STrackIds ids;
    const bool added = folder_scan::AddOpenedFile(
        c, ids, full, folder_path, folder_scan::PathId(folder_path), file_name, nullptr, false);
    c.shared = outer;
    return added;
}

}  // namespace ovix::mp
