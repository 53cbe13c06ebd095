// A read playlist file becomes a play list of kind 2: one entry per record,
// under one folder group, with ids matched with the library's songs and cue
// tracks where possible and texts from the file, the library or the files'
// own tags.
#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "db/cache/library_cache.h"
#include "db/db.h"
#include "db/db_host.h"
#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "kinds/file_kinds.h"
#include "oxalib/oxalcp/log.h"
#include "playlists/cue_sheet.h"
#include "playlists/list_export.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/playlist_reader.h"
#include "services/app_log.h"
#include "shares/web_files.h"
#include "tracks/playlist_record.h"
#include "tracks/stream_source.h"
#include "tracks/track_fill.h"
#include "tracks/track_text.h"
#include "util/ids.h"
#include "util/places/paths.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

bool OnMainThread() { return db::Host().IsMainThread(); }

// Whether the library may know a list's entries: on the main thread, with
// songs in it. Asked once per list: the song cache of an empty library
// cannot tell "read and empty" from "not read yet", so each look-up of an
// entry would read the whole song table again.
bool LibraryHasSongs() {
    if (!OnMainThread()) return false;
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return false;
    const RecordList<CDb::SMusicProto>* songs = db->GetTrackDetailsList();
    return songs != nullptr && !songs->empty();
}

// The album and artist ids of `artist` and `album`, with the folder and the
// album artist when the library options ask for them.
util::STrackIds IdsOf(const WString& artist, const WString& album, const WString& genre,
                      const std::string& folder, uint32_t library_flags) {
    util::STrackText record;
    record.text[util::kTagArtist] = artist;
    record.text[util::kTagAlbum] = album;
    record.text[util::kTagGenre] = genre;
    if ((library_flags & util::kLibFolder) != 0) {
        record.text[util::kTagLocation] = util::WideFromFileText(folder);
    }
    if ((library_flags & util::kLibPerformer) != 0) record.text[util::kTagCopyright] = artist;
    util::STrackIds ids;
    util::ComputeTrackIds(&record, &ids);
    return ids;
}

// The title of an entry that neither its list nor its tags name: its file
// name, after the last "/" or "\" of its path (an SMB list names a track in
// a folder the Windows way); a URL's without its query, percent-decoded,
// when it names a file of a known kind. A URL that names none (a station's
// "http://host:8000/live") keeps the whole, without a login written in it.
WString FileNameTitle(const std::string& path, bool url) {
    std::string name = path;
    if (url) {
        const std::size_t query = name.find_first_of("?#", name.find("://") + 1);
        if (query != std::string::npos) name.resize(query);
    }
    const std::size_t cut = name.find_last_of(url ? "/" : "/\\");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    if (url) {
        std::string decoded;
        util::UrlDecode(decoded, name.data(), name.size(), false);
        if (fs::MimeTypeFromPath(decoded.c_str(), 0) == nullptr) decoded.clear();
        name.swap(decoded);
    }
    return util::WideFromFileText(name.empty() ? (url ? fs::UrlWithoutCredentials(path) : path)
                                               : name);
}

uint64_t TextId(const PLEntry& e) {
    return util::CueTrackId(e.artist.data, e.artist.length(), e.album.data, e.album.length(),
                            e.titleText.data, e.titleText.length(), e.trackNumber);
}

