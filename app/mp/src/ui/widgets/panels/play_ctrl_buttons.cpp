// The play controls' buttons: the control table with images, positions and
// callbacks, the centre button's pressed highlights, the action behind every
// button (each posts a player command or opens a dialog), the transport row
// that changes with what plays or records, the loop-mode button with its
// A-B display, and the list button showing the playing list's kind.
#include <algorithm>
#include <cmath>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/panels/play_ctrl.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"
#include "util/tables/library_tables.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// Highlight slots.
constexpr int32_t kPauseHighlight = 0;
constexpr int32_t kPlayHighlight = 1;
constexpr int32_t kRecordHighlight = 2;
// The list icon index outside the list kinds, and for a radio stream.
constexpr int32_t kSongIcon = 5;
// Used by ListIconOf when the list kind is negative and a radio stream plays, so (-1, true) gives
// 7 and (-1, false) gives 5.
constexpr int32_t kRadioIcon = 7;

// The group's child at `index` in list order, or null.
gfx::IRenderable* ChildAt(gfx::IRenderableGroup* group, uint32_t index) {
    // The walk uses the group's own cursor: First moves to child 0 and each Next one further, so
    // the call leaves the cursor on the child it returns. An empty group or an index past the last
    // child gives null, which callers test for.
    if (group == nullptr || group->First() == 0) return nullptr;
    for (uint32_t i = 0; i < index; ++i)
        if (group->Next() == 0) return nullptr;
    return group->Current();
}

// The cast gives null both for a null item and for one that is not a button, so callers can pass
// on whatever item a callback handed them.
gfx::IGUIButton* AsButton(gfx::IRenderable* item) { return dynamic_cast<gfx::IGUIButton*>(item); }

bool IsLongPress(gfx::IRenderable* item) {
    return util::IsClickEvent(dynamic_cast<gfx::IGUIItem*>(item));
}

// Sets the value from inside the click callbacks, mostly to undo the toggle that a press has just
// made. An item that is no button is left alone.
void SetButtonValue(gfx::IRenderable* item, int32_t value) {
    if (gfx::IGUIButton* b = AsButton(item)) b->SetValue(value, 0);
}

gfx::ITexture* LoadTinted(gfx::IDevice* device, const char* file, float alpha = -1) {
    SImageRequest request;
    request.file = file;
    float fg[4];
    GetThemeColour(EThemeColour::ButtonFg, fg, alpha);
    return LoadRequestedImage(device, request, fg);
}

// The list icon index of a list kind: its browser category's, the song icon
// outside the kinds.
int32_t ListIconOf(int32_t listKind, bool radio) {
    if (listKind < 0) return radio ? kRadioIcon : kSongIcon;
    // Kinds 2 to 26 are looked up; 0, 1 and everything from 27 up take the song icon, whatever the
    // radio flag says.
    if (listKind < 2 || listKind > 26) return kSongIcon;
    const auto index =
        static_cast<int32_t>(util::ListKindToBrowseCategory(static_cast<uint32_t>(listKind)));
    // The result indexes listButtons_ and listCustomImage_ without a further check, so a category
    // outside 0 to kListIconCount - 1 has to fall back to the song icon here.
    return index >= 0 && index < PlayCtrlWidget::kListIconCount ? index : kSongIcon;
}

// With nothing to play from, the all-songs list opens first; false when
// there is still nothing.
bool EnsureSomethingToPlay() {
    // True also when the all-songs list was opened just now, so the caller goes on and queues its
    // command after it. The haptic feedback marks the failed case.
    IWidgetHost& host = WidgetHost();
    if (host.GetPlayCtrlFacts().hasListOrTrack) return true;
    if (host.OpenAllSongs()) return true;
    host.HapticFeedback();
    return false;
}

// Previous and next: a tap skips with `tap`, a long press seeks with `hold`
// until its release (OnSkipButtonState). True when a seek started.
bool SkipOrStartSeek(gfx::IRenderable* item, int32_t tap, int32_t hold) {
    // False covers two cases, nothing to play and a plain skip. In both the caller must leave
    // seeking_ alone, as no seek is waiting for its end.
    if (!EnsureSomethingToPlay()) return false;
    IWidgetHost& host = WidgetHost();
    if (!IsLongPress(item)) {
        host.QueueCommand(tap, 0, 0);
        return false;
    }
    host.HapticFeedback();
    // The 1 starts the seek. OnSkipButtonState later queues the matching 0, which it does only if
    // the caller has set seeking_.
    host.QueueCommand(hold, 1, 0);
    return true;
}

}  // namespace

// ---- Building ----

