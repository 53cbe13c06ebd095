// The library caches of cue sheets: each sheet with its tracks read from the
// sheet's data text, the map from cue-track ids to their sheets, and the
// ReplayGain store the play-list loaders fill.
#include <string>
#include <vector>

#include "db/cache/cache_state.h"
#include "oxalib/fstring.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Builds cue sheets out of packed text columns and answers look-ups by sheet id or by cue-track
// id. LoadCueSheets first copies all rows, then splits each data text into tracks, reads the
// gains, and takes the track ids from the row or works them out from names. Sheets are owned by
// one map, while the second map only refers to them by id, so both are filled in the same pass.
// The ReplayGain entries are separate: they are created on request and never read from the
// database here. The row indexes in LoadCueSheets follow the column order of this query.
constexpr const char* kCueQuery =
    "SELECT guid, artist, album, genre, tracks, data, rg, music, track_guids FROM plist_music_cue";
constexpr char kFieldSeparator = '|';
// The tracks value: bits 0-15 the track count; when bits 56-63 are set, bits
// 48-55 the fields per track, else the older layout's 5.
constexpr std::uint64_t kTrackCountMask = 0xFFFF;
constexpr int kLayoutShift = 56;
constexpr int kFieldCountShift = 48;
constexpr std::uint32_t kOldFieldCount = 5;
// A play-list entry's cue sheet id of 0 or all ones names no sheet.
constexpr std::uint64_t kNoCueSheet = ~std::uint64_t{0};

// A value of 0x0108000000000003 has its top byte set, so it means 8 fields for each of 3 tracks; a
// plain 12 means 12 tracks of 5 fields.
std::uint32_t FieldsPerTrack(std::uint64_t tracks_value) {
    if ((tracks_value >> kLayoutShift) == 0) return kOldFieldCount;
    return static_cast<std::uint32_t>((tracks_value >> kFieldCountShift) & 0xFF);
}

void ReadWide(const std::string& field, CacheTextW& out) {
    // A failed conversion leaves an empty text, not whatever `out` held.
    if (!util::AssignBytesAsUtf16(field.data(), static_cast<unsigned>(field.size()), out))
        out.clear();
}

// Fills the tracks from the fields of the data text, as many as the fields
// reach; fields a track lacks keep their defaults.
void ReadTracks(const std::vector<std::string>& fields, std::uint32_t per_track,
                std::vector<CDb::SCueTrack>& tracks) {
    // With zero fields per track, field(1) would be null for every track, and the track number
    // below is read from it without a test.
    if (per_track == 0) return;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // With 8 fields per track, the track at index 2 starts at field 16 and its eighth field is
        // at 23.
        const std::size_t first = per_track * i;
        // Past this test the track's first field is known to exist; the others are tested one by
        // one, as the text may end within a track.
        if (first >= fields.size()) return;
        CDb::SCueTrack& track = tracks[i];
        auto field = [&](std::uint32_t n) -> const std::string* {
            const std::size_t at = first + n - 1;
            // The first test keeps a shorter layout out of the next track: with 5 fields per
            // track, field 6 of the first track would be index 5, the second track's number.
            return n <= per_track && at < fields.size() ? &fields[at] : nullptr;
        };
        track.trackNumber = oxa::strings::to_uint32(field(1)->c_str());
        if (const std::string* f = field(2)) track.position1 = oxa::strings::to_int64(f->c_str());
        if (const std::string* f = field(3)) track.position2 = oxa::strings::to_int64(f->c_str());
        if (const std::string* f = field(4)) ReadWide(*f, track.performer);
        if (const std::string* f = field(5)) ReadWide(*f, track.title);
        if (const std::string* f = field(6); f != nullptr && !f->empty())
            track.text6.assign(f->data(), f->size());
        if (const std::string* f = field(7)) track.duration = oxa::strings::to_int64(f->c_str());
        if (const std::string* f = field(8)) ReadWide(*f, track.text8);
    }
}

}  // namespace

