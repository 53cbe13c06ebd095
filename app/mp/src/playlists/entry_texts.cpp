// The entry texts by the list's display mode: kept from the library, guessed
// from each file's folder and name, or replaced by the file name and its
// extension. The list is sorted afterwards, so every refresh of the texts
// also restores the list's order.
#include <string>

#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/playlist_reader.h"
#include "playlists/sort_modes.h"
#include "tracks/stream_source.h"
#include "tracks/track_fill.h"
#include "tracks/track_text.h"

namespace ovix::mp {

namespace {

// A path's bytes as text: UTF-8 when they are valid UTF-8, else the legacy
// code page.
void AssignPathText(WString& out, const char* bytes, std::size_t count) {
    if (!out.assign_utf8(bytes, count)) out.assign_codepage(bytes, count);
}

bool IsCueTrack(const PLEntry& entry) { return entry.cueId != 0 && entry.cueId != ~uint64_t{0}; }

// The title of file-name mode: between the last '/' and the last '.' when
// the '.' lies more than one character after that '/'; otherwise everything
// before the last '.'; empty without a '.'.
std::string FileNameTitle(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && dot > slash + 1)
        return path.substr(slash + 1, dot - slash - 1);
    return path.substr(0, dot);
}

// The extension shown as artist: after the last '.' when that is neither the
// first nor the last character and no '/' follows it; false for none.
bool FileNameExtension(const std::string& path, std::string& out) {
    if (path.size() < 2) return false;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == path.size()) return false;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && dot < slash) return false;
    out = path.substr(dot + 1);
    return true;
}

// Texts guessed from the entry's folder and file name, through `tags`, an
// empty tag collection.
void GuessTextsFromName(PLEntry& entry, util::ITagCollection& tags, uint32_t library_flags,
                        uint32_t norm_flags) {
    const std::string full = entry.FullPath();
    tags.Clear();
    util::STrackText record;
    util::STrackIds ids;
    util::FillTrackFromTags(&record, &entry.trackNumber, &ids, FolderOfPath(full),
                            FileNameOfPath(full), &tags, nullptr, library_flags, norm_flags);
    entry.titleText = record.text[util::kTagTitle];
    entry.artist = record.text[util::kTagArtist];
    entry.album = record.text[util::kTagAlbum];
    if (entry.titleText.empty())
        AssignPathText(entry.titleText, entry.path.data(), entry.path.size());
}

// Texts guessed for every entry, through one empty tag collection. False
// when no collection can be made: nothing changes then.
bool GuessTextsFromNames(PLGroupList& groups) {
    const ovix::auto_deref_ptr<util::ITagCollection> tags(util::NewTagCollection());
    if (!tags) return false;
    uint32_t library_flags = 0;
    uint32_t norm_flags = 0;
    ListsHost().GetLibraryOptionWords(library_flags, norm_flags);
    for (PLGroup* section : groups) {
        for (PLEntry* entry : section->entries)
            GuessTextsFromName(*entry, *tags, library_flags, norm_flags);
    }
    return true;
}

void UseFileName(PLEntry& entry) {
    if (!IsCueTrack(entry)) {
        const std::string title = FileNameTitle(entry.path);
        entry.titleText = WString();
        if (!title.empty()) AssignPathText(entry.titleText, title.data(), title.size());
    }
    std::string extension;
    if (FileNameExtension(entry.path, extension))
        AssignPathText(entry.artist, extension.data(), extension.size());
    entry.album = WString();
    entry.artistId = 0;
    entry.composerId = 0;
    entry.albumId = 0;
    entry.genre = 0;
}

void UseFileNames(PLGroupList& groups) {
    for (PLGroup* section : groups) {
        for (PLEntry* entry : section->entries) UseFileName(*entry);
    }
}

}  // namespace

CPlayList::ETextMode CPlayList::TextMode() const {
    if ((sortFlags & kSortFlagNamesAsMetadata) != 0 && (sortFlags & kSortFlagFileNameTexts) == 0)
        return ETextMode::kGuessed;
    if ((sortFlags & kSortFlagFileNameTexts) != 0 ||
        (type == kListFolderTree && ListsHost().FileNamesAsTexts()))
        return ETextMode::kFileNames;
    return ETextMode::kTags;
}

void CPlayList::UpdateEntryTitles(const SortSetting* setting) {
    if (sortMode == 0 && sortFlags == 0) {
        if (setting != nullptr) {
            sortMode = setting->mode;
            sortFlags = setting->flags;
        } else {
            ListsHost().GetGroupSortOrder(type, id, sortMode, sortFlags);
        }
    }
    switch (TextMode()) {
        case ETextMode::kGuessed:
            if (!GuessTextsFromNames(groups)) return;
            break;
        case ETextMode::kFileNames:
            UseFileNames(groups);
            break;
        case ETextMode::kTags:
            break;
    }
    Sort(sortMode, sortFlags);
}

void CPlayList::ApplyDisplayMode(PLEntry& entry) {
    switch (TextMode()) {
        case ETextMode::kGuessed: {
            const ovix::auto_deref_ptr<util::ITagCollection> tags(util::NewTagCollection());
            if (!tags) return;
            uint32_t library_flags = 0;
            uint32_t norm_flags = 0;
            ListsHost().GetLibraryOptionWords(library_flags, norm_flags);
            GuessTextsFromName(entry, *tags, library_flags, norm_flags);
            break;
        }
        case ETextMode::kFileNames:
            UseFileName(entry);
            break;
        case ETextMode::kTags:
            break;
    }
}

}  // namespace ovix::mp
