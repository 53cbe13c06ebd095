// The player's texts of its current sound and station: the format texts, the
// merge of a stream's information into the station and the track, the tags a
// network renderer gets, the reference texts of the play list and the
// browser, and the wake notice. The player gathers the inputs; the texts
// themselves are built by format_texts.h and stream_texts.h.
#include <cstdint>
#include <string>

#include "db/db.h"
#include "db/radio_stations.h"
#include "fs/icy_probe.h"
#include "fs/url_file.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/interfaces.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "player/core/event_bus.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/lists/url_open_jobs.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/station_info.h"
#include "player/playback/stream_texts.h"
#include "player/playback/track_notices.h"
#include "player/ports/player_hosts.h"
#include "player/state/format_texts.h"
#include "player/state/settings_block.h"
#include "player/tasks/stream_record.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "services/driver_session.h"
#include "sfx/driver.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfx/stream_format.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"
#include "sfxmini/sfx_mini.h"
#include "shares/web_files.h"
#include "tracks/track_text.h"
#include "util/ids.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/user_data.h"

namespace ovix::mp {

using sfx::mini::System;

namespace {

// The radio stations' list kind and category.
constexpr int32_t kRadioListKind = 8;

// What the current sound's format facts are read from: its stream
// information (the format key lives in it) and its facts.
struct SCurrentSoundFormat {
    sfx::SSoundStreamInfo info{};
    SFormatFacts facts;
};

// The facts of the current sound (false without one): the stream's own
// format as it is stored (a 24-bit FLAC reads 24 bits whatever width the
// engine decodes it to) and its bit rate; the delivered format when the
// stream has no record of its own.
bool ReadCurrentSoundFormat(const CPlayerPlayback& player, SCurrentSoundFormat& out) {
    if (player.PlayState().CurrentSound() == 0) return false;
    sfx::ISound* sound = System::Instance().SoundFromHandle(player.PlayState().CurrentSound());
    if (sound == nullptr) return false;
    out.info.selector = sizeof out.info;
    if (sound->GetStreamInfo(&out.info, sizeof out.info) != sfx::result::kOk) out.info = {};
    SFormatFactsInput in;
    in.recording = util::IsCaptureRunning();
    in.memoryPcm = IsMemoryPcmFormat(out.info.formatName);
    in.flac = oxa::strings::equals_nocase(out.info.formatName, "FMT<flac>");
    if (!in.recording && !in.memoryPcm) {
        sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
        sfx::SStreamFormatInfo stream{};
        sfx::IStreamFormat* source = sound->GetStreamFormat();
        if (source != nullptr) source->GetFormat(&stream, sfx::kInfoStored | sfx::kInfoBitRate);
        if (source != nullptr && stream.stored.sampleRate != 0) {
            format = stream.stored;
            in.bitRate = stream.bitRate;
        } else if (sound->GetFormat(&format) != sfx::result::kOk) {
            format = sfx::kUnsetAudioFormat;
        }
        in.sampleKind = format.sampleKind;
        in.rate = format.sampleRate;
        in.channels = format.channels;
        in.bits = format.bitsPerSample;
        in.validBits = format.validBits;
        // A rate the output was opened at to follow the source replaces the
        // source's own.
        in.fixedRateFollowsSource = player.PlaybackPorts().EngineOptions().followSourceRate;
        in.fixedRate = player.PlaybackPorts().EngineOptions().rateOverride;
        if (player.PlaybackPart().StreamRecord().track != 0 &&
            player.PlaybackPart().StreamRecord().track ==
                player.PlaybackPorts().PlayerLists().GetCurrentTrackId())
            in.streamKbps = player.PlaybackPart().StreamRecord().kbps;
    } else {
        const sfx::SAudioFormat& device = System::Instance().device.format;
        in.outputSampleKind = device.sampleKind;
        in.outputRate = device.sampleRate;
        in.outputBits = device.validBits != 0 ? device.validBits : device.bitsPerSample;
    }
    out.facts = ComputeFormatFacts(in);
    return true;
}

// The station fields of a fetched record; true when it carries the
// station's information (a name, genre, description or bit rate: its URL is
// the probed one when the station names none).
bool ReadStreamRecord(const SStreamRecord& record, SStationFields& fields) {
    const auto& info = record.info;
    fields.name = info.name;
    fields.genre = info.genre;
    fields.description = info.description;
    fields.url = info.url;
    fields.bitRate = info.bitrate;
    return !info.name.empty() || !info.genre.empty() || !info.description.empty() ||
           info.bitrate != 0;
}

// A record takes the station's fields where its own are empty, and the
// current track id.
void CompleteStreamRecord(SStreamRecord& record, const SStationFields& fields, int64_t trackId) {
    auto& info = record.info;
    if (info.name.empty()) info.name = fields.name;
    if (info.genre.empty()) info.genre = fields.genre;
    if (info.description.empty()) info.description = fields.description;
    if (info.url.empty()) info.url = fields.url;
    if (info.bitrate == 0) info.bitrate = fields.bitRate;
    record.trackId = trackId;
}

// The delay of the next fetch once a record is shown.
constexpr uint32_t kStreamInfoIntervalMs = 20000;

// The station of the list with that id: its texts, its web address, its
// stream address and bit rate.
bool LoadStation(uint64_t id, SStationFields& out) {
    CDb* db = GetPlayerDatabase();
    SRadioStation station;
    if (db == nullptr || !db->FindRadioStation(id, station)) return false;
    out.name = util::ToUtf8(station.info.name);
    out.genre = util::ToUtf8(station.info.genre);
    out.description = util::ToUtf8(station.info.description);
    out.url = util::ToUtf8(station.info.webAddress);
    out.text = station.url;
    out.bitRate = station.info.bitrate > 0 ? static_cast<uint32_t>(station.info.bitrate) : 0;
    return true;
}

// Writes the fields back into the station of that id, the way LoadStation
// read them (its content type stays); a station no longer in the library is
// left alone.
void StoreStation(uint64_t id, const SStationFields& fields) {
    CDb* db = GetPlayerDatabase();
    SRadioStation station;
    if (db == nullptr || !db->FindRadioStation(id, station)) return;
    station.info.name = util::WideFromUtf8(fields.name.c_str());
    station.info.genre = util::WideFromUtf8(fields.genre.c_str());
    station.info.description = util::WideFromUtf8(fields.description.c_str());
    station.info.webAddress = util::WideFromUtf8(fields.url.c_str());
    if (!fields.text.empty()) station.url = fields.text;
    station.info.bitrate = static_cast<int32_t>(fields.bitRate);
    if (db->UpdateRadioStation(station, id)) return;
    if (oxalcp::CLog* log = util::GetLogger())
        log->warning("MP", "radio station: its new texts could not be stored");
}

// The driver parameter that takes a network renderer's tag collection.
constexpr uint32_t kRendererTagsParameter = 12;

// The current output's driver when it reports kind 18 (a network renderer).
constexpr uint32_t kNetworkRendererKind = 18;
sfx::IDriver* CurrentRendererDriver() {
    sfx::IMasterMix* master = System::Instance().masters[0];
    sfx::SMasterMixStatus status{};
    if (master == nullptr || master->GetStatus(&status, sizeof status) != sfx::result::kOk ||
        status.driver == nullptr || status.driverInfo == nullptr)
        return nullptr;
    return status.driverInfo->device.driverKind == kNetworkRendererKind ? status.driver : nullptr;
}

// Adds a text item unless the text is empty.
void AddTextTag(sfx::ITagCollection* tags, const char* key, const WString& text) {
    if (text.length() == 0) return;
    const std::string bytes = util::ToUtf8(text);
    const sfx::STagItem item{
        key, sfx::kTagKindText, 0, bytes.c_str(), static_cast<uint32_t>(bytes.size() + 1), 0};
    tags->Add(&item);
}

// A metadata block of a station on its way to the main thread.
struct SStreamBlockData final : UserData {
    explicit SStreamBlockData(SStreamBlock b) : block(std::move(b)) {}
    SStreamBlock block;
};
// The key of the one block waiting: a newer one replaces it.
const char g_stream_block_key = 0;

bool InStreamTitlesWanted() {
    const CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    return player != nullptr && player->PlaybackPorts().Settings().NetMeta;
}

void ShowStreamBlock(const UserDataList& args) {
    if (args.empty()) return;
    const auto* data = dynamic_cast<const SStreamBlockData*>(args.front().get());
    if (CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
        data != nullptr && player != nullptr)
        playback::ShowInStreamTitle(*player, data->block.url, data->block.metadata,
                                    data->block.name, data->block.genre, data->block.description);
}

// On the thread reading the stream: posted, never handled here.
void PostStreamBlock(const SStreamBlock& block) {
    CPlayerPlayback* player = GetPlayerPart<CPlayerPlayback>();
    if (player == nullptr || util::IsShuttingDown()) return;
    UserDataList args;
    args.emplace_back(new (std::nothrow) SStreamBlockData(block));
    if (args.front() == nullptr) return;
    player->PlaybackPorts().PostCall(&ShowStreamBlock, &g_stream_block_key, std::move(args), true,
                                     0);
}

}  // namespace

void InstallStreamTitleHooks() {
    SStreamTitleHooks hooks;
    hooks.wanted = &InStreamTitlesWanted;
    hooks.block = &PostStreamBlock;
    SetStreamTitleHooks(hooks);
}

bool CPlayerPlayback::GetFormatInfo(uint32_t& bitrateKbps) const {
    SCurrentSoundFormat current;
    if (!ReadCurrentSoundFormat(*this, current)) return false;
    bitrateKbps = current.facts.kbps;
    return true;
}

CPlayerState::SOutputFormat CPlayerPlayback::GetOutputFormat() {
    // The format the open driver runs at, which can differ from the one asked
    // of it (a device that takes only some rates or sample widths).
    sfx::IMasterMix* master = System::Instance().masters[0];
    sfx::SMasterMixStatus status{};
    if (master == nullptr || master->GetStatus(&status, sizeof status) != sfx::result::kOk ||
        status.driverInfo == nullptr)
        return {};
    const sfx::SAudioFormat& device = status.driverInfo->format;
    if (device.sampleRate == 0 || device.sampleKind < 0) return {};
    CPlayerState::SOutputFormat format;
    format.sampleKind = device.sampleKind;
    format.channels = static_cast<int32_t>(device.channels);
    format.bits = device.bitsPerSample;
    format.validBits = device.validBits;
    format.rate = static_cast<int32_t>(device.sampleRate);
    // A PCM output that carries DSD shows the DSD it carries.
    return playback::GetDisplayFormat(*this, format);
}

bool CPlayerPlayback::IsStreamSource() const { return PlaybackPart().IsStreamSource(); }

void CPlayerPlayback::SetBitrate(int32_t kbps) {
    PlaybackPart().FormatTexts().SetBitRateText(
        BitrateText(kbps > 0 ? static_cast<uint32_t>(kbps) : 0));
}

void CPlayerPlayback::SetStreamInfo(SStreamRecord* record) {
    // A missing record, an empty one or one of another track is ignored.
    if (record == nullptr || record->info.checksum == 0 || record->trackId == 0 ||
        record->trackId != PlaybackPorts().PlayerLists().GetCurrentTrackId())
        return;
    const auto& info = record->info;
    PlaybackPart().StreamRecord().track = record->trackId;
    PlaybackPart().StreamRecord().kbps = info.bitrate;
    playback::PostStreamInfoFetch(*this, kStreamInfoIntervalMs);
    if (info.checksum == PlaybackPart().StreamRecord().checksum) return;
    const STrackTexts texts = StreamTrackTexts(
        {info.title, info.artist, info.album, info.name, info.genre, info.description, {}});
    STrackLines& lines = PlaybackPart().Texts().Lines();
    lines.title = util::WideFromUtf8(texts.title.c_str());
    lines.artist = util::WideFromUtf8(texts.artist.c_str());
    lines.album = util::WideFromUtf8(texts.album.c_str());
    lines.comment = util::WideFromUtf8(texts.comment.c_str());
    // The now-playing information (the desktop's media keys and MPRIS) reads
    // the track's text record: it names the song too, not the mount.
    util::STrackText& shown = TrackTextRecord();
    shown.text[util::kTagTitle] = lines.title;
    shown.text[util::kTagArtist] = lines.artist;
    if (lines.album.length() != 0) shown.text[util::kTagAlbum] = lines.album;
    PlaybackPart().StreamRecord().checksum = info.checksum;
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "stream: now \"%s\" by \"%s\"", texts.title.c_str(),
                         texts.artist.c_str());
    PlaybackPart().FormatTexts().MarkDue();
    UpdateFormatTexts();
    PlaybackPorts().PostNowPlayingUpdate();
}