void CDb::LoadCueSheets() {
    SLibraryCaches& c = *caches_;
    if (!c.cueSheets.empty()) return;
    // This map accepts equal ids, so entries left from an earlier load would stay beside the new
    // ones.
    c.cueTracks.clear();
    // Rows are read whole first: working out an id may load the albums and
    // artists, which query the database themselves.
    struct SRow {
        std::unique_ptr<SCueProto> sheet;
        std::string data, rg, guids;
        std::uint64_t music;
    };
    std::vector<SRow> rows;
    cache::ForEachRow(GetConnection(), kCueQuery, [&rows](const sql::Row& row) {
        auto sheet = std::make_unique<SCueProto>();
        sheet->guid = static_cast<std::uint64_t>(row[0].AsInt64());
        sheet->artist = static_cast<std::uint64_t>(row[1].AsInt64());
        sheet->album = static_cast<std::uint64_t>(row[2].AsInt64());
        sheet->genre = row[3].AsUInt32();
        sheet->tracksValue = static_cast<std::uint64_t>(row[4].AsInt64());
        // The track count comes from the low 16 bits and not from the text, so a sheet with too
        // short a text still has all its tracks, the last ones with defaults.
        sheet->tracks.resize(sheet->tracksValue & kTrackCountMask);
        // The texts are copied because they are split only after the query has ended.
        rows.push_back({std::move(sheet), std::string(row[5].GetText(), row[5].GetLength()),
                        std::string(row[6].GetText(), row[6].GetLength()),
                        std::string(row[8].GetText(), row[8].GetLength()),
                        static_cast<std::uint64_t>(row[7].AsInt64())});
    });
    std::vector<std::string> fields;
    for (SRow& row : rows) {
        SCueProto& sheet = *row.sheet;
        util::SplitString(row.data, kFieldSeparator, fields);
        ReadTracks(fields, FieldsPerTrack(sheet.tracksValue), sheet.tracks);
        util::SplitString(row.rg, kFieldSeparator, fields);
        for (const std::string& gain : fields)
            sheet.replayGain.push_back(oxa::strings::to_float(gain.c_str()));
        util::SplitString(row.guids, kFieldSeparator, fields);
        // Stored ids are used only when there is exactly one for each track. On any other number
        // none of them is used, since a position could no longer be matched to a track, and all
        // ids are worked out instead.
        if (fields.size() == sheet.tracks.size()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                SCueTrack& track = sheet.tracks[i];
                track.id = static_cast<std::uint64_t>(oxa::strings::to_int64(fields[i].c_str()));
                c.cueTracks.emplace(track.id,
                                    SCueTrackRef{sheet.guid, row.music, track.trackNumber});
            }
        } else {
            CacheTextW albumName;
            // An album that is not found leaves the name empty, and the id is still worked out
            // from the other parts.
            if (const SAlbumProto* album = FindAlbum(sheet.album)) albumName = album->name;
            for (SCueTrack& track : sheet.tracks) {
                // The track's own performer comes first, then the sheet's artist. With neither,
                // the pointer is null and no id is worked out.
                const CacheTextW* performer = &track.performer;
                if (performer->empty()) {
                    const SArtistProto* artist = FindArtist(sheet.artist);
                    performer = artist != nullptr ? &artist->name : nullptr;
                }
                if (performer != nullptr)
                    track.id = util::CueTrackId(
                        performer->data(), performer->size(), albumName.data(), albumName.size(),
                        track.title.data(), track.title.size(), track.trackNumber);
                // An id of 0 is not entered in the map here, so such tracks cannot be found
                // through FindCueTrack.
                if (track.id != 0)
                    c.cueTracks.emplace(track.id,
                                        SCueTrackRef{sheet.guid, row.music, track.trackNumber});
            }
        }
        const std::uint64_t id = sheet.guid;
        // If the id is already present, the sheet placed first stays.
        c.cueSheets.try_emplace(id, std::move(row.sheet));
    }
}

CDb::SCueProto* CDb::FindCueSheet(std::uint64_t cue_id) {
    LoadCueSheets();
    auto found = caches_->cueSheets.find(cue_id);
    return found != caches_->cueSheets.end() ? found->second.get() : nullptr;
}

const CDb::SCueTrackRef* CDb::FindCueTrack(std::uint64_t cue_track_id) {
    if (caches_->cueTracks.empty()) LoadCueSheets();
    // Of equal ids, the first added is the lower bound.
    auto found = caches_->cueTracks.lower_bound(cue_track_id);
    // The lower bound may be the next greater id, so the key has to be compared as well.
    if (found == caches_->cueTracks.end() || found->first != cue_track_id) return nullptr;
    return &found->second;
}

// Never returns null: the first request for an id creates an empty entry, which the cache owns.
// FindReplayGainEntry is the way to look without creating one.
CDb::SReplayGainProto* CDb::GetReplayGainEntry(std::uint64_t cue_id) {
    std::unique_ptr<SReplayGainProto>& entry = caches_->replayGain[cue_id];
    if (!entry) entry = std::make_unique<SReplayGainProto>();
    return entry.get();
}

CDb::SReplayGainProto* CDb::FindReplayGainEntry(std::uint64_t cue_id) {
    auto found = caches_->replayGain.find(cue_id);
    return found != caches_->replayGain.end() ? found->second.get() : nullptr;
}

// On false both outputs are untouched. On true the album gain is set, but the track gain only if
// the entry has track gains.
bool CDb::GetCueReplayGain(std::uint64_t cue_id, std::uint64_t track_id, float& album_gain,
                           float& track_gain) {
    if (cue_id == 0 || cue_id == kNoCueSheet) return false;
    const SReplayGainProto* entry = FindReplayGainEntry(cue_id);
    if (entry == nullptr) return false;
    album_gain = entry->albumGain;
    if (entry->trackGains.empty()) return true;
    auto found = entry->trackGains.find(track_id);
    // A track missing from a filled list gets 0, whereas an entry without any track gains leaves
    // the caller's value standing.
    track_gain = found != entry->trackGains.end() ? found->second : 0.0f;
    return true;
}

}  // namespace ovix::mp
