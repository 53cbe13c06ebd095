// The account pair under its lock and the hand-over through a call posted
// to the main thread.
#include "online/genai_account.h"

#include <mutex>
#include <utility>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "util/player_context.h"
#include "util/user_data.h"

namespace ovix::mp::genai {

namespace {

// Guards g_pair: written by the window on the main thread, read by the
// request on the task processor's thread.
std::mutex g_pairMutex;
SModelAndKey g_pair;

// Main thread only.
IAccountReceiver* g_receiver = nullptr;

// The posted call: balance, model name, key.
void ReceivePosted(const UserDataList& args) {
    if (args.size() != 3 || !args[0] || !args[1] || !args[2]) return;
    const auto text = [](const UserData& data) -> std::string {
        return data.text != nullptr ? std::string(*data.text) : std::string();
    };
    ReceiveAccount(static_cast<int64_t>(args[0]->value), text(*args[1]), text(*args[2]));
}

UserDataOwned MakeTextData(const std::string& value) {
    return UserDataOwned(new UserData(0, 0, new oxa::strings::ow_string<char>(value)));
}

}  // namespace

void SetModelAndKey(std::string model, std::string key) {
    const std::lock_guard<std::mutex> lock(g_pairMutex);
    g_pair.model = std::move(model);
    g_pair.key = std::move(key);
}

SModelAndKey GetModelAndKey() {
    const std::lock_guard<std::mutex> lock(g_pairMutex);
    return g_pair;
}

void SetAccountReceiver(IAccountReceiver* receiver) { g_receiver = receiver; }

void RemoveAccountReceiver(IAccountReceiver* receiver) {
    if (g_receiver == receiver) g_receiver = nullptr;
}

void ReceiveAccount(int64_t balance, const std::string& model, const std::string& key) {
    // The balance only: the model names the account's plan and the key is a
    // secret.
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_information, "GENAI", "account data received: balance %lld",
                   static_cast<long long>(balance));
    if (g_receiver != nullptr) g_receiver->SetAccount(balance, model, key);
}

bool PostAccount(int64_t balance, const std::string& model, const std::string& key) {
    static_assert(sizeof(intptr_t) >= sizeof(int64_t), "the balance travels in one word");
    UserDataList args;
    args.push_back(MakeIntegerData(static_cast<intptr_t>(balance)));
    args.push_back(MakeTextData(model));
    args.push_back(MakeTextData(key));
    return util::Player().PostCall(&ReceivePosted, nullptr, std::move(args), false, 0);
}

}  // namespace ovix::mp::genai
