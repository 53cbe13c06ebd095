// The progress dialog of the player's long-running work: in notice mode one
// upper-cased text, in scan mode a count in a large digital font with the
// folder being read under it. It shows the running progress bar and one done
// button. The player's tasks hand it values through its interface; the
// setters only store them and mark what changed, and the next tick draws.
//
// The state lives in the dialog's window data, so the dialog stack can make
// the dialog again (after a rebuild of the interface) with what it showed.
// While it lives the widget holds a player interface lock.
//
// Ownership: the dialog framework owns the widget; the widget host keeps a
// plain pointer to it while it lives. Threads: the main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::gfx {
class IGUIMultiTextLabel;
class IGUITextLabel;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

class IProgressWidget : public IDialogWindow {
public:
    virtual void SetCount(int32_t value) = 0;
    // Stored, not shown.
    virtual void SetTotal(int32_t value) = 0;
    // Takes the text over (null is ignored).
    virtual void SetPathText(std::unique_ptr<std::string> text) = 0;
    // An empty text leaves the notice as it is; a text in scan mode rebuilds
    // the dialog in notice form first.
    virtual void SetNoticeText(const char* text) = 0;
    // 0 notice mode, anything else scan mode.
    virtual void SetMode(int32_t mode) = 0;
    virtual bool IsNoticeMode() = 0;
};

class ProgressWidget final : public IProgressWidget, public PlayerUILock {
public:
    static constexpr const char* kWindowId = "PROGRESS-WIDGET";
    // The marks of what changed.
    static constexpr uint32_t kNumbersChanged = 1;
    static constexpr uint32_t kTextsChanged = 2;

    class CWindowData final : public IGUIWindowData {
    public:
        explicit CWindowData(int32_t mode) : mode(mode) {}
        // The done button: a notice's stamp is forgotten.
        void OnDone(IDialogWindow* dialog) override;

        int32_t mode = 0;
        int32_t count = 0;
        int32_t total = 0;
        // A count has arrived (before that the display shows none).
        bool counted = false;
        std::string countText;
        std::unique_ptr<std::string> pathText;
        oxa::strings::fstring<unsigned short> noticeText;

    protected:
        // The main screen's controls come back.
        ~CWindowData() override;
    };

    // With `data` it is attached as it is (reopening); otherwise a fresh one
    // of `mode`.
    ProgressWidget(CWindowData* data, int32_t mode);
    ~ProgressWidget() override;

    // The player's open operation: null while the interface is suspended; an
    // open widget keeps its place (a pending close is cancelled); otherwise
    // a new one of that mode.
    static IProgressWidget* Show(int32_t mode);
    static IDialogWindow* FromWindowData(IGUIWindowData* data);

    bool CreateWindow() override;
    bool Build() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;

    void SetCount(int32_t value) override;
    void SetTotal(int32_t value) override;
    void SetPathText(std::unique_ptr<std::string> text) override;
    void SetNoticeText(const char* text) override;
    void SetMode(int32_t mode) override;
    bool IsNoticeMode() override { return Data()->mode == 0; }

    // State the tests read.
    CWindowData* Data() { return static_cast<CWindowData*>(GetWindowData()); }
    uint32_t Changed() const { return changed_; }
    ovix::gfx::IGUITextLabel* CountLabel() { return countLabel_; }
    ovix::gfx::IGUIMultiTextLabel* PathLabel() { return pathLabel_; }
    ovix::gfx::IGUITextLabel* NoticeLabel() { return noticeLabel_; }

private:
    void Refresh();
    bool BuildScan();

    ovix::gfx::IGUITextLabel* countLabel_ = nullptr;
    ovix::gfx::IGUIMultiTextLabel* pathLabel_ = nullptr;
    ovix::gfx::IGUITextLabel* noticeLabel_ = nullptr;
    uint32_t changed_ = 0;
    // The shown path, which the label references.
    oxa::strings::fstring<unsigned short> pathShown_;
};

}  // namespace ovix::mp::ui