// A positioned record of another kind: the cue track of the library's sheet
// of that file, matched by texts when the numbers agree, else by number.
bool FindLibraryCueTrack(PLEntry& u, int32_t record_number) {
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr || !OnMainThread()) return false;
    const std::string full = u.FullPath();
    const CDb::SMusicProto* song = db->FindTrackDetails(util::Crc64Hash(full.data(), full.size()));
    if (song == nullptr || song->cue == 0) return false;
    const CDb::SCueProto* sheet = db->FindCueSheet(song->cue);
    if (sheet == nullptr) return false;
    for (const CDb::SCueTrack& track : sheet->tracks) {
        bool match = track.trackNumber == u.trackNumber;
        if (record_number == static_cast<int32_t>(u.trackNumber)) {
            WString title, performer;
            title.assign(track.title.data(), track.title.size());
            performer.assign(track.performer.data(), track.performer.size());
            match = util::WideEquals(title, u.titleText) && util::WideEquals(performer, u.artist);
        }
        if (match) {
            u.cueId = song->cue;
            u.id = track.id;
            u.trackNumber = static_cast<uint16_t>(track.trackNumber);
            return true;
        }
    }
    return false;
}

// Texts of a library song, on the main thread. False when the library does
// not know the id.
bool TakeLibraryTexts(PLEntry& p, uint64_t id) {
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) return false;
    const CDb::SMusicProto* song = db->FindTrackDetails(id);
    if (song == nullptr) return false;
    if (!song->title.empty()) p.titleText = util::WideFromFileText(song->title);
    if (song->album != 0) {
        db->GetAlbumName(song->album, p.album);
        p.albumId = song->album;
    }
    if (song->artist != 0) {
        if (const CDb::SArtistProto* performer = db->FindPerformer(song->guid)) {
            p.artist.assign(performer->name.data(), performer->name.size());
        } else {
            db->GetArtistName(song->artist, p.artist);
        }
        p.artistId = song->artist;
    }
    p.genre = song->genre;
    if (song->trackNumber != 0) p.trackNumber = song->trackNumber;
    if (p.duration == 0) p.duration = song->duration;
    return true;
}

// Texts from the file's own tags; MP3 files that already have a length are
// not opened as sources (measuring them means decoding them). A file is
// described as the library's scan describes it, without the content probes
// of a play (a FLAC file's blocks decoded to look for DTS): those cost a
// large list's load most of its time and change neither texts nor length.
//
// `file` is the list's own file (null after the load): only a cue sheet's
// texts take part in the fill, and a sheet's entries are never read here.
void TakeFileTags(PLEntry& p, CPlaylistFile* file, uint32_t library_flags, uint32_t norm_flags) {
    const std::string full = p.FullPath();
    ovix::auto_deref_ptr<ovix::sfx::IStreamFormat> source;
    ovix::auto_deref_ptr<ovix::sfx::ITagCollection> tags;
    if (p.duration > 0 && util::EndsWithNoCase(full, "mp3")) {
        tags.reset(util::OpenTagReader(full, util::kOpenNoPictures));
    } else {
        source.reset(
            util::OpenStreamSource(full, util::kOpenNoPictures | util::kOpenNoDecoderOptions));
        if (source) {
            tags = ovix::auto_deref_ptr<ovix::sfx::ITagCollection>::shared(source->GetTags());
            if (p.duration == 0) p.duration = util::GetStreamTimeMs(source.get());
        }
    }
    if (tags) {
        util::STrackText record;
        util::STrackIds ids;
        uint16_t track = 0;
        util::FillTrackFromTags(&record, &track, &ids, FolderOfPath(full), FileNameOfPath(full),
                                tags.get(), file, library_flags, norm_flags);
        if (!record.text[util::kTagTitle].empty()) p.titleText = record.text[util::kTagTitle];
        if (!record.text[util::kTagAlbum].empty()) {
            p.album = record.text[util::kTagAlbum];
            p.albumId = ids.album;
        }
        if (!record.text[util::kTagArtist].empty()) {
            p.artist = record.text[util::kTagArtist];
            p.artistId = ids.artist;
        }
        if (ids.genre != 0) p.genre = ids.genre;
        if (track != 0) p.trackNumber = track;
    }
}

}  // namespace