void playback::PostStreamInfoFetch(CPlayerPlayback& player, uint32_t delayMs) {
    // The first fetch comes with the opened sound, whose start may still be
    // on its way (a library reload during the open starts it a moment
    // later); the answer is taken only while it plays, and only then are
    // later fetches asked for.
    if (player.PlayState().CurrentSound() == 0 || (!player.PlayState().IsPlaying() && delayMs != 0))
        return;
    std::string name;
    player.GetSoundSourceName(player.PlayState().CurrentSound(), name);
    // Only a stream (a web address is opened as one) is asked, and, as the
    // stream's open asks, only on a public host.
    if (name.empty() ||
        (!player.PlaybackPart().Track().stream &&
         name != player.PlaybackPart().Opens().currentStream) ||
        !(util::HasScheme(name.c_str(), "http://") || util::HasScheme(name.c_str(), "https://")) ||
        util::IsLocalNetStreamUrl(name.c_str()))
        return;
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return;
    playback::QueueStreamInfoFetch(
        *processor, static_cast<uint64_t>(player.PlaybackPorts().PlayerLists().GetCurrentTrackId()),
        name, delayMs);
}

bool playback::QueueStreamInfoFetch(CTaskProcessor& processor, uint64_t trackId,
                                    const std::string& url, uint32_t delayMs) {
    SFetchStreamInfoTask record;
    record.head.handler = &OnFetchStreamInfo;
    record.id = trackId;
    oxautil::EventObject* task =
        NewTaskWithText(kBgFetchStreamInfo, record, &SFetchStreamInfoTask::url, url);
    if (task == nullptr) return false;
    if (delayMs != 0) {
        // The station's first song shows (and asks for the next fetch) as
        // its sound starts; on a busy machine that comes before the
        // processor has taken up the sound's first fetch, the one that
        // names the station. That fetch stays, and only a waiting later one
        // gives way.
        oxautil::EventQueue& queue = processor.Queue();
        oxautil::EventQueue::event_list waiting, later;
        bool dueNow = false;
        {
            oxa::threads::unique_lock<oxa::threads::mutex> lock(queue.mutex());
            queue.collect(kBgFetchStreamInfo, waiting);
            for (oxautil::EventObject* queued : waiting) {
                if (queued->delay == 0) {
                    dueNow = true;
                } else if (queue.unlink(queued)) {
                    later.push_back(queued);
                }
            }
        }
        for (oxautil::EventObject* old : later) CTaskProcessor::ReleaseTask(old);
        if (dueNow) {
            processor.PostDelayed(task, delayMs);
            return true;
        }
    }
    processor.PostReplaceDelayed(task, delayMs);
    return true;
}