gfx::IGUIButton* PlayCtrlWidget::MakeButton(const char* name, const char* const images[3],
                                            gfx::GUIStateCallback state,
                                            gfx::GUIValueCallback click, int32_t column,
                                            int32_t columns, float y) {
    // Builds a button, places it and adds it to clientLayer_; null means that no button was made.
    // The three images are the off, on and pressed faces in that order. A face that cannot be
    // loaded stays unset and does not make the call fail.
    gfx::IGUIManager* gui = GuiManagerOf(device_);
    if (gui == nullptr) return nullptr;
    auto* button = NewGuiItem<gfx::IGUIButton>(gui, gfx::CLSID_GUIButton);
    if (button == nullptr) return nullptr;
    button->SetName(name);
    for (uint32_t i = 0; i < 3; ++i)
        if (gfx::ITexture* face = LoadTinted(device_, images[i])) button->SetFace(i, face);
    // The button takes its size from the off face here, before the centring below, which depends
    // on the button's width.
    button->FitToFace(0);
    if (state != nullptr) button->SetStateCallback(state);
    button->SetValueCallback(click);
    button->SetStateBit(0, 0);
    button->SetMode(gfx::GUIBUTTON_MODE_RELEASE);
    button->SetHoldTime(kLongPressMs, gui);
    // The callbacks are static functions that get just the item. PlayCtrlOf finds the widget again
    // through this owner link.
    AttachOwner(button, this);
    button->SetPreEventCallback(&OnControlTouch);
    // Columns count from 0, so column 1 of 3 is the middle one and column 4 of 5 the rightmost.
    SetXY(button, CenterXInParentUnits(clientLayer_, button, column, columns), y);
    clientLayer_->Add(button, 0);
    return button;
}

// Returns false as soon as a needed button cannot be made. A missing highlight or a missing loop
// button does not count as a failure, so later code tests those pointers before use.
bool PlayCtrlWidget::CreateButtons() {
    // The off face shows play, the on and pressed faces show pause: value 0 offers to start and
    // value 1 offers to pause.
    static const char* const kPlay[3] = {"button_flat_play_on.png", "button_flat_pause_on.png",
                                         "button_flat_pause_on.png"};
    static const char* const kRecPause[3] = {
        "button_flat_record_on.png", "button_flat_pause_on.png", "button_flat_pause_on.png"};
    static const char* const kPrev[3] = {"button_flat_prev_group_off.png",
                                         "button_flat_prev_group_off.png",
                                         "button_flat_prev_group_on.png"};
    static const char* const kNext[3] = {"button_flat_next_group_off.png",
                                         "button_flat_next_group_off.png",
                                         "button_flat_next_group_on.png"};
    static const char* const kStop[3] = {"button_flat_stop_small_off.png",
                                         "button_flat_stop_small_off.png",
                                         "button_flat_stop_small_on.png"};
    // Record/play gets its faces further down, as groups, so there is no picture to name here.
    static const char* const kNone[3] = {nullptr, nullptr, nullptr};

    playButton_ =
        MakeButton("But[PLAY-STOP]", kPlay, &OnPlayButtonState, &OnPlayButtonClick, 1, 3, 23);
    if (playButton_ == nullptr) return false;
    playButton_->SetOptions(2);
    // The highlights show the pressed button's icon brighter.
    static const char* const kHighlights[3] = {
        "button_flat_pause_on.png", "button_flat_play_on.png", "button_flat_record_on.png"};
    // The index is the highlight slot, so the order of kHighlights must match kPauseHighlight,
    // kPlayHighlight and kRecordHighlight.
    for (int32_t i = 0; i < 3; ++i) {
        // A picture that cannot be loaded leaves its highlight out.
        gfx::ITexture* image = LoadTinted(device_, kHighlights[i]);
        // The slot then keeps no picture, and MoveHighlights does nothing for a button that needs
        // it.
        if (image == nullptr) continue;
        image->SetVisible(0);
        clientLayer_->Add(image, 0);
        highlights_[i] = image;
    }
    // Play and record/pause share one place in the row. UpdateRecordButtons decides which of the
    // two is visible.
    playButton_->SetVisible(0);
    // Widens the touch area by 15 units to the left and to the right, without changing the
    // picture. The flag below marks the box as changed.
    playButton_->eventBox[0] -= 15;
    playButton_->eventBox[2] += 15;
    playButton_->AddFlags(gfx::DIRTY_EVENT_BOX);

    // Same column, column count and height as the play button, because the two take turns in the
    // centre.
    recPauseButton_ = MakeButton("But[REC-PAUSE]", kRecPause, &OnRecPauseButtonState,
                                 &OnRecPauseButtonClick, 1, 3, 23);
    if (recPauseButton_ == nullptr) return false;
    recPauseButton_->SetOptions(2);
    prevButton_ = MakeButton("But[PREV]", kPrev, &OnSkipButtonState, &OnPrevButtonClick, 0, 5, 50);
    nextButton_ = MakeButton("But[NEXT]", kNext, &OnSkipButtonState, &OnNextButtonClick, 4, 5, 50);
    // No state callback: stop has no highlight to move and no seek to end.
    stopButton_ = MakeButton("But[STOP]", kStop, nullptr, &OnStopButtonClick, 0, 3, 50);
    recPlayButton_ = MakeButton("But[REC-PLAY]", kNone, nullptr, &OnRecPlayButtonClick, 2, 3, 50);
    if (prevButton_ == nullptr || nextButton_ == nullptr || stopButton_ == nullptr ||
        recPlayButton_ == nullptr)
        return false;
    // Each face of record/play is a group of the record and the play image;
    // the row decides which one shows.
    static const char* const kRecordFaces[3] = {"button_flat_record_small_off.png",
                                                "button_flat_record_small_off.png",
                                                "button_flat_record_small_on.png"};
    static const char* const kPlayFaces[3] = {"button_flat_play_small_off.png",
                                              "button_flat_play_small_off.png",
                                              "button_flat_play_small_on.png"};
    for (uint32_t i = 0; i < 3; ++i) {
        // The order of adding matters: record goes in first and play second, and
        // LayoutTransportRow picks them by child index 0 and 1.
        auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
        if (group == nullptr) return false;
        gfx::ITexture* record = LoadTinted(device_, kRecordFaces[i]);
        gfx::ITexture* play = LoadTinted(device_, kPlayFaces[i]);
        if (record != nullptr) group->Add(record, 0);
        if (play != nullptr) {
            // Play starts hidden, so a new button shows the record image until the row is laid out
            // for a capture.
            play->SetVisible(0);
            group->Add(play, 0);
            // The group has no picture of its own to be measured by, so it takes the boxes of the
            // play image. FitToFace below relies on them.
            gfx::CopyBoxes(group, play);
        }
        recPlayButton_->SetFace(i, group);
    }
    // MakeButton fitted the button before these faces existed, so the size has to be taken again.
    // LayoutTransportRow centres the button with the new width.
    recPlayButton_->FitToFace(0);

    // With true the method neither removes an old button nor applies the design's offsets. Those
    // follow at the end of this method.
    CreateLoopModeButton(true);

    SButtonParams settings;
    settings.device = device_;
    settings.parent = clientLayer_;
    settings.owner = this;
    settings.icons[0].file = settings.icons[1].file = settings.icons[2].file =
        "button_flat_settings.png";
    GetThemeColour(EThemeColour::ButtonFg, settings.icons[0].tint, 0.5f);
    // All three faces use one file and one half-transparent tint, so the button looks the same in
    // each state.
    std::copy(settings.icons[0].tint, settings.icons[0].tint + 4, settings.icons[1].tint);
    std::copy(settings.icons[0].tint, settings.icons[0].tint + 4, settings.icons[2].tint);
    settings.alternativeImages = true;
    settings.click = &OnRecordSettingsButton;
    settings.initialState = 1;
    recordSettingsButton_ = CreateButton(settings);
    if (recordSettingsButton_ == nullptr) return false;
    recordSettingsButton_->SetName("But[REC-SETTINGS]");
    recordSettingsButton_->SetPreEventCallback(&OnControlTouch);
    SetXY(recordSettingsButton_,
          CenterXInParentUnits(clientLayer_, recordSettingsButton_, 7, 8) - 5, 153);
    // The touch area grows by 10 units to the left, towards the middle of the panel.
    recordSettingsButton_->eventBox[0] -= 10;
    recordSettingsButton_->AddFlags(gfx::DIRTY_EVENT_BOX);

    // 10. The offsets of the design.
    for (gfx::IGUIButton* b : {prevButton_, nextButton_}) b->SetY(b->position.y + 65);
    // The button was placed 5 units right of its column's centre at height 153. This takes the 5
    // back and moves it down to 153 + 41 = 194. A rebuilt loop button gets its offsets in
    // CreateLoopModeButton instead.
    if (loopButton_ != nullptr) {
        SetXY(loopButton_, loopButton_->position.x - 5, loopButton_->position.y + 41);
        KeepInsidePanel(loopButton_);
    }
    // Mirrors the loop button: the 5 units taken off above are added again, and the height becomes
    // 194.
    SetXY(recordSettingsButton_, recordSettingsButton_->position.x + 5,
          recordSettingsButton_->position.y + 41);
    KeepInsidePanel(recordSettingsButton_);
    return true;
}