void GetPlaylistEntryPath(const CPlaylistFile& file, std::size_t index, std::string& path,
                          uint8_t& standalone) {
    if (index >= file.entries.size() || file.entries[index] == nullptr) return;
    const CPlaylistFile::SEntry& e = *file.entries[index];
    if (!e.folder.empty()) {
        path = e.folder;
        if (!e.path.empty()) {
            const char separator = fs::GetPathSeparator(e.folder.c_str());
            const bool ends_with_slash = path.back() == '/';
            if (path.back() != separator) path += separator;
            std::size_t skip = 0;
            if (ends_with_slash) {
                while (skip < e.path.size() && (e.path[skip] == '/' || e.path[skip] == '\\')) {
                    ++skip;
                }
            }
            path.append(e.path, skip, std::string::npos);
        }
        standalone = 1;
        return;
    }
    path = e.path.empty() ? file.fileName : e.path;
    standalone = 0;
}

bool CPlayList::LoadPlaylistFile(CPlaylistFile& file, bool keep_marks) {
    int64_t measured = -1;
    if (!LoadPlaylistFileEntries(file, measured)) return false;
    Rewind();
    ResolvePlaylistEntries(file, measured, keep_marks);
    UpdateEntryTitles(nullptr);
    RebuildIndex();
    return true;
}

uint32_t CPlayList::CountPlaylistFileEntries(CPlaylistFile& file) {
    int64_t measured = -1;
    return LoadPlaylistFileEntries(file, measured) ? GetEntryCount() : 0;
}

