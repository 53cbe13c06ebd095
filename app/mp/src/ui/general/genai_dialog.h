// The generation window ("GEN-AI"): a play queue (kind 0) or an equaliser
// (1) or correction (2) preset made from a prompt the user types. Its rows
// show the account's token balance (a tap asks the console for it again),
// the prompt (a tap opens the text entry), the cost (an estimate while the
// prompt is edited, the final cost once a result came; a tap sends), and
// once a result came the result (in green, or the failure in red). The
// state lives in the window data, so that it survives the window being made
// again; closing the window drops it.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>

#include "online/genai.h"
#include "online/genai_account.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp::general {

class CGenAIDialog final : public IListViewDialog, public genai::IAccountReceiver {
public:
    static constexpr const char* kWindowId = "GEN-AI";

    class CWindowData final : public IGUIWindowData {
    public:
        explicit CWindowData(int32_t kind);
        int32_t kind = genai::kPlaylist;
        int64_t balance = -1;  // -1 while unknown
        int64_t cost = 0;      // the estimate, then the final cost
        std::string prompt;    // UTF-8
        genai::Request request;
        std::string error;  // the last failure's message, empty when none
        bool busy = false;
        bool resultShown = false;
        // The number of the request sent last; its result is the one the
        // window waits for while busy.
        uint32_t requestNumber = 0;

    protected:
        ~CWindowData() override = default;
    };

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    static void Register(bool on);
    // The open window, or null.
    static CGenAIDialog* Open();

    explicit CGenAIDialog(CWindowData* data);
    ~CGenAIDialog() override;

    bool CreateWindow() override;
    bool Build() override;
    CWindowData* Data();

    // A finished generation (the player's result step): its message or
    // text, its units, whether it was applied and the number of its request
    // (a result of another request leaves the window as it was).
    void OnGenAIResult(const std::string& text, uint32_t promptUnits, uint32_t replyUnits,
                       bool success, uint32_t requestNumber);
    // Account data from the console: the pair for the requests, the balance
    // shown.
    void SetAccount(int64_t balance, const std::string& model, const std::string& key) override;
    // The prompt as the text entry hands it over: the request rebuilt with
    // its estimate (an empty text clears it).
    void PromptEdited(const std::string& text);
    // The cost row's tap: the request goes out unless it is empty.
    void Send();

    // What the rows show, for the window's own checks.
    bool CanSend() const;
    std::string CostText() const;
    std::string CostName() const;
    std::string ResultText() const;

    static void OnBalanceButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnPromptButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnSendButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnResultRow(int32_t value, ovix::gfx::IRenderable* row);
    static void OnPromptDone(const char16_t* text, void* user);

private:
    ovix::gfx::IGUIItem* sendButton_ = nullptr;  // held by its row
    bool showingProgress_ = false;
};

// The open window's OnGenAIResult; nothing while it is closed.
void DeliverGenAIResult(const std::string& text, uint32_t promptUnits, uint32_t replyUnits,
                        bool success, uint32_t requestNumber);

}  // namespace ovix::mp::general
