// The explanation dialog: the player's one window for notices that need the
// user (the first-start source prompt, the empty-queue hint, a damaged
// library, the privacy policy, the hi-res checklists, and any other kind with
// a localised text). The kind chooses the title, the text, the button bar,
// the extra rows and what Done does; the window data reports the close to the
// player (CPlayerInterface::OnNoticeClosed) when its last reference goes.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oxalib/interfaces.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/window_data.h"

namespace ovix::mp::ui {

class ExplainDialog final : public IExplainDialog {
public:
    class CWindowData final : public IGUIWindowData {
    public:
        CWindowData(const std::string& kind, ovix::IDestroyable* attached);
        // Done: the notice is accepted; "HIRES_USB" and "HIRES_EXL" switch on
        // what their checklist recommends.
        void OnDone(IDialogWindow* dialog) override;

        const std::string& Kind() const { return kind_; }
        // The attached request data, or null; owned here.
        ovix::IDestroyable* Attached() const { return attached_.get(); }
        bool Accepted() const { return accepted_ != 0; }
        // The notice was built once: only a shown notice reports its close
        // (a request whose dialog could not open was never answered).
        void MarkShown() { shown_ = true; }

    protected:
        // The dialog has closed for good: the player hears the kind and the
        // answer, then the attached object goes.
        ~CWindowData() override;

    private:
        struct SDestroy {
            void operator()(ovix::IDestroyable* object) const { object->Destroy(); }
        };
        std::string kind_;
        std::unique_ptr<ovix::IDestroyable, SDestroy> attached_;
        uint8_t accepted_ = 0;
        bool shown_ = false;
    };

    // Takes one reference to the data.
    explicit ExplainDialog(CWindowData* data);
    ~ExplainDialog() override;

    // The registered constructor: from an entry's record (the dialog makes
    // its window data and takes the record's object over) or around kept
    // window data.
    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);

    const char* GetKind() override;
    bool CreateWindow() override;
    bool Build() override;

    // The texts the rows show, before their colour tags are stripped (UTF-8).
    static std::string BuildHiResText(const std::string& kind);
    static std::string BuildBadDbText(const std::string& file, const std::string& error);
    // The rows of a policy text: paragraphs cut at empty lines, each line
    // trimmed and ended by a line end; an empty line after nothing gathered
    // gives an empty row.
    static std::vector<std::string> SplitParagraphs(const std::string& text);

    // The "SOURCE" rows and the "QUEUE" button.
    static void OnAutoScan(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnManual(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnNewQueue(int32_t value, ovix::gfx::IRenderable* button);
    // The news item's link row: opens its page.
    static void OnNewsAction(int32_t value, ovix::gfx::IRenderable* panel);

private:
    CWindowData* Data();
    // A text row (font size 14) of a text whose tags are stripped for a
    // theme they were not made for.
    void AddExplainText(const std::string& text, bool strip);
    bool AddSourceRows();
    // The shown news item: its title, texts and link.
    void AddNewsRows();

    std::vector<SButtonDesc> bar_;
};

// Registers the dialog's class under "EXPLAIN-DLG", with the script's opener
// (the sources prompt of a library without a source); false withdraws both.
void RegisterExplainDialog(bool on);

}  // namespace ovix::mp::ui