bool CPlayList::LoadPlaylistFileEntries(CPlaylistFile& file, int64_t& measured) {
    Clear();
    file.ResolveEntryPaths();
    if (file.entries.empty()) return false;
    PLGroup* top = GetTopGroup();
    if (top == nullptr) return false;
    auto* folder_group = new (std::nothrow) PLGroup(0, file.folder);
    if (folder_group == nullptr) return false;
    const auto group_key =
        static_cast<int64_t>(util::Crc64Hash(folder_group->name.data(), folder_group->name.size()));
    folderGroups.emplace(group_key, folder_group);

    uint32_t library_flags = 0, norm_flags = 0;
    ListsHost().GetLibraryOptionWords(library_flags, norm_flags);
    const bool sheet = file.kind == kFileKindCueSheet;
    const WString list_album = util::WideFromFileText(file.title);
    const WString list_artist = util::WideFromFileText(file.performer);
    const WString list_genre = util::WideFromFileText(file.genre);
    const util::STrackIds defaults =
        IdsOf(list_artist, list_album, list_genre, folder_group->name, library_flags);

    CDb::SReplayGainProto* gains = nullptr;
    if ((file.flags & CPlaylistFile::kReplayGain) != 0) {
        if (CDb* db = ListsHost().LibraryDatabase()) {
            gains = db->GetReplayGainEntry(file.id);
            if (gains != nullptr) gains->albumGain = file.albumGain;
        }
    }

    // A sheet's tracks play by the library's rule (a track past its file's
    // end, or before the one before it, is left out); a sheet of one file on
    // this device is measured for it.
    std::vector<bool> plays(file.entries.size(), !sheet);
    // The file's length as measured here, -1 when it was not opened.
    measured = -1;
    if (sheet) {
        int64_t length = 0;
        std::string own;
        if (file.entryCount < 2 && !file.entries.empty() && file.entries.front() != nullptr) {
            uint8_t standalone = 0;
            GetPlaylistEntryPath(file, 0, own, standalone);
            std::string full = own;
            if (standalone == 0) util::JoinPath(full, file.folder, own);
            if (!fs::IsNetworkKind(fs::ClassifyUrl(full.c_str()))) {
                std::string encoded;
                if (const ovix::auto_deref_ptr<ovix::sfx::IStreamFormat> source{
                        util::OpenStreamSource(full, util::kOpenNoPictures)}) {
                    length = util::GetStreamTimeMs(source.get());
                    measured = length;
                } else if (standalone == 0 &&
                           !fs::FileExists(full.c_str(), static_cast<uint32_t>(full.size())) &&
                           FindEncodedCueImage(file.folder, own, encoded, length)) {
                    // The library's scan pairs such a sheet with that file too.
                    if (oxalcp::CLog* log = util::GetLogger())
                        log->information("MP", "open: the sheet's \"%s\" is missing; \"%s\" plays",
                                         own.c_str(), encoded.c_str());
                    file.entries.front()->path = encoded;
                    file.fileName = encoded;
                    own = encoded;
                    measured = length;
                }
            }
        }
        const uint32_t sections = file.entryCount < 1 ? 1u : static_cast<uint32_t>(file.entryCount);
        for (const std::size_t i : CueTracksThatPlay(file, sections, length, own, "open"))
            plays[i] = true;
    }

    const bool library_has_songs = LibraryHasSongs();
    for (std::size_t i = 0; i < file.entries.size(); ++i) {
        if (file.entries[i] == nullptr || file.entries[i]->number == 0 || !plays[i]) continue;
        const CPlaylistFile::SEntry& e = *file.entries[i];
        auto* u = new (std::nothrow) PLEntry();
        if (u == nullptr) break;
        u->group = folder_group;
        u->cueId = sheet ? file.id : kOtherFileCueId;
        u->artistId = defaults.artist;
        u->albumId = defaults.album;
        u->discNumber = file.discNumber;
        GetPlaylistEntryPath(file, i, u->path, u->pathStandalone);
        if (u->pathStandalone == 0) {
            const fs::ESourceKind source_kind = fs::ClassifyUrl(u->path.c_str());
            u->pathIsUrl = source_kind == fs::kSourceHttp ? 1 : 0;
            if (u->pathIsUrl != 0 || fs::IsSchemeKind(source_kind)) {
                u->pathStandalone = 1;
            }
        }
        // An entry with a length but no position ("#EXTINF" alone, whole
        // seconds) is the whole file (start -1): with a start of 0 the length
        // would make it a play range cut to those seconds. One with neither
        // keeps the start of 0 it always had.
        u->start = e.hasPosition != 0 ? (e.start != 0 ? e.start : e.pregapStart)
                                      : (e.duration != 0 ? -1 : 0);
        u->duration = e.duration;
        u->titleText = util::WideFromFileText(e.title);
        if (u->titleText.empty() && u->pathIsUrl != 0) u->titleText = FileNameTitle(u->path, true);
        u->artist = e.artist.empty() ? list_artist : util::WideFromFileText(e.artist);
        u->album = list_album;
        u->genre = defaults.genre;
        u->trackNumber = e.track != 0 ? e.track : static_cast<uint16_t>(e.number);
        u->trackTotal = static_cast<uint16_t>(file.entries.size());
        if (sheet) {
            u->id = TextId(*u);
            u->cueTrack = u->trackNumber;
            u->trackNumber = static_cast<uint16_t>(e.number);
        } else if (e.hasPosition != 0) {
            if (!library_has_songs || !FindLibraryCueTrack(*u, e.number)) u->id = TextId(*u);
            u->cueTrack = u->trackNumber;
            u->trackNumber = static_cast<uint16_t>(e.number);
        }
        if (!e.album.empty()) {
            u->album = util::WideFromFileText(e.album);
            const util::STrackIds own =
                IdsOf(u->artist, u->album, list_genre, folder_group->name, library_flags);
            u->artistId = own.artist;
            u->albumId = own.album;
        }
        if (gains != nullptr) gains->trackGains[u->id] = e.trackGain;
        top->entries.push_back(u);
        folder_group->entries.push_back(u);
    }

    if (sheet) {
        // A track ends where the next one of the same file starts.
        PLEntry* previous = nullptr;
        for (PLEntry* entry : folder_group->entries) {
            if (previous != nullptr && entry->start > 0 &&
                CueTracksShareFile(file.entryCount, previous->FullPath(), entry->FullPath(),
                                   file.fileName)) {
                previous->duration = CueLengthUntil(previous->start, entry->start, true);
            }
            previous = entry;
        }
    }
    return !top->entries.empty();
}

