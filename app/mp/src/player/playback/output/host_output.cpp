#include "player/playback/output/host_output.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "oxalib/file.h"
#include "oxalib/hash.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "player/ports/app_entry.h"
#include "services/app_log.h"
#include "sfx/device_info.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {
namespace {

using sfx::mini::System;

// The output format index of 32-bit float samples: the mix reaches the file
// unrounded, so a chain at unity writes the source's samples exactly.
constexpr uint32_t kFloat32Format = 19;
constexpr uint32_t kDefaultFileRate = 44100;
constexpr uint32_t kFileStereoMask = 0x3;
constexpr uint32_t kMaxHostDevices = 64;
// The ALSA driver numbers its devices by the hash of the ALSA name.
constexpr const char kAlsaNullName[] = "null";

std::mutex g_choiceMutex;  // guards g_choice, g_begunFile and g_away
SHostOutputChoice g_choice;
// The output file this run has begun, and whether the output went to a
// network renderer since: back from it, the output goes on in that file
// rather than beginning it anew.
std::string g_begunFile;
bool g_away = false;

bool UseAlsaNull(System& client, uint32_t rate) {
    const int64_t index = oxa::hash::hash_bytes(kAlsaNullName, sizeof kAlsaNullName - 1);
    std::vector<sfx::SAudioDeviceInfo> devices(kMaxHostDevices, sfx::MakeEmptyDeviceInfo());
    sfx::mini::SDeviceMatch match{};
    match.flags = sfx::mini::kMatchCapability;
    match.apiKey = "API<ovixsfx>";
    match.capabilityMask = sfx::kDeviceCapOutput;
    sfx::mini::SDeviceList list{devices.data(), kMaxHostDevices};
    devices.resize(client.GetDevicesByMatch(match, list));
    for (const sfx::SAudioDeviceInfo& device : devices) {
        if (device.driverKey == nullptr ||
            !oxa::strings::equals_nocase(device.driverKey, "DRV<default>") ||
            device.driverIndex != index)
            continue;
        const sfx::SAudioFormat format = client.device.format;
        client.device = device;
        // The device choice's format stays: the null device takes any.
        if (format.channels != 0) client.device.format = format;
        if (rate != 0) client.device.format.sampleRate = rate;
        client.forcedDeviceName[0] = '\0';
        client.requestedDeviceIndex = device.driverIndex;
        return true;
    }
    return false;
}

bool UseFile(System& client, const std::string& path, uint32_t rate) {
    // Each write goes to the system as it comes, in one call: the writer
    // gathers a wake-up's blocks itself, and a buffer of the C streams' in
    // between would cut each of them in two calls (its own page's worth,
    // then the rest) and hold back a part of a frame.
    CFileLowLevelFactory files;
    IFile* out = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_choiceMutex);
        // Back from a renderer, the file keeps what it holds: the writer
        // goes on after the samples it wrote before (a file gone meanwhile
        // is begun anew).
        if (g_away && g_begunFile == path) out = files.Open(path.c_str(), "r+b", kFileSeekable);
        if (out == nullptr) out = files.Open(path.c_str(), "wb", kFileSeekable);
        if (out == nullptr) return false;
        g_begunFile = path;
        g_away = false;
    }
    const sfx::SAudioFormat chosen = client.device.format;
    client.device = sfx::MakeEmptyDeviceInfo();
    client.device.driverKey = "DRV<file>";
    client.device.format = chosen;
    client.AcceptSampleRate(chosen.channels != 0 ? 0 : kFileStereoMask, 0, kFloat32Format);
    client.device.format.sampleRate = rate != 0 ? rate : kDefaultFileRate;
    std::snprintf(client.forcedDeviceName, sizeof client.forcedDeviceName, "FMT<wav>");
    client.requestedDeviceIndex = -1;
    // Paced like a device (the writer's own thread in real time), so that the
    // preload and the position run as they do on a card.
    client.masterArgs.renderMode = 0;
    // The master mix takes this reference over when it opens; the engine
    // start releases it when the open fails.
    if (client.masterArgs.outputFile != nullptr) client.masterArgs.outputFile->Release();
    client.masterArgs.outputFile = out;
    return true;
}

}  // namespace

void NoteHostOutputAway() {
    std::lock_guard<std::mutex> guard(g_choiceMutex);
    g_away = true;
}

SHostOutputChoice HostOutputChoice() {
    std::lock_guard<std::mutex> guard(g_choiceMutex);
    return g_choice;
}

void SetHostOutputChoice(const SHostOutputChoice& choice) {
    std::lock_guard<std::mutex> guard(g_choiceMutex);
    g_choice = choice;
}

bool ApplyHostOutputChoice(uint32_t device_rate) {
    const SHostOutputChoice choice = HostOutputChoice();
    System& client = System::Instance();
    switch (choice.kind) {
        case EHostOutput::kDefault:
            if (choice.rate != 0) client.device.format.sampleRate = choice.rate;
            return true;
        case EHostOutput::kAlsaNull:
            if (UseAlsaNull(client, choice.rate)) return true;
            if (oxalcp::CLog* log = util::GetLogger())
                log->error("MP", "output: ALSA has no \"null\" device; the default device plays");
            return false;
        case EHostOutput::kFile:
            if (UseFile(client, choice.path, choice.rate != 0 ? choice.rate : device_rate))
                return true;
            if (oxalcp::CLog* log = util::GetLogger())
                log->error("MP", "output: cannot write \"%s\"; the default device plays",
                           choice.path.c_str());
            return false;
    }
    return false;
}

}  // namespace ovix::mp

extern "C" void APP_SetOutputDriver(int32_t kind, const char* path, uint32_t rate) {
    ovix::mp::SHostOutputChoice choice;
    if (kind == static_cast<int32_t>(ovix::mp::EHostOutput::kAlsaNull)) {
        choice.kind = ovix::mp::EHostOutput::kAlsaNull;
    } else if (kind == static_cast<int32_t>(ovix::mp::EHostOutput::kFile) && path != nullptr &&
               path[0] != '\0') {
        choice.kind = ovix::mp::EHostOutput::kFile;
        choice.path = path;
    }
    choice.rate = rate;
    ovix::mp::SetHostOutputChoice(choice);
}
