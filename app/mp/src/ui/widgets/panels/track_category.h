// The track category bar: a small panel that slides in from the right edge
// of the main screen, just above the play controls, with one button for
// each library category the playing track belongs to (album, artist, genre,
// folder, year) and the playing list's path above them. A tap opens the
// library browser at that item on the library page; a long press opens the
// item's group-management dialog. The bar closes itself after five seconds
// without a touch.
//
// Ownership: the dialog framework owns the widget; the widget host keeps a
// plain pointer to it while it lives. Threads: the main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/controls/slide_state.h"

namespace ovix::gfx {
class IGUIButton;
class IGUITextLabel;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

class TrackCategoryWidget final : public IDialogWindow {
public:
    static constexpr const char* kWindowId = "TRACK-CAT";
    // The browser's category indices the bar offers, in button order.
    static constexpr int32_t kAlbum = 3, kArtist = 1, kGenre = 4, kFolder = 8, kYear = 9;
    static constexpr uint64_t kIdleMs = 5001;

    TrackCategoryWidget();
    ~TrackCategoryWidget() override;

    // The player's request: the open bar re-opens, else a new one (null when
    // there is no playing list or track).
    static IDialogWindow* Show();

    bool Create(ovix::gfx::IDevice* device) override;
    // true: slide out and close; false: turn a slide-out back.
    bool OnBack(bool close) override;

    static ovix::gfx::SEventAnswer OnWindowTouch(void* event, ovix::gfx::IObject* object);
    static void OnCategoryPress(int32_t value, ovix::gfx::IRenderable* button);

    // State the tests read.
    const std::map<ovix::gfx::IGUIButton*, int32_t>& Buttons() const { return buttons_; }
    ovix::gfx::IGUITextLabel* PathLabel() { return pathLabel_; }
    bool Opening() const { return slide_.opening != 0; }
    bool Closing() const { return slide_.closing != 0; }
    // Whether the strip is on its way in or out: it moves by its own frames'
    // ticks, which no animator counts, so the picture is not at rest yet.
    bool Sliding();
    float Speed() const { return slide_.speed; }
    int32_t RestY() const { return restY_; }

private:
    void Frames(int32_t ms);
    void Reopen(uint64_t time);
    void OnFrameTick(uint64_t time, uint32_t delta) override;

    std::map<ovix::gfx::IGUIButton*, int32_t> buttons_;
    ovix::gfx::IGUITextLabel* pathLabel_ = nullptr;
    oxa::strings::fstring<unsigned short> pathText_;
    int32_t restX_ = 480;
    int32_t restY_ = 0;
    float targetX_ = 0;
    int32_t height_ = 110;
    int32_t width_ = 480;
    SSideSlide slide_;
    uint64_t frameRequest_ = 0;
};

}  // namespace ovix::mp::ui