void CPlayList::ResolvePlaylistEntries(CPlaylistFile& file, int64_t sheet_length_ms,
                                       bool keep_marks) {
    if (file.kind == kFileKindCueSheet) {
        if (file.entryCount < 2 && !groups.empty() && !groups.front()->entries.empty()) {
            PLEntryList& entries = groups.front()->entries;
            const std::string first_path = entries.front()->path;
            const std::string full = entries.front()->FullPath();
            // A file on a share or a server is not opened here (on the main
            // thread its server's answer would hold the loop): the length
            // the sheet's reader found for it stands. One on this device the
            // load measured already, and it is not opened again.
            int64_t length = -1;
            if (fs::IsNetworkKind(fs::ClassifyUrl(full.c_str()))) {
                if (file.total > 0) length = file.total;
            } else {
                length = sheet_length_ms;
            }
            if (length >= 0) {
                PLEntry* last = entries.back();
                last->duration = CueLengthUntil(last->start, length, true);
                int32_t n = 0;
                for (PLEntry* entry : entries) {
                    entry->path = first_path;
                    entry->ordinal = n++;
                }
            }
        }
        Rewind();
        return;
    }
    uint32_t library_flags = 0, norm_flags = 0;
    ListsHost().GetLibraryOptionWords(library_flags, norm_flags);
    const bool library_has_songs = LibraryHasSongs();
    std::vector<PLEntry*> later;
    std::map<uint64_t, uint32_t> seen;  // id -> occurrences after the first
    const uint32_t count = GetEntryCount();
    int32_t n = 0;
    for (PLGroup* section : groups) {
        for (PLEntry* p : section->entries) {
            const std::string full = p->FullPath();
            const uint64_t path_id = util::Crc64Hash(full.data(), full.size());
            if (p->id == 0 && p->pathIsUrl == 0) {
                const bool known = library_has_songs && TakeLibraryTexts(*p, path_id);
                const int kind = fs::ClassifyUrl(full.c_str());
                if (!known && !fs::IsNetworkKind(kind)) later.push_back(p);
                // An FTP entry is a URL as written, percent-encoded.
                if (p->titleText.empty())
                    p->titleText = FileNameTitle(p->path, kind == fs::kSourceFtp);
            }
            if (p->id != 0) {
                ++seen[p->id];
            } else {
                p->id = path_id;
                auto found = seen.find(path_id);
                if (found == seen.end()) {
                    seen.emplace(path_id, 0);
                } else {
                    // The same file listed again gets an id of its own.
                    const uint32_t again = ++found->second;
                    const uint8_t suffix[4] = {
                        static_cast<uint8_t>(again), static_cast<uint8_t>(again >> 8),
                        static_cast<uint8_t>(again >> 16), static_cast<uint8_t>(again >> 24)};
                    p->id = util::Crc64Hash(full.data(), full.size(), suffix, sizeof suffix);
                }
            }
            p->trackTotal = static_cast<uint16_t>(count);
            p->ordinal = n++;
        }
    }
    // The unknown local files' tags. Where the player runs the frames for the
    // list they are read there, the shown rows' first; else all of them now.
    // None is read at the load on the frames' thread: one file takes from
    // tens of microseconds to milliseconds (long comments, a slow disk), and
    // even a few hundred would hold the window for a second. Read after the
    // file-name title was given: a tag's title replaces it, as it would have
    // taken the title's place before it.
    entriesToDescribe = 0;
    if (!later.empty() && (keep_marks || ListsHost().DescribeEntriesLater(*this))) {
        for (PLEntry* p : later) p->describeLater = 1;
        entriesToDescribe = static_cast<uint32_t>(later.size());
    } else {
        for (PLEntry* p : later) TakeFileTags(*p, &file, library_flags, norm_flags);
    }
    Rewind();
}

