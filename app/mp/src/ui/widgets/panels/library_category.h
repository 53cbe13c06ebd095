// The library category strip: a narrow vertical strip that slides in from
// the left edge of the library page with one icon row per category the user
// has enabled. A tap switches the browser to that category, a long press
// opens the category's management dialog; either closes the strip. It also
// closes after five seconds without a touch unless its list still coasts.
// The library page's category button toggles it and shows its on state
// while the strip lives.
//
// Ownership: the dialog framework owns the widget, the widget its list
// view; the widget host keeps a plain pointer to it while it lives.
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"
#include "ui/widgets/controls/slide_state.h"

namespace ovix::mp::ui {

class LibraryCategoryWidget final : public IDialogWindow {
public:
    static constexpr const char* kWindowId = "LIB-CAT";
    static constexpr uint64_t kIdleMs = 5001;

    LibraryCategoryWidget();
    ~LibraryCategoryWidget() override;

    // The category button: an open strip closes, else a new one opens.
    static void Toggle();
    static IDialogWindow* Show();

    bool Create(ovix::gfx::IDevice* device) override;
    bool OnBack(bool close) override;

    static ovix::gfx::SEventAnswer OnWindowTouch(void* event, ovix::gfx::IObject* object);
    static ovix::gfx::SEventAnswer OnRowTouch(void* event, ovix::gfx::IObject* object);
    static void OnRowClick(int32_t value, ovix::gfx::IRenderable* row);

    // State the tests read.
    const std::map<ovix::gfx::IRenderable*, int32_t>& Rows() const { return rows_; }
    ListView& List() { return list_; }
    bool Opening() const { return slide_.opening != 0; }
    bool Closing() const { return slide_.closing != 0; }
    // Whether the strip is on its way in or out: it moves by its own frames'
    // ticks, which no animator counts, so the picture is not at rest yet.
    bool Sliding();

private:
    void Frames(int32_t ms);
    void Touched(uint64_t time);
    void OnFrameTick(uint64_t time, uint32_t delta) override;

    std::map<ovix::gfx::IRenderable*, int32_t> rows_;
    // The library page the strip's layer was put into (null: none).
    ovix::gfx::IRenderableGroup* page_ = nullptr;
    ListView list_;
    float restX_ = -100;
    float restY_ = 0;
    float targetX_ = 0;
    int32_t height_ = 0;
    int32_t width_ = 100;
    // Comes in from the left.
    SSideSlide slide_ = {.side = -1};
    uint64_t frameRequest_ = 0;
};

}  // namespace ovix::mp::ui
