// The fast-scroll slider: slides in at the right edge of a long list while
// it moves, lets the user drag the list to any place and, for the library
// browser, shows the first letter of the entry at the drag position large in
// the middle. Its track fades over three seconds without use, then it
// slides out. While it shows, the browser's letter index strip is hidden.
//
// It is no dialog: the player updates it every frame while it moves or shows
// (through the dialog host's update targets), and the list view it serves
// tells it the new top index after every scroll. The list view is the
// widget's own (the list chooser's) or, for the browser, the one of the
// browser's current layer or its song list (through the widget host).
//
// Ownership: the widget holds a reference of its own to its layer
// "Lyr[MAIN]", beside its parent's, and takes the layer off the parent when
// it goes; the slider, the track and the letter display belong to the layer.
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>

#include "ovixgfx/object.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::gfx {
class IDevice;
class IGUISlider;
class IGUITextLabel;
class IRectangle;
class IRenderable;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {
class ListRoller;
}

namespace ovix::mp::ui {

class FastScrollWidget : public IUpdateTarget, public IIndexPositionable {
public:
    // The slider's range: the top of the list at the maximum.
    static constexpr int32_t kRange = 10000000;
    static constexpr uint64_t kIdleMs = 3000;
    static constexpr int32_t kLetterMs = 2000;

    FastScrollWidget();
    FastScrollWidget(const FastScrollWidget&) = delete;
    FastScrollWidget& operator=(const FastScrollWidget&) = delete;
    // Leaves the update targets, gives back the frame request and the layer.
    ~FastScrollWidget() override;

    // Makes the widget in `parent` for the list of `roller`, hidden; false
    // when an item cannot be made. `top_room`: the layout units at the top
    // of `parent` that the list leaves to something drawn over it (a strip
    // that takes its touches), which the rail keeps clear of, so that the
    // knob at the list's start stands where a finger can take it.
    bool Create(ovix::gfx::IDevice* device, ovix::gfx::IRenderableGroup* parent, ListRoller* roller,
                bool letters, float top_room = 0);
    // Enabled or not; false hides at once, true with `animate` shows.
    void SetVisible(bool enabled, bool animate);
    void SetLettersEnabled(bool letters) { letters_ = letters ? 1 : 0; }
    // The list view served (null: the browser's).
    void SetListView(ListView* view) { listView_ = view; }

    // IUpdateTarget.
    void Update(uint32_t deltaMs) override;
    // IIndexPositionable.
    void SetTopIndex(int32_t index) override;
    bool IsShown() override;
    bool IsEnabled() override { return enabled_ != 0; }
    void Show() override;

    void Hide();
    void ShowLetter(char16_t c);
    void SetKnobAlpha(float fraction);

    static void OnSliderValue(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnSliderState(uint32_t new_state, uint32_t old_state, uint32_t cause,
                              ovix::gfx::IRenderable* slider);

    // What the tests and the browser read.
    ovix::gfx::IRenderableGroup* Layer() const { return layer_.get(); }
    ovix::gfx::IGUISlider* Slider() const { return slider_; }
    ovix::gfx::IRectangle* Track() const { return track_; }
    ovix::gfx::IRenderableGroup* LetterDisplay() const { return letterDisplay_; }
    ovix::gfx::IGUITextLabel* LetterLabel() const { return letterLabel_; }
    bool IsSlidingIn() const { return slidingIn_ != 0; }
    bool IsSlidingOut() const { return slidingOut_ != 0; }
    bool IsHeld() const { return held_ != 0; }
    int32_t HiddenX() const { return hiddenX_; }
    int32_t SliderWidth() const { return sliderWidth_; }
    float TrackAlphaNow() const { return trackAlphaNow_; }
    int32_t LetterTimeout() const { return letterTimeout_; }

private:
    bool CreateSlider(ovix::gfx::IDevice* device);
    bool CreateLetterDisplay(ovix::gfx::IDevice* device, bool wide);
    void SetTrackAlpha(float alpha);
    uint64_t FrameTime() const;
    ListView* ServedView() const;
    void OnValue(int32_t value);
    void LeaveUpdates();

    ovix::auto_deref_ptr<ovix::gfx::IRenderableGroup> layer_;
    ovix::gfx::IGUISlider* slider_ = nullptr;
    ListRoller* roller_ = nullptr;
    ovix::gfx::IRectangle* track_ = nullptr;
    ListView* listView_ = nullptr;
    float trackColour_[3] = {0, 0, 0};
    float trackAlpha_ = 0.5f;
    float speed_ = 0.5f;
    uint64_t idleClock_ = 0;
    uint8_t slidingIn_ = 1, slidingOut_ = 0, enabled_ = 0, held_ = 0, static_ = 0, letters_ = 0;
    int32_t hiddenX_ = 480;
    int32_t letterTimeout_ = 0;
    int32_t letterClock_ = 0;
    float trackAlphaNow_ = 0.5f;
    int32_t sliderWidth_ = 28;
    char16_t letter_[2] = {0, 0};
    ovix::gfx::IGUITextLabel* letterLabel_ = nullptr;
    ovix::gfx::IRectangle* letterBack_ = nullptr;
    ovix::gfx::IRenderableGroup* letterDisplay_ = nullptr;
    ovix::gfx::IDevice* device_ = nullptr;
};

// The list dialogs' slider (their maker): a widget over `view` in `parent`,
// bound to the view's roller and its index listener while it lives; null
// when it cannot be made. The caller owns it.
SListDialogMakers::IFastScroll* MakeListFastScroll(ovix::gfx::IDevice* device,
                                                   ovix::gfx::IRenderableGroup* parent,
                                                   ListView* view);

}  // namespace ovix::mp::ui
