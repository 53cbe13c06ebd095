// The background activity flags and text (background_activity.h), and the
// player's questions over them: whether the process should stay alive and
// whether the engine may restart now.
#include "player/lists/background_activity.h"

#include <cstdio>
#include <ctime>

#include "online/install.h"
#include "online/remote_console.h"
#include "online/task_processor.h"
#include "player/core/process_services.h"
#include "player/lists/lists_part.h"
#include "player/ports/lists_ports.h"
#include "player/state/settings_block.h"
#include "upnp/install.h"
#include "upnp/upnp.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {

namespace activity {

std::string BuildActivityText(const SActivityText& in,
                              const std::function<std::string(const char*)>& localised) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (!text.empty()) text += ", ";
        text += part;
    };
    if (in.service) add(localised("DLG_STGS__SERVICE_TITLE"));
    if (in.wakeAlarm) {
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02d:%02d", in.hour, in.minute);
        add(localised("DLG_WAKE__NOTIFICATION_TITLE") + " " + clock);
    }
    if ((in.flags & kSources) != 0)
        add(localised("LBL__PLL_SOURCES") + ": " + localised("DLG_PROGRESS_CURDIR_TITLE") + "...");
    if ((in.flags & kBusy) != 0) add(localised("NOTIFY__LOADING") + "...");
    if ((in.flags & kAnalysis) != 0) add(localised("LBL__NORMALIZE") + "...");
    if ((in.flags & kFtp) != 0) add("FTP");
    if ((in.flags & kMediaDevices) != 0) {
        std::string titles;
        if (in.renderer) titles = localised("DLG_NETWORK__DMR_TITLE");
        if (in.server) {
            if (!titles.empty()) titles += "/";
            titles += localised("DLG_NETWORK__DMS_TITLE");
        }
        add(titles + " (UPnP/DLNA)");
    }
    if ((in.flags & kConsole) != 0) add("Kestrov Console");
    if (text.empty()) text = "-/-";
    return text;
}

}  // namespace activity

namespace {

// Source creation and refresh jobs of the task processor, running or queued.
bool SourceJobPending() {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return false;
    for (uint32_t type :
         {kBgRefreshSources, kBgRescanSource, kBgUpdateSource, kBgNewSource, kBgDeleteSource})
        if (processor->IsQueuedOrRunning(type)) return true;
    return false;
}

}  // namespace

int32_t CPlayerLists::GetBackgroundWorkMask() const {
    uint32_t flags = 0;
    if (IsScanInProgress() || SourceJobPending()) flags |= activity::kSources;
    if (Ports().IsBusy()) flags |= activity::kBusy;
    CUPnP* upnp = upnp::GetUPnP();
    if ((Ports().Settings().UPnPDMR || Ports().Settings().UPnPDMS) && upnp != nullptr &&
        upnp->IsRunning())
        flags |= activity::kMediaDevices;
    if (CRConsoleMgr* console = online::GetRConsoleMgr();
        console != nullptr && console->IsConnected())
        flags |= activity::kConsole;
    return static_cast<int32_t>(flags);
}

bool CPlayerLists::HasBackgroundWork(uint32_t& mask) const {
    // Only a process whose interface is gone, in the background with work
    // to finish and silent, stays alive for its work.
    if (Ports().Closing()) return false;
    if (!Ports().InterfaceSuspended()) return false;
    if (Ports().AppRunState() != 2 || Ports().IsPlaying()) return false;
    mask = static_cast<uint32_t>(GetBackgroundWorkMask());
    return mask != 0 || Ports().NextWakeAlarm() != 0;
}

void CPlayerLists::GetBackgroundActivityText(std::u16string& text) const {
    activity::SActivityText in;
    in.flags = static_cast<uint32_t>(GetBackgroundWorkMask());
    in.service = util::GetPlatformFeature(13) != 0 && Ports().Settings().Service != 0;
    if (Ports().NextWakeAlarm() != 0) {
        const std::time_t at = static_cast<std::time_t>(Ports().NextWakeAlarm());
        std::tm local{};
        if (::localtime_r(&at, &local) != nullptr) {
            in.wakeAlarm = true;
            in.hour = local.tm_hour;
            in.minute = local.tm_min;
        }
    }
    in.renderer = Ports().Settings().UPnPDMR;
    in.server = Ports().Settings().UPnPDMS;
    const std::string utf8 = activity::BuildActivityText(
        in, [](const char* key) { return util::Texts().GetLocalizedText(key); });
    std::basic_string<unsigned short> wide;
    util::AssignUtf8AsUtf16(wide, utf8.data(), utf8.size());
    for (unsigned short c : wide) text.push_back(static_cast<char16_t>(c));
}

}  // namespace ovix::mp
