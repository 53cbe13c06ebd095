// The background activity text for the now-playing display: its parts in
// order, each once, and "-/-" with nothing going on.
#include "player/lists/background_activity.h"

#include <gtest/gtest.h>

#include <string>

namespace ovix::mp::activity {
namespace {

// Keys come back in brackets, so a test sees which key each part used.
std::string Key(const char* key) { return std::string("[") + key + "]"; }

TEST(BackgroundActivity, TheTextNamesEachActivityOnceInOrder) {
    struct SCase {
        SActivityText in;
        const char* text;
    };
    const SCase cases[] = {
        {{}, "-/-"},
        {{kBusy}, "[NOTIFY__LOADING]..."},
        {{kSources | kAnalysis},
         "[LBL__PLL_SOURCES]: [DLG_PROGRESS_CURDIR_TITLE]..., [LBL__NORMALIZE]..."},
        {{kMediaDevices, false, false, 0, 0, true, true},
         "[DLG_NETWORK__DMR_TITLE]/[DLG_NETWORK__DMS_TITLE] (UPnP/DLNA)"},
        {{kMediaDevices, false, false, 0, 0, false, true}, "[DLG_NETWORK__DMS_TITLE] (UPnP/DLNA)"},
        {{kFtp | kConsole}, "FTP, Kestrov Console"},
        {{0, true, true, 7, 5}, "[DLG_STGS__SERVICE_TITLE], [DLG_WAKE__NOTIFICATION_TITLE] 07:05"},
        {{kConsole | kFtp | kAnalysis | kBusy | kSources, false, true, 23, 59},
         "[DLG_WAKE__NOTIFICATION_TITLE] 23:59, [LBL__PLL_SOURCES]: "
         "[DLG_PROGRESS_CURDIR_TITLE]..., [NOTIFY__LOADING]..., [LBL__NORMALIZE]..., FTP, "
         "Kestrov Console"},
    };
    for (const SCase& c : cases) EXPECT_EQ(BuildActivityText(c.in, &Key), c.text) << c.text;
}

}  // namespace
}  // namespace ovix::mp::activity
