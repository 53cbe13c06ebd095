// The generative service's requests and replies. A request runs on the task
// processor (type 37) against the host the settings name; its result comes
// back as task 126, whose body on the main thread makes the reply the play
// queue or a new equaliser or correction preset, hands it to the generation
// window, and reports its cost to the remote console; without a reply the
// task opens the generation window (the menus' request).
//
// Threads: OpenGenAi and PostGenAIResult on any thread (they only take the
// task queue's mutex); PostGenAIRequest and the body on the main thread; the
// request's handler on the task processor's thread.
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "fs/url_file.h"
#include "online/genai.h"
#include "online/install.h"
#include "online/remote_console.h"
#include "online/task_processor.h"
#include "ovixgfx/gui.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/core/task_body_helpers.h"
#include "player/ports/screen_calls.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "shares/web_files.h"
#include "util/documents/json_text.h"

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

constexpr const char* kWrongStructure = genai::kWrongStructure;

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

// The request on the task processor's thread: the result, its costs and
// the prompt's track map go back to the player as task 126.
void OnGenAiRequest(CTaskProcessor& processor, oxautil::EventObject& task) {
    (void)processor;
    auto* record = TaskPayload<SGenAiRequestTask>(task, kBgGenAiRequest);
    if (record == nullptr || record->request == nullptr) return;
    const std::unique_ptr<genai::Request> request(std::exchange(record->request, nullptr));
    // The program's stop joins this job: it ends the request under way.
    CUrlTransferStop stop;
    const util::CShutdownStop listed(stop);
    genai::SEndpoint endpoint{genai::GetHost(), fs::GetWebCaFile()};
    endpoint.cancel = stop.Flag();
    genai::Result result;
    bool ok = false;
    switch (record->kind) {
        case genai::kPlaylist:
            ok = genai::RequestPlaylist(endpoint, request->prompt, result);
            break;
        case genai::kEqPreset:
        case genai::kCorrectionPreset:
            ok = genai::RequestPreset(endpoint, request->prompt, result);
            break;
        default:
            result.text = "Gen AI: no such generation";
            break;
    }
    if (stop.Requested()) return;
    auto reply = std::make_unique<SGenReply>();
    reply->text = result.text;
    if (ok) {
        reply->detail = new SGenReplyDetail;
        reply->detail->text = std::move(result.text);
    }
    reply->costs[0] = result.costs.prompt;
    reply->costs[1] = result.costs.reply;
    reply->trackIds = std::move(request->idMap);
    reply->requestNumber = record->requestNumber;
    CPlayerCore* player = GetPlayerPart<CPlayerCore>();
    if (player != nullptr) player->PostGenAIResult(reply.release(), record->kind, ok);
}

}  // namespace

void CPlayerTasks::PostGenAIRequest(const std::string& prompt, const TrackIdMap& idMap,
                                    int32_t kind, uint32_t requestNumber) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr || prompt.empty()) return;
    SGenAiRequestTask record;
    record.head.handler = &OnGenAiRequest;
    record.kind = kind;
    record.request = new genai::Request{prompt, idMap};
    record.requestNumber = requestNumber;
    oxautil::EventObject* task = NewTask(kBgGenAiRequest, record);
    if (task == nullptr) {
        delete record.request;
        return;
    }
    processor->PostReplace(task);
}

void CPlayerTasks::PostGenAIResult(SGenReply* reply, int32_t kind, bool success) {
    STaskPayload<kTaskGenAiReply>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskGenAiReply>(BodyOf<&CPlayerTasks::GenAiReplyTask>, &payload);
    if (payload == nullptr) {
        delete reply;
        ReleaseTask(task);
        return;
    }
    payload->reply = reply;
    task_bodies::WriteArgs(payload, SGenReplyArgs{kind, success ? uint8_t{1} : uint8_t{0}});
    PostTaskReplace(task);
}

void CPlayerTasks::OpenGenAi() {
    // No reply, kind 0: the body opens the window.
    PostTaskReplace(MakeTaskOf<kTaskGenAiReply>(BodyOf<&CPlayerTasks::GenAiReplyTask>));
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
                valid = readable && CorePorts().ApplyGeneratedQueue(document, reply->trackIds);
                break;
            case kGenEqPreset:
            case kGenCorrectionPreset:
                valid = readable && CorePorts().ApplyGeneratedPreset(document, args.kind);
                if (!valid) break;
                for (const char* id : kPresetListWindows)
                    ui::RebuildListWindow(CorePorts().GuiRoot(), id);
                CorePorts().MarkSettingsChanged(args.kind == kGenEqPreset
                                                    ? settings::kAreaEqPresetFile
                                                    : settings::kAreaFcPresetFile);
                break;
            default:
                // Nothing to build: the reply stands as it came.
                break;
        }
        if (!valid) reply->text = kWrongStructure;
    }
    // The open generation window shows the outcome; a closed one misses it.
    ui::DeliverGeneratedResult(reply->text, reply->costs[0], reply->costs[1], valid,
                               reply->requestNumber);
    const uint64_t cost = uint64_t{reply->costs[0]} + reply->costs[1];
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_information, "GENAI", "generated reply (kind %d) %s, cost %llu",
                   static_cast<int>(args.kind), valid ? "applied" : "not applied",
                   static_cast<unsigned long long>(valid ? cost : 0));
    if (valid) ReportGenAiCost(cost);
}

}  // namespace ovix::mp