void PlayCtrlWidget::KeepInsidePanel(gfx::IGUIButton* button) {
    // The outer columns of eight are narrower than the 64-unit faces: a
    // face centred in one, moved outwards by the design's offsets, would
    // reach past the screen's edge. It stops at the edge instead.
    if (button == nullptr || clientLayer_ == nullptr) return;
    // The largest x at which the button still fits. In a panel 480 units wide, a 64-unit button
    // has room 416, so x = 420 becomes 416 and x = -3 becomes 0.
    const float room = BoxWidth(clientLayer_) / ScaleX() - WidthInUnits(button);
    // A button wider than the panel gives a negative room. It is raised to 0 because std::clamp
    // needs a lower bound that is not above the upper one.
    button->SetX(std::clamp(button->position.x, 0.0f, std::max(room, 0.0f)));
}

bool PlayCtrlWidget::CreateSlider() {
    gfx::IGUIManager* gui = GuiManagerOf(device_);
    if (gui == nullptr) return false;
    slider_ = NewGuiItem<gfx::IGUISlider>(gui, gfx::CLSID_GUISlider);
    if (slider_ == nullptr) return false;
    slider_->SetName("Sld[PROGRESS]");
    SImageRequest thumb;
    thumb.file = "slider2_button_off.png";
    if (gfx::ITexture* face = LoadRequestedImage(device_, thumb, nullptr)) {
        // The thumb is invisible: the progress line shows the position.
        const float clear[4] = {1, 1, 1, 0};
        SetTint(face, clear);
        slider_->SetFace(0, face);
    }
    // The slider works on a fixed scale of 0 to 10000 rather than in track time, so the host's
    // progress callbacks have to read and set values on that scale.
    slider_->SetRange(0, 10000);
    // Dragging is handled by the host: the slider's value and state callbacks are the host's
    // functions, not methods of this widget.
    const SProgressCallbacks cb = WidgetHost().GetProgressCallbacks();
    slider_->SetValueCallback(cb.value);
    slider_->SetStateCallback(cb.state);
    slider_->SetStateBit(0, 0);
    AttachOwner(slider_, this);
    SetXY(slider_, 63, 55);
    clientLayer_->Add(slider_, 0);

    // The hook is made after the slider because its callback asks the slider whether it is
    // visible.
    sliderHook_ = NewGuiItem<gfx::IGUIEventHook>(gui, gfx::CLSID_GUIEventHook);
    if (sliderHook_ == nullptr) return false;
    sliderHook_->SetName("IEHook[PROGRESS]");
    // A tap on the track seeks there: the hook hands the touch to the
    // track's callback with the track, whose box the position is read in.
    sliderHook_->SetEventCallback([](void* event, gfx::IObject* hook) -> gfx::SEventAnswer {
        // The lambda captures nothing, as the hook takes a plain function, so it finds the widget
        // through the hook's owner. Without a track, or with the slider hidden, the answer {0, 0}
        // is given and no seek happens.
        PlayCtrlWidget* w = PlayCtrlOf(hook);
        if (w == nullptr || w->sliderTrack_ == nullptr || !w->slider_->IsVisible()) return {0, 0};
        if (auto* e = static_cast<gfx::SGUIEvent*>(event);
            e != nullptr && (e->flags & gfx::GUIEVENT_PRESS))
            w->Touched(e->time != 0 ? e->time : w->FrameTime());
        // Asked for again at each event rather than kept from the creation, so the host's present
        // callbacks are the ones used.
        const SProgressCallbacks callbacks = WidgetHost().GetProgressCallbacks();
        if (callbacks.trackTap == nullptr) return {0, 0};
        gfx::SEventAnswer a = callbacks.trackTap(event, w->sliderTrack_);
        // The track's callback answers for the track, but the event came in through the hook. With
        // code 1 the answer's value is therefore replaced by the hook's id.
        if (a.code == 1) a.value = hook->GetId();
        return a;
    });
    AttachOwner(sliderHook_, this);
    clientLayer_->Add(sliderHook_, 0);
    return true;
}

