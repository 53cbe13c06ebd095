// The recorder's two rows: "SETTING__RECORDER" (the current format, the
// input device, the output rate and channels, the target source, the name
// prefix and the album and artist tags) and "SETTING__RECORDER_FORMATS" (the
// five formats' encoder settings as one JSON document). Both are version 1;
// rows of other versions and empty rows leave the recorder as it is.
//
// Threads: main thread under the global player lock.
#include <cstdint>
#include <string>

#include "analysis/recorder/recorder.h"
#include "analysis/recorder/recording_formats_json.h"
#include "player/host/player_object.h"
#include "player/host/rows/settings_rows.h"
#include "settings/data_text.h"
#include "settings/setting_areas.h"
#include "settings/settings_store.h"

namespace ovix::mp {

namespace recorder_rows {

namespace {

using settings::SettingItemReader;
using settings::SettingTextWriter;
using settings::SSettingItem;

constexpr int32_t kRowVersion = 1;
constexpr const char* kRecorderRow = "SETTING__RECORDER";
constexpr const char* kFormatsRow = "SETTING__RECORDER_FORMATS";

bool WriteRecorder(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    const CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr) return true;
    SettingTextWriter writer;
    const char* key = recorder->CurrentFormat().key;
    writer.AddName("Format", key != nullptr ? key : kRecordWavKey);
    writer.AddInt64("Device", recorder->DeviceId());
    writer.AddUInt32("OutFreq", recorder->OutFrequency());
    writer.AddUInt32("OutSrc", recorder->TargetSource());
    writer.AddInt32("OutChMask", static_cast<int32_t>(recorder->OutChannelMask()));
    writer.AddUInt32("OutChMux", static_cast<uint32_t>(recorder->OutChannelMux()));
    writer.AddText("NamePrefix", recorder->NamePrefix());
    writer.AddText("TagAlbum", recorder->TagAlbum());
    writer.AddText("TagArtist", recorder->TagArtist());
    return settings::WriteSettingRow(connection, transaction, kRecorderRow, kRowVersion,
                                     writer.Text());
}

void ParseRecorder(uint32_t version, const char* data) {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr || version != kRowVersion || data == nullptr || *data == '\0') return;
    SettingItemReader reader(data);
    SSettingItem item;
    while (reader.Next(item)) {
        const std::string value = item.Value();
        if (item.key == "Format") {
            recorder->SelectFormat(RecordFormatId(value.c_str()));
        } else if (item.key == "Device") {
            recorder->SetDeviceId(settings::ReadSettingInt64(value));
        } else if (item.key == "OutFreq") {
            recorder->SetOutFrequency(settings::ReadSettingUInt32(value));
        } else if (item.key == "OutSrc") {
            recorder->SetTargetSource(settings::ReadSettingUInt32(value));
        } else if (item.key == "OutChMask") {
            recorder->SetOutChannelMask(static_cast<uint32_t>(settings::ReadSettingInt32(value)));
        } else if (item.key == "OutChMux") {
            recorder->SetOutChannelMux(static_cast<int32_t>(settings::ReadSettingUInt32(value)));
        } else if (item.key == "NamePrefix") {
            recorder->SetNamePrefix(value);
        } else if (item.key == "TagAlbum") {
            recorder->SetTagAlbum(value);
        } else if (item.key == "TagArtist") {
            recorder->SetTagArtist(value);
        }
    }
}

bool WriteFormats(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr) return true;
    return settings::WriteSettingRow(connection, transaction, kFormatsRow, kRowVersion,
                                     WriteRecordingFormatsJson(recorder->Formats()));
}

void ParseFormats(uint32_t version, const char* data) {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr || version != kRowVersion || data == nullptr) return;
    ReadRecordingFormatsJson(recorder->Formats(), data);
}

}  // namespace

void Install() {
    settings::InstallSettingArea(
        settings::kAreaRecorder,
        {kRecorderRow, kRowVersion, settings::ELoadPass::kFirst, &WriteRecorder, &ParseRecorder});
    settings::InstallSettingArea(
        settings::kAreaRecorderFormats,
        {kFormatsRow, kRowVersion, settings::ELoadPass::kFirst, &WriteFormats, &ParseFormats});
}

}  // namespace recorder_rows

void InstallRecorderRows() { recorder_rows::Install(); }

}  // namespace ovix::mp