void playback::ShowInStreamTitle(CPlayerPlayback& player, const std::string& url,
                                 const std::string& metadata, const std::string& name,
                                 const std::string& genre, const std::string& description) {
    // A station sends its song once, when it begins, and again only when it
    // changes: the first block comes while the stream opens, before its
    // sound plays. The latest is kept for the sound's start.
    player.PlaybackPart().SetLastStreamBlock({url, metadata, name, genre, description});
    playback::ShowLastStreamBlock(player);
}

void playback::ShowLastStreamBlock(CPlayerPlayback& player) {
    const playback::SStreamBlockTexts& block = player.PlaybackPart().LastStreamBlock();
    if (!player.PlayState().IsPlaying() || player.PlayState().CurrentSound() == 0 ||
        block.url.empty())
        return;
    std::string source;
    player.GetSoundSourceName(player.PlayState().CurrentSound(), source);
    std::string decoded;
    util::UrlDecode(decoded, source.data(), source.size(), false);
    if (fs::UrlWithoutCredentials(decoded) != block.url) return;
    SStreamRecord record;
    record.trackId = player.PlaybackPorts().PlayerLists().GetCurrentTrackId();
    fs::SIcyStreamInfo& info = record.info;
    info.name = block.name;
    info.genre = block.genre;
    info.description = block.description;
    fs::SIcyProbeOptions options;
    options.capitaliseArtist =
        (player.PlaybackPorts().PlayerLists().TagNormFlags() & util::kNormCapArtist) != 0;
    options.capitaliseTitle =
        (player.PlaybackPorts().PlayerLists().TagNormFlags() & util::kNormCapTitle) != 0;
    fs::ParseStreamMetadata(block.metadata, info, options);
    if (info.title.empty() && info.artist.empty()) return;
    // The record's mark of what it shows: a block that names the same song
    // again changes nothing.
    const std::string marked = info.title + '\n' + info.artist + '\n' + info.name;
    const uint64_t crc = util::Crc64Hash(marked.data(), marked.size());
    info.checksum = static_cast<uint32_t>(crc ^ (crc >> 32)) | 1u;
    player.SetStreamInfo(&record);
}