bool PlayCtrlWidget::CreateTimeLabels() {
    gfx::IGUIManager* gui = GuiManagerOf(device_);
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    // Both labels share this font, at size 18 when the large timer is chosen and 14 otherwise.
    gfx::IGUIFont* font = GetGuiFont(gui, GetFontName(facts.largeTimerLabel ? 18 : 14, true));
    float c[4];
    GetThemeColour(EThemeColour::CommonD, c);
    // Each row names the member that receives its label. A member is set once its label is
    // complete, so a failure at the second label leaves the first one in place and returns false.
    const struct {
        const char* name;
        float x;
        gfx::IGUITextLabel** out;
    } labels[2] = {{"Lbl[TIME-DONE]", 10, &timeDone_}, {"Lbl[TIME-LEFT]", 420, &timeLeft_}};
    for (const auto& l : labels) {
        auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
        if (label == nullptr) return false;
        label->SetName(l.name);
        label->SetFont(font);
        SetTint(label, c);
        AttachOwner(label, this);
        label->SetEventCallback(&OnTimeLabelTouch);
        // Placeholder of five characters, shown until a time is set.
        label->SetTextA("--:--", 5, 0);
        SetXY(label, l.x, 86);
        clientLayer_->Add(label, 0);
        *l.out = label;
    }
    return true;
}

bool PlayCtrlWidget::CreateMoreButton() {
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    SButtonParams more;
    more.device = device_;
    more.parent = clientLayer_;
    more.owner = this;
    more.icons[0].file = more.icons[1].file = more.icons[2].file = "button_flat_more.png";
    GetThemeColour(EThemeColour::ButtonFg, more.icons[0].tint, 0.5f);
    std::copy(more.icons[0].tint, more.icons[0].tint + 4, more.icons[1].tint);
    std::copy(more.icons[0].tint, more.icons[0].tint + 4, more.icons[2].tint);
    more.alternativeImages = true;
    more.click = &OnMoreButton;
    // The button starts in state 1 when the track has a format and in state 0 when it has none.
    more.initialState = facts.trackFmt != 0 ? 1 : 0;
    moreButton_ = CreateButton(more);
    if (moreButton_ == nullptr) return false;
    moreButton_->SetName("But[MORE]");
    moreButton_->SetPreEventCallback(&OnControlTouch);
    // Flush with the right edge: in a panel 480 wide, a 40-unit button goes to x = 440.
    SetXY(moreButton_, static_cast<float>(width_) - WidthInUnits(moreButton_),
          std::round(kMargin / ScaleY()));
    // The touch area grows to the left, upwards and downwards, but not to the right, where the
    // button already meets the panel's edge.
    moreButton_->eventBox[0] -= 10, moreButton_->eventBox[1] -= 10;
    moreButton_->eventBox[3] += 12;
    moreButton_->AddFlags(gfx::DIRTY_EVENT_BOX);
    return true;
}

