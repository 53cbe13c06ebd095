#include "kinds/playlist_file.h"

#include <algorithm>

#include "kinds/file_kinds.h"
#include "oxalib/file.h"
#include "oxalib/memory_file.h"
#include "services/unavailable_log.h"
#include "tracks/stream_source.h"
#include "util/installed.h"
#include "util/places/paths.h"
#include "util/text.h"

namespace ovix::mp::playlists {

using util::JoinPath;
using util::ReadTagsOfFile;
using util::Utf16ToUtf8;

namespace {

constinit util::CInstalled<IPlaylistReader> g_reader;

}  // namespace

// The slot's default, until the play lists install their reader at start (and
// in the tests of the layers below): no kind can be read; logged once.
bool IPlaylistReader::Open(CPlaylistFile&, const std::string&, const std::string&, ovix::IFile*) {
    util::LogUnavailableOnce("Playlists", "IPlaylistReader::Open");
    return false;
}

void SetPlaylistReader(IPlaylistReader* reader) { g_reader.Set(reader); }
IPlaylistReader& PlaylistReader() { return g_reader.Get(); }

bool ReadEmbeddedCueSheet(ITagCollection* tags, const std::string& folder, const std::string& name,
                          CPlaylistFile* out) {
    if (out == nullptr) return false;
    ovix::auto_deref_ptr<ITagCollection> owned;
    if (tags == nullptr) {
        owned.reset(ReadTagsOfFile(folder, name));
        tags = owned.get();
        if (tags == nullptr) return false;
    }
    bool ok = false;
    const ovix::sfx::STagItem* item = tags->Find("TNID__CUESHEET");
    ovix::auto_deref_ptr<ovix::IFile> memory;
    if (item != nullptr && item->data != nullptr && item->size > 0) {
        // A UTF-16 sheet is read as its UTF-8 form; the text's terminator is no
        // part of the sheet.
        std::string utf8;
        const void* bytes = item->data;
        uint64_t size = item->size;
        if (item->kind == ovix::sfx::kTagKindText) {
            const char* text = static_cast<const char*>(item->data);
            size = static_cast<uint64_t>(std::find(text, text + item->size, '\0') - text);
        }
        if (item->kind == ovix::sfx::kTagKindText16) {
            const auto* units = static_cast<const unsigned short*>(item->data);
            std::size_t count = item->size / 2;
            while (count > 0 && units[count - 1] == 0) --count;
            Utf16ToUtf8(utf8, units, count);
            bytes = utf8.data();
            size = utf8.size();
        }
        memory.reset(ovix::OpenMemoryFile(bytes, size, "rb", true));
        if (memory) {
            std::string path;
            JoinPath(path, folder, name);
            path += ".cue";
            out->Reset();
            out->kind = kFileKindCueSheet;
            out->folder = folder;
            ok = PlaylistReader().Open(*out, path, name, memory.get());
            if (ok) {
                out->fileName = name;
                for (auto& entry : out->entries) entry->path.clear();
            }
        }
    }
    return ok;
}

}  // namespace ovix::mp::playlists
