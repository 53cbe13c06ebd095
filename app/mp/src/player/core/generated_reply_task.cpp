// The generative service's replies on the main thread: a reply becomes the
// play queue or a new equaliser or correction preset and goes to the
// generation window, and its cost to the remote console; without a reply
// the task opens the generation window (the menus' request).
//
// Threads: OpenGenAi on any thread (it only takes the task queue's mutex);
// the body on the main thread.
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "online/install.h"
#include "online/remote_console.h"
#include "ovixgfx/gui.h"
#include "player/core/task_body_helpers.h"
#include "player/core/task_queue.h"
#include "player/core/task_types.h"
#include "player/player.h"
#include "player/ports/screen_calls.h"
#include "settings/setting_areas.h"
#include "util/json_text.h"

namespace ovix::mp {

namespace {

// What a reply was asked for.
enum EGenKind : int32_t {
    kGenPlaylist = 0,
    kGenEqPreset = 1,
    kGenCorrectionPreset = 2,
};

// Task 126's words after the reply: its kind and whether the service found
// the reply's structure sound.
struct SGenReplyArgs {
    int32_t kind;
    uint8_t valid;
};

constexpr char kWrongStructure[] =
    "Gen AI: got wrongly structured reply from AI engine, inform the developer!";

// The preset lists that show a new preset once rebuilt.
constexpr const char* kPresetListWindows[] = {"FCPRST-LIST", "EQPRST-LIST"};

// The cost goes to the console service, which keeps the account's balance;
// a cost beyond the message's 32 bits is sent as the largest it holds.
void ReportGenAiCost(uint64_t cost) {
    if (CRConsoleMgr* console = online::GetRConsoleMgr())
        console->NotifyGenAICost(static_cast<int32_t>(std::min<uint64_t>(cost, INT32_MAX)));
}

// The reply's JSON document as received; false when there is none or it
// does not parse.
bool ReadReceived(const SGenReply& reply, Json::Value& document) {
    return reply.detail != nullptr && util::ParseJsonText(reply.detail->text, document);
}

}  // namespace

void CPlayerTasks::OpenGenAi() {
    // No reply, kind 0: the body opens the window.
    PostTaskReplace(MakeTaskOf<kTaskGenAiReply>(&CPlayer::GenAiReplyTask));
}

void CPlayerTasks::GenAiReplyTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskGenAiReply>>(task);
    if (payload == nullptr) return;
    const auto args = task_bodies::ReadArgs<kTaskGenAiReply, SGenReplyArgs>(payload);
    SGenReply* reply = payload->reply;
    if (reply == nullptr) {
        ui::ShowGeneratedReplyDialog(args.kind);
        return;
    }
    bool valid = args.valid != 0;
    if (valid) {
        Json::Value document;
        const bool readable = ReadReceived(*reply, document);
        switch (args.kind) {
            case kGenPlaylist:
                valid = readable && ApplyGeneratedQueue(document, reply->trackIds);
                break;
            case kGenEqPreset:
            case kGenCorrectionPreset:
                valid = readable && ApplyGeneratedPreset(document, args.kind);
                if (!valid) break;
                for (const char* id : kPresetListWindows) ui::RebuildListWindow(guiRoot, id);
                Self().SetDirtyFlag(args.kind == kGenEqPreset ? settings::kAreaEqPresetFile
                                                              : settings::kAreaFcPresetFile);
                break;
            default:
                // Nothing to build: the reply stands as it came.
                break;
        }
        if (!valid) reply->text = kWrongStructure;
    }
    // The generation window's dialog, which would take the reply here, comes
    // with the generative service: no window "GEN-AI" is open before it.
    if (valid) ReportGenAiCost(uint64_t{reply->costs[0]} + reply->costs[1]);
}

}  // namespace ovix::mp