// ---- Highlights ----

void PlayCtrlWidget::MoveHighlights(bool recordButton, uint32_t state) {
    // Each centre button uses two highlights: the pause picture, which both share, and its own
    // play or record picture. If the button or one of the two is missing, nothing is changed.
    gfx::IGUIButton* button = recordButton ? recPauseButton_ : playButton_;
    gfx::IRenderable* pause = highlights_[kPauseHighlight];
    gfx::IRenderable* other = highlights_[recordButton ? kRecordHighlight : kPlayHighlight];
    if (button == nullptr || pause == nullptr || other == nullptr) return;
    // The release hides both pictures, whichever was showing, so none stays behind when the value
    // changed during the press.
    if ((state & gfx::GUISTATE_PRESSED) == 0) {
        pause->SetVisible(0);
        other->SetVisible(0);
        return;
    }
    for (gfx::IRenderable* h : {pause, other}) SetXY(h, button->position.x, button->position.y);
    // Shows the icon the button had before the press: a pressed button that is off gets play or
    // record, one that is on gets pause.
    const bool offShows = (state & gfx::GUISTATE_OFF) != 0;
    other->SetVisible(offShows ? 1 : 0);
    pause->SetVisible(offShows ? 0 : 1);
}

void PlayCtrlWidget::OnPlayButtonState(uint32_t newState, uint32_t, uint32_t,
                                       gfx::IRenderable* item) {
    if (PlayCtrlWidget* w = PlayCtrlOf(item)) w->MoveHighlights(false, newState);
}

void PlayCtrlWidget::OnRecPauseButtonState(uint32_t newState, uint32_t, uint32_t,
                                           gfx::IRenderable* item) {
    if (PlayCtrlWidget* w = PlayCtrlOf(item)) w->MoveHighlights(true, newState);
}

// ---- Actions ----

void PlayCtrlWidget::OnPlayButtonClick(int32_t state, gfx::IRenderable* item) {
    IWidgetHost& host = WidgetHost();
    // The state is the value after the press: nonzero means play was asked for, 0 means pause.
    if (state != 0) {
        if (!host.GetPlayCtrlFacts().hasListOrTrack) {
            // Set back to off before the list is opened, so that a failed attempt leaves the play
            // icon and not the pause icon. On success the play command below still follows.
            SetButtonValue(item, 0);
            if (!host.OpenAllSongs()) {
                host.HapticFeedback();
                return;
            }
        }
        host.QueueCommand(kCommandPlay, 1, 0);
        return;
    }
    // A long press on pause stops without the fade-out.
    host.QueueCommand(kCommandPause, IsLongPress(item) ? 3 : 1, 0);
}

void PlayCtrlWidget::OnStopButtonClick(int32_t, gfx::IRenderable*) {
    // Stop is the pause command with argument 3, the same as a long press on pause.
    WidgetHost().QueueCommand(kCommandPause, 3, 0);
}

void PlayCtrlWidget::OnPrevButtonClick(int32_t, gfx::IRenderable* item) {
    if (!SkipOrStartSeek(item, kCommandPrevious, kCommandRewind)) return;
    // Remembers that a seek runs, so that the button's release ends it. A tap returns above and
    // leaves the flag unset.
    if (PlayCtrlWidget* w = PlayCtrlOf(item)) w->seeking_ = 1;
}

void PlayCtrlWidget::OnNextButtonClick(int32_t, gfx::IRenderable* item) {
    if (!SkipOrStartSeek(item, kCommandNext, kCommandFastForward)) return;
    if (PlayCtrlWidget* w = PlayCtrlOf(item)) w->seeking_ = 1;
}

void PlayCtrlWidget::OnSkipButtonState(uint32_t newState, uint32_t, uint32_t,
                                       gfx::IRenderable* item) {
    PlayCtrlWidget* w = PlayCtrlOf(item);
    // The release of a held previous or next ends its seek, once. (Both
    // directions end with the same command.)
    if (w == nullptr || !w->seeking_ || (newState & gfx::GUISTATE_PRESSED) != 0) return;
    // The argument 0 ends the seek that 1 started. Clearing the flag afterwards keeps later state
    // changes from queuing the command again.
    WidgetHost().QueueCommand(kCommandFastForward, 0, 0);
    w->seeking_ = 0;
}