void CPlayerPlayback::UpdateFormatTexts() {
    if (!PlaybackPorts().InterfaceBuilt() || !PlaybackPart().FormatTexts().Due() ||
        PlayState().CurrentSound() == 0 || !PlaybackPart().FormatTexts().PlayerStarted())
        return;
    SCurrentSoundFormat current;
    if (!ReadCurrentSoundFormat(*this, current)) return;
    // The output-mode word has no text on this platform's outputs.
    SFormatTextInput input;
    input.format_key = current.info.formatName;
    input.rate = current.facts.rate;
    input.mqa = PlaybackPart().SoundFacts().mqaRate != 0;
    input.entry_path =
        PlayState().CurrentEntry() != nullptr ? PlayState().CurrentEntry()->path.c_str() : nullptr;
    PlaybackPart().SoundFacts().variableBitrate =
        util::IsCaptureRunning() || IsVariableBitrateFormat(current.info.formatName);
    const SFormatFacts& facts = current.facts;
    SFormatTexts texts;
    BuildFormatTexts(facts.sampleKind, facts.rate, facts.bits, facts.kbps, input, texts);
    PlaybackPart().FormatTexts().Set(std::move(texts));
    const SEventArg changed{kEventArgBool, 1};
    PlaybackPorts().DispatchOnBus("DEVENT_TYPE__UPDATE_TAGS", &changed);
    PlaybackPart().FormatTexts().NoteShown();
}