void CPlayList::DescribeLaterOrNow() {
    if (entriesToDescribe == 0 || ListsHost().DescribeEntriesLater(*this)) return;
    DescribeSomeEntries(std::numeric_limits<uint32_t>::max());
}

bool CPlayList::DescribeSomeEntries(uint32_t budget_ms, const std::vector<PLEntry*>& shown) {
    if (entriesToDescribe == 0) return false;
    uint32_t library_flags = 0, norm_flags = 0;
    ListsHost().GetLibraryOptionWords(library_flags, norm_flags);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
    // The marks are found by walking the list: an entry removed meanwhile
    // takes its mark with it (a shown entry counts only when the walk meets
    // it), and the walk is cheap beside one file's read.
    std::vector<PLEntry*> marked;
    marked.reserve(entriesToDescribe);
    std::vector<PLEntry*> first;
    // The marked entries from here on come after the shown window.
    std::size_t below = 0;
    const PLEntry* last_shown = shown.empty() ? nullptr : shown.back();
    for (PLGroup* section : groups) {
        for (PLEntry* p : section->entries) {
            if (p->describeLater != 0) {
                if (std::find(shown.begin(), shown.end(), p) != shown.end()) first.push_back(p);
                marked.push_back(p);
            }
            if (p == last_shown) below = marked.size();
        }
    }
    // The shown ones top first, as the rows stand (the walk met them in
    // list order, which is the rows' order too).
    std::vector<PLEntry*> order = std::move(first);
    order.insert(order.end(), marked.begin() + static_cast<std::ptrdiff_t>(below), marked.end());
    order.insert(order.end(), marked.begin(), marked.begin() + static_cast<std::ptrdiff_t>(below));
    std::size_t read = 0;
    bool shown_read = false;
    for (PLEntry* p : order) {
        if (p->describeLater == 0) continue;  // a shown one, read already
        p->describeLater = 0;
        TakeFileTags(*p, nullptr, library_flags, norm_flags);
        ApplyDisplayMode(*p);
        ++read;
        shown_read = shown_read || std::find(shown.begin(), shown.end(), p) != shown.end();
        if (std::chrono::steady_clock::now() >= until) break;
    }
    const auto left = static_cast<uint32_t>(marked.size() - read);
    entriesToDescribe = left;
    if (left != 0) return shown_read;
    // The last texts are in: the list's texts, sort and totals as its load
    // makes them, and the rows shown again.
    UpdateEntryTitles(nullptr);
    RebuildIndex();
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "play list: the tags of its later files are read");
    rowsToShowAgain = 1;
    ShowRowsAgain();
    return shown_read;
}

void CPlayList::DescribeEntryNow(PLEntry& entry) {
    if (entry.describeLater == 0) return;
    uint32_t library_flags = 0, norm_flags = 0;
    ListsHost().GetLibraryOptionWords(library_flags, norm_flags);
    entry.describeLater = 0;
    TakeFileTags(entry, nullptr, library_flags, norm_flags);
    ApplyDisplayMode(entry);
}

bool CPlayList::ShowRowsAgain() {
    if (rowsToShowAgain == 0) return true;
    IRemovalListView* view = ListsHost().MainListView();
    if (view != nullptr && view->Coasting()) return false;
    rowsToShowAgain = 0;
    if (view == nullptr) return true;
    const uint32_t rows = view->RowCount();
    for (uint32_t row = 0; row < rows; ++row) {
        bool entry_row = false;
        PLPosition at{};
        if (view->RowEntry(row, entry_row, at) == nullptr || !entry_row) continue;
        view->RefreshRowsFrom(*this, &at);
        return true;
    }
    view->RefillFromCurrent(*this);
    return true;
}

}  // namespace ovix::mp