void PlayCtrlWidget::OnRecPauseButtonClick(int32_t, gfx::IRenderable* item) {
    IWidgetHost& host = WidgetHost();
    const SPlayCtrlFacts facts = host.GetPlayCtrlFacts();
    // With a capture object the button switches between pausing and recording. The paused case is
    // tested first, so a paused recorder goes on recording even while capturing is still reported.
    if (facts.captureObject) {
        if (facts.recorderPaused)
            host.QueueCommand(kCommandRecord, 0, 0);
        else
            host.QueueCommand(facts.capturing ? kCommandPause : kCommandRecord, 0, 0);
        return;
    }
    const bool longPress = IsLongPress(item);
    // Preparing comes first and may refuse. After a long press it is called with true and no
    // record command follows, so recording does not start from here.
    if (host.PrepareRecording(longPress) && !longPress) host.QueueCommand(kCommandRecord, 0, 0);
}

void PlayCtrlWidget::OnRecPlayButtonClick(int32_t, gfx::IRenderable* item) {
    IWidgetHost& host = WidgetHost();
    const SPlayCtrlFacts facts = host.GetPlayCtrlFacts();
    // While capturing the button shows play: the recording must end before its playback is queued.
    // Otherwise it shows record, and a running playback is stopped before the recording is
    // prepared.
    if (facts.capturing) {
        host.EndRecording();
        host.QueueCommand(kCommandPlay, 0, 0);
    } else {
        if (facts.playing) host.StopPlaybackForRecording();
        const bool longPress = IsLongPress(item);
        if (host.PrepareRecording(longPress) && !longPress) host.QueueCommand(kCommandRecord, 0, 0);
    }
    host.HapticFeedback();
}

void PlayCtrlWidget::OnRecordSettingsButton(int32_t state, gfx::IRenderable* item) {
    // The press only opens the chooser: the button keeps its state.
    SetButtonValue(item, state != 0 ? 0 : 1);
    IWidgetHost& host = WidgetHost();
    host.OpenRecordingSetup();
    host.HapticFeedback();
}

void PlayCtrlWidget::OnLoopModeButtonClick(int32_t state, gfx::IRenderable* item) {
    IWidgetHost& host = WidgetHost();
    if (IsLongPress(item)) {
        host.OpenPlaybackModeSetup();
        // The press has already switched the button, but a long press just opens the setup.
        // Writing the opposite value puts the old one back.
        SetButtonValue(item, state != 0 ? 0 : 1);
    } else {
        // On a tap the button's new value goes along as the new loop state.
        host.QueueCommand(kCommandLoop, state, 0);
    }
    host.HapticFeedback();
}

void PlayCtrlWidget::OnListButtonClick(int32_t, gfx::IRenderable* item) {
    // The button has no on state to keep, so each press is reset at once, before the browser opens
    // or the category changes.
    SetButtonValue(item, 0);
    PlayCtrlWidget* w = PlayCtrlOf(item);
    IWidgetHost& host = WidgetHost();
    if (w == nullptr) return;
    if (host.GetPlayCtrlFacts().listBrowsable)
        host.ShowBrowserAtCurrent();
    else
        host.ToggleTrackCategory();
    host.HapticFeedback();
}

void PlayCtrlWidget::OnInfoTap(int32_t, gfx::IRenderable* item) {
    SetButtonValue(item, 0);
    IWidgetHost& host = WidgetHost();
    // A long press opens the song management and a tap the browser at the current song.
    if (IsLongPress(item))
        host.ShowSongManagement();
    else
        host.ShowBrowserAtCurrent();
    if (PlayCtrlWidget* w = PlayCtrlOf(item)) w->trackInfo_.Redraw();
}

// ---- The transport row ----

void PlayCtrlWidget::LayoutTransportRow() {
    // These three buttons make up the row and are needed together. The others are tested one by
    // one below.
    if (playButton_ == nullptr || stopButton_ == nullptr || recPlayButton_ == nullptr) return;
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    const bool capturing = facts.capturing;
    // A capture wins over a loaded track, so the row has three states: capturing, loaded, or
    // neither. The two flags are never both true.
    const bool loaded = !capturing && facts.trackLoaded;
    // The row sits 10 units lower with a format panel and 10 higher with feature25; with both it
    // is at 125 - 10 = 115, divided by the vertical scale.
    const float y =
        ((formatPanel_ != nullptr ? 125.0f : 115.0f) - (facts.feature25 ? 10 : 0)) / ScaleY();
    // Nine columns draw stop and record/play closer to the centre, leaving the outside to previous
    // and next. Column 2 of 9 is centred at 2.5 / 9, about 28 % of the width, against 17 % for
    // column 0 of 3. Play stays at 50 % in both.
    const int32_t count = loaded ? 9 : 3;
    const struct {
        gfx::IGUIButton* button;
        int32_t column;
    } row[3] = {{stopButton_, loaded ? 2 : 0},
                {playButton_, loaded ? 4 : 1},
                {recPlayButton_, loaded ? 6 : 2}};
    for (const auto& r : row)
        SetXY(r.button, CenterXInParentUnits(clientLayer_, r.button, r.column, count), y);
    // The highlights and record/pause copy the play button's position, so this must come after the
    // loop that moves it.
    for (gfx::IRenderable* h : highlights_)
        if (h != nullptr) SetXY(h, playButton_->position.x, playButton_->position.y);
    if (recPauseButton_ != nullptr)
        SetXY(recPauseButton_, playButton_->position.x, playButton_->position.y);
    if (prevButton_ != nullptr) prevButton_->SetVisible(loaded ? 1 : 0);
    if (nextButton_ != nullptr) nextButton_->SetVisible(loaded ? 1 : 0);
    // With neither a track nor a capture the centre button stands alone.
    stopButton_->SetVisible(loaded || capturing ? 1 : 0);
    recPlayButton_->SetVisible(loaded || capturing ? 1 : 0);
    if (loaded || capturing) {
        for (uint32_t i = 0; i < 3; ++i) {
            // A face that is not a group has no pair of images to switch and is skipped.
            auto* group = dynamic_cast<gfx::IRenderableGroup*>(recPlayButton_->GetFace(i));
            if (group == nullptr) continue;
            gfx::IRenderable* record = ChildAt(group, 0);
            gfx::IRenderable* play = ChildAt(group, 1);
            if (record != nullptr) record->SetVisible(loaded ? 1 : 0);
            if (play != nullptr) play->SetVisible(capturing ? 1 : 0);
        }
    }
}