void playback::OnStreamInfo(CPlayerPlayback& player, SStreamRecord* record) {
    if (record == nullptr) return;
    SStationFields fields;
    const bool carries = ReadStreamRecord(*record, fields);
    if (player.StationPlays()) {
        const std::string& reference = player.PlaybackPart().Texts().StationReference();
        const uint64_t id = util::Crc64Hash(reference.data(), reference.size());
        SStationFields station;
        if (LoadStation(id, station)) {
            if (carries) {
                if (ExchangeStationFields(station, fields)) {
                    StoreStation(id, station);
                    if (player.PlaybackPorts().InterfaceBuilt())
                        player.PlaybackPorts().RefreshCategoryById(kRadioListKind, true);
                }
            } else {
                const STrackLines& lines = player.TrackLines();
                const STrackTexts track{util::ToUtf8(lines.title), util::ToUtf8(lines.artist),
                                        util::ToUtf8(lines.album), util::ToUtf8(lines.comment)};
                uint32_t kbps = 0;
                if (!player.GetFormatInfo(kbps)) kbps = 0;
                if (!NameStationFromTrack(station, track, kbps)) return;
                StoreStation(id, station);
                player.PlaybackPorts().PlayerLists().ShowCategory(kRadioListKind, false);
            }
        }
    }
    if (!carries) return;
    CompleteStreamRecord(*record, fields, player.PlaybackPorts().PlayerLists().GetCurrentTrackId());
    player.SetStreamInfo(record);
}

void playback::SendTagsToRenderer(CPlayerPlayback& player) {
    sfx::IDriver* driver = CurrentRendererDriver();
    if (driver == nullptr) return;
    const ovix::auto_deref_ptr<sfx::ITagCollection> made(CreateTagCollection());
    if (!made) return;
    sfx::ITagCollection* tags = made.get();
    AddTextTag(tags, "TNID__TITLE", player.TrackLines().title);
    AddTextTag(tags, "TNID__ARTIST", player.TrackLines().artist);
    AddTextTag(tags, "TNID__ALBUM", player.TrackLines().album);
    // The driver reads the collection through a pointer to it.
    uint32_t size = sizeof tags;
    driver->Control(kRendererTagsParameter, &tags, &size);
}

void playback::FormatWakeNotice(const CPlayerPlayback& player, std::string& text) {
    text = FormatWakeNoticeAt(static_cast<std::time_t>(player.PlayState().NextWakeAlarm()));
}

}  // namespace ovix::mp
