// The player's texts of its current sound and station: the format texts, the
// merge of a stream's information into the station and the track, the tags a
// network renderer gets, the reference texts of the play list and the
// browser, and the wake notice. The player gathers the inputs; the texts
// themselves are built by format_texts.h and stream_texts.h.
#include <cstdint>
#include <string>

#include "player/core/event_bus.h"
#include "player/playback/stream_texts.h"
#include "player/player.h"
#include "player/state/format_texts.h"
#include "services/seam_log.h"
#include "sfx/driver.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"
#include "util/ids.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// The radio stations' list kind and category.
constexpr int32_t kRadioListKind = 8;

// The current sound's stream information, format record and entry path.
// SEAM: the current sound's format facts come with the sounds.
bool ReadCurrentSoundFormat(const CPlayer&, SFormatFacts&, SFormatTextInput&) {
    MP_SEAM("current sound's format record");
    return false;
}

// SEAM: stream-information records come with the library's stream tables.
bool ReadStreamRecord(const SStreamInfo&, SStationFields&) {
    MP_SEAM("stream-information record fields");
    return false;
}

// A record takes the station's fields and the current track id.
// SEAM: writing a stream-information record comes with the stream tables.
void CompleteStreamRecord(SStreamInfo&, const SStationFields&, int64_t) {
    MP_SEAM("stream-information record update");
}

// SEAM: the radio-station table's records come with the station list.
bool LoadStation(uint64_t, SStationFields&) {
    MP_SEAM("radio station record");
    return false;
}

// SEAM: rewriting a station (CDb::UpdateRadioStation) needs its record type.
void StoreStation(uint64_t, const SStationFields&) { MP_SEAM("CDb::UpdateRadioStation"); }

// The driver parameter that takes a network renderer's tag collection.
constexpr uint32_t kRendererTagsParameter = 12;

// The current output's driver when it reports kind 18 (a network renderer).
// SEAM: the current output's driver comes with the output set-up.
sfx::IDriver* CurrentRendererDriver() {
    MP_SEAM("current output's renderer driver");
    return nullptr;
}

// Adds a text item unless the text is empty.
void AddTextTag(sfx::ITagCollection* tags, const char* key, const WString& text) {
    if (text.length() == 0) return;
    const std::string bytes = util::ToUtf8(text);
    const sfx::STagItem item{
        key, sfx::kTagKindText, 0, bytes.c_str(), static_cast<uint32_t>(bytes.size() + 1), 0};
    tags->Add(&item);
}

}  // namespace

bool CPlayerPlayback::GetFormatInfo(uint32_t& bitrateKbps) const {
    (void)bitrateKbps;
    if (currentSound == 0) return false;
    // SEAM: the sound's format record is read through the engine's sound handles, not built yet.
    MP_SEAM("CPlayer::GetFormatInfo sound");
    return false;
}

void CPlayerPlayback::SetStreamInfo(SStreamInfo* stream) {
    // A missing record is ignored.
    if (stream == nullptr) return;
    // SEAM: stream-information records come with the library's stream tables, not built yet.
    MP_SEAM("CPlayer::SetStreamInfo record");
}

void CPlayerPlayback::UpdateFormatTexts() {
    if (guiRoot == nullptr || formatMarker == shownFormatMarker || currentSound == 0 ||
        !playerStarted)
        return;
    SFormatFacts facts;
    SFormatTextInput input;
    if (!ReadCurrentSoundFormat(Self(), facts, input)) return;
    BuildFormatTexts(facts.sampleKind, facts.rate, facts.bits, facts.kbps, input, formatTexts);
    const SEventArg changed{kEventArgBool, 1};
    DispatchOnBus("DEVENT_TYPE__UPDATE_TAGS", &changed);
    shownFormatMarker = formatMarker;
}

void CPlayerPlayback::OnStreamInfo(SStreamInfo* record) {
    if (record == nullptr) return;
    SStationFields fields;
    const bool carries = ReadStreamRecord(*record, fields);
    if (!stationReference.empty()) {
        const uint64_t id = util::Crc64Hash(stationReference.data(), stationReference.size());
        SStationFields station;
        if (LoadStation(id, station)) {
            if (carries) {
                if (ExchangeStationFields(station, fields)) {
                    StoreStation(id, station);
                    if (guiRoot != nullptr) RefreshCategoryById(kRadioListKind, true);
                }
            } else {
                const STrackTexts track{
                    util::ToUtf8(trackLines.title), util::ToUtf8(trackLines.artist),
                    util::ToUtf8(trackLines.album), util::ToUtf8(trackLines.comment)};
                uint32_t kbps = 0;
                if (!GetFormatInfo(kbps)) kbps = 0;
                if (!NameStationFromTrack(station, track, kbps)) return;
                StoreStation(id, station);
                ShowCategory(kRadioListKind, false);
            }
        }
    }
    if (!carries) return;
    CompleteStreamRecord(*record, fields, GetCurrentTrackId());
    SetStreamInfo(record);
}

void CPlayerPlayback::SendTagsToRenderer() {
    sfx::IDriver* driver = CurrentRendererDriver();
    if (driver == nullptr) return;
    sfx::ITagCollection* tags = CreateTagCollection();
    if (tags == nullptr) return;
    AddTextTag(tags, "TNID__TITLE", trackLines.title);
    AddTextTag(tags, "TNID__ARTIST", trackLines.artist);
    AddTextTag(tags, "TNID__ALBUM", trackLines.album);
    uint32_t size = sizeof tags;
    driver->Control(kRendererTagsParameter, &tags, &size);
    tags->Release();
}

void CPlayerPlayback::FormatWakeNotice(std::string& text) const {
    text = FormatWakeNoticeAt(static_cast<std::time_t>(nextWakeAlarm));
}

}  // namespace ovix::mp