void PlayCtrlWidget::UpdateRecordButtons() {
    if (recPauseButton_ == nullptr || playButton_ == nullptr) return;
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    // Value 1 shows the pause icon and needs a capture that runs. A paused recorder gives 0 and
    // with it the record icon, which matches what a press then does.
    recPauseButton_->SetValue(!facts.recorderPaused && facts.capturing ? 1 : 0, 0);
    // Exactly one of the two centre buttons is visible: record/pause during a capture or with no
    // track loaded, play when a track is loaded and nothing is captured.
    if (facts.capturing) {
        recPauseButton_->SetVisible(1);
        playButton_->SetVisible(0);
    } else {
        playButton_->SetVisible(facts.trackLoaded ? 1 : 0);
        recPauseButton_->SetVisible(facts.trackLoaded ? 0 : 1);
    }
}

// ---- The loop-mode button ----

void PlayCtrlWidget::CreateLoopModeButton(bool first) {
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    // The images depend on the loop mode alone, so a rebuild is needed just when the mode differs
    // from the one the button was built for.
    if (!first && facts.loopMode == loopModeBuiltFor_) return;
    if (!first) {
        LetItemGo(clientLayer_, loopButton_);
        loopButton_ = nullptr;
        // The format panel goes together with the old button and is made again below, once the new
        // button stands.
        DestroyFormatPanel();
    }
    const auto images = util::GetLoopModeImages(static_cast<uint32_t>(facts.loopMode));
    SButtonParams p;
    p.device = device_;
    p.parent = clientLayer_;
    p.owner = this;
    p.click = &OnLoopModeButtonClick;
    float tint[4];
    GetThemeColour(EThemeColour::ButtonFg, tint, 0.5f);
    for (int i = 0; i < 3; ++i) {
        p.icons[i].file = images.first;
        std::copy(tint, tint + 4, p.icons[i].tint);
        // A second picture makes each face a group with the frame as child 0 and the icon as child
        // 1. UpdateLoopModeButton relies on that order in mode 3.
        if (images.second != nullptr) {
            // The begin picture lies under the A-B icon, in the accent colour.
            p.frames[i].file = images.second;
            GetThemeColour(EThemeColour::CommonA, p.frames[i].tint, tint[3]);
        }
    }
    p.inputFlags = 2;
    p.longPressMs = kLongPressMs;
    loopButton_ = CreateButton(p);
    // Leaves before loopModeBuiltFor_ is set, so after a failed rebuild the next call for this
    // mode tries again.
    if (loopButton_ == nullptr) return;
    loopButton_->SetName("But[LOOP]");
    loopButton_->SetPreEventCallback(&OnControlTouch);
    SetXY(loopButton_, CenterXInParentUnits(clientLayer_, loopButton_, 0, 8) + 5, 153);
    loopButton_->eventBox[2] += 10;
    loopButton_->AddFlags(gfx::DIRTY_EVENT_BOX);
    loopButton_->SetVisible(facts.loopButton ? 1 : 0);
    // On the first build CreateButtons applies the offsets after this call. A rebuild has no such
    // caller, so they are applied here, with the 10 units feature25 moves the row up.
    if (!first) {
        SetXY(loopButton_, loopButton_->position.x - 5, (loopButton_->position.y + 41) / ScaleY());
        KeepInsidePanel(loopButton_);
        if (facts.feature25) loopButton_->SetY(loopButton_->position.y - 10);
        // The panel is made again if the track has a format, and filled only when its creation
        // worked.
        if (facts.trackFmt != 0 && CreateFormatPanel()) FillFormatPanel();
    }
    UpdateLoopModeButton();
    loopModeBuiltFor_ = facts.loopMode;
}

void PlayCtrlWidget::UpdateLoopModeButton() {
    if (loopButton_ == nullptr) return;
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    // Mode 3 is the A-B mode, where the button follows the A-B stage. In the other modes it just
    // shows whether looping is on.
    if (facts.loopMode != 3) {
        loopButton_->SetValue(facts.loopOn ? 1 : 0, 0);
        return;
    }
    loopButton_->SetValue(facts.abStage != 0 ? 1 : 0, 0);
    // Each face is a group: the begin picture (frame) and the A-B icon.
    const bool onlyA = facts.abStage == 1;
    for (uint32_t i = 0; i < 3; ++i) {
        auto* group = dynamic_cast<gfx::IRenderableGroup*>(loopButton_->GetFace(i));
        if (group == nullptr) continue;
        gfx::IRenderable* begin = ChildAt(group, 0);
        gfx::IRenderable* icon = ChildAt(group, 1);
        if (begin != nullptr) begin->SetVisible(onlyA ? 1 : 0);
        if (icon != nullptr) icon->SetVisible(onlyA ? 0 : 1);
    }
}

// ---- The list button ----

void PlayCtrlWidget::ShowListButton(int32_t listKind) {
    if (clientLayer_ == nullptr) return;
    const SPlayCtrlFacts facts = WidgetHost().GetPlayCtrlFacts();
    const int32_t index = ListIconOf(listKind, facts.radioStream);
    // Each icon index keeps its own button once it is built. Changing the kind hides the old
    // button, and coming back to it shows it again without loading.
    if (listIconIndex_ != index && listButtons_[listIconIndex_] != nullptr)
        listButtons_[listIconIndex_]->SetVisible(0);
    // This button's faces were replaced by a song picture that is no longer wanted. It is dropped
    // here so that the code below builds it anew with the list's icon.
    if (!facts.albumArtIcon && listButtons_[index] != nullptr && listCustomImage_[index]) {
        LetItemGo(clientLayer_, listButtons_[index]);
        listButtons_[index] = nullptr;
        listCustomImage_[index] = 0;
    }
    if (listButtons_[index] != nullptr) {
        listButtons_[index]->SetVisible(1);
    } else {
        SButtonParams p;
        p.device = device_;
        p.parent = clientLayer_;
        p.owner = this;
        p.click = &OnListButtonClick;
        const util::SIconDesc icon = util::GetBrowseCategoryIcon(static_cast<uint32_t>(index));
        float c[4];
        GetThemeColour(EThemeColour::CommonS, c, 0.8f);
        for (int i = 0; i < 3; ++i) {
            p.icons[i].file = icon.file;
            p.icons[i].size[0] = p.icons[i].size[1] = 50;
            std::copy(c, c + 4, p.icons[i].tint);
        }
        // The pressed face is drawn fully opaque, against an alpha of 0.8 for the other two, which
        // use the same picture.
        p.icons[2].tint[3] = 1;
        p.inputFlags = 2;
        p.longPressMs = kLongPressMs;
        gfx::IGUIButton* button = CreateButton(p);
        if (button != nullptr) {
            button->SetName("But[LIST]");
            button->SetPreEventCallback(&OnControlTouch);
            SetXY(button, kMargin, std::round(kMargin / ScaleY()));
            button->eventBox[0] -= 15, button->eventBox[1] -= 10;
            button->eventBox[2] += 12, button->eventBox[3] += 12;
            button->AddFlags(gfx::DIRTY_EVENT_BOX);
        }
        // A failed creation stores null, so the next call for this icon tries again.
        listButtons_[index] = button;
    }
    // Must be set before the picture is put on, because SetListButtonImage works on the button at
    // listIconIndex_.
    listIconIndex_ = index;
    // The song's picture on the button where the big one does not show: a
    // rebuilt or replaced button showed the list's icon again.
    if (facts.albumArtIcon && facts.artOnListButton && !listCustomImage_[index])
        SetListButtonImage(WidgetHost().GetAlbumArtIcon());
}

void PlayCtrlWidget::SetListButtonImage(gfx::ITexture* texture) {
    // A texture puts the song's picture on the current list button, and null takes it off again.
    gfx::IGUIButton* button = listButtons_[listIconIndex_];
    if (texture != nullptr) {
        if (button == nullptr) return;
        // The off face is the texture itself; the on and pressed faces are
        // items of their own drawing the same image.
        texture->AddRef();
        // The button gets a reference of its own, taken just before, so the caller keeps the one
        // it holds. The clones below are new items and are handed over as they are.
        button->SetFace(0, texture);
        for (uint32_t i = 1; i < 3; ++i)
            if (gfx::ITexture* copy = texture->Clone()) button->SetFace(i, copy);
        // Tells ShowListButton that this button no longer carries the list's icon and must be
        // rebuilt to show it.
        listCustomImage_[listIconIndex_] = 1;
        return;
    }
    // Nothing to take off. This also ends the mutual calls with ShowListButton: if the host has no
    // picture to give, the flag is already 0 when the call comes back here.
    if (!listCustomImage_[listIconIndex_]) return;
    LetItemGo(clientLayer_, button);
    // Both entries must be cleared before the call below, which would otherwise find the removed
    // button and show it instead of building a new one.
    listButtons_[listIconIndex_] = nullptr;
    listCustomImage_[listIconIndex_] = 0;
    ShowListButton(WidgetHost().GetPlayCtrlFacts().listKind);
}

}  // namespace ovix::mp::ui
