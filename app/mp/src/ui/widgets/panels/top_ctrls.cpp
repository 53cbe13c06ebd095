/*
 * Runs the button strip at the top of the main screen: it builds the window with its fixed
 * buttons, item row and handle, and slides it in and out. What it shows comes from the facts of a
 * replaceable host, asked for afresh whenever something is built or updated. Bus events and window
 * messages switch the items, while touches and messages change the state in strip_ and then
 * request frames. OnFrameTick turns that state into positions and gives the frames up once nothing
 * moves. Code that starts a movement must therefore request frames, or the strip may stay where it
 * is.
 */
#include "ui/widgets/panels/top_ctrls.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"
#include "util/tables/library_tables.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

// Named, not anonymous: the unity build joins the area's files.
namespace top_ctrls {

ITopCtrlHost g_defaultStripHost;
// Not owned and never null: setting a null host brings the default one back. A host that was set
// must outlive its use here.
ITopCtrlHost* g_stripHost = &g_defaultStripHost;

// The window stands this far above the layout's top edge before it first
// slides in.
constexpr float kStartAbove = 25;
// The screen has no border to keep clear of on this host.
constexpr float kInset = 0;
constexpr int32_t kPanelPixels = 74;
// The handle's column of seven and its drop below the strip.
constexpr int32_t kHandleColumn = 3, kHandleColumns = 7;
constexpr float kHandleY = -31;

// Finds the strip from a touched item through the owner attached to it. The touch callbacks below
// check the result for null before using it.
constexpr auto TopCtrlOf = &IDialogWindow::FromObjectAs<TopCtrlWidget>;

// A bus event without an argument counts as value 0, which the timer messages read as "off".
int64_t StripArgValue(const void* arg) {
    return arg != nullptr ? static_cast<const SBusArg*>(arg)->value : 0;
}

// Kinds whose button has a long press of its own (the timers, the output).
bool HasLongPress(uint32_t kind) { return kind == 1 || kind == 2 || kind == 5; }
// Kinds with a value label under the button (the timers).
bool HasValueLabel(uint32_t kind) { return kind == 1 || kind == 2; }
// The shortcut kinds draw the list icons, one unit larger.
bool IsCategoryKind(uint32_t kind) { return kind >= 15 && kind <= 28; }

// The icon of an item kind; null outside the vocabulary.
const char* ItemIcon(uint32_t kind) {
    // Indexed by kind - 1, so kind 5 gives "icon_output_to.png".
    static constexpr const char* kIcons[] = {
        "icon_timer.png",     "icon_timer_wake.png", "icon_rg.png",        "icon_lyrics.png",
        "icon_output_to.png", "icon_addqueue.png",   "icon_addplist.png",  "icon_cancel.png",
        "icon_search.png",    "icon_tempo.png",      "icon_eq_preset.png", "icon_filter.png",
        "icon_dsp_hw.png",    "icon_power.png"};
    // The list icons of kinds 15 to 28.
    static constexpr int32_t kListIcon[] = {0, 1, 2, 3, 4, 8, 8, 9, 10, 7, 5, 6, 12, 11};
    // Kind 0 and kinds from 29 up fall through to null, and BuildItemRow leaves those out. Kind 24
    // takes entry 24 - 15 = 9 of the list table, which is category 7; kinds 20 and 21 share
    // category 8.
    if (kind >= 1 && kind <= 14) return kIcons[kind - 1];
    if (IsCategoryKind(kind))
        return util::GetBrowseCategoryIcon(static_cast<uint32_t>(kListIcon[kind - 15])).file;
    return nullptr;
}

// The values are added to the present box, so negative minimums and positive maximums make it
// larger, and a second call would add to the first. The dirty flag marks the box as changed.
void EnlargeHitBox(gfx::IGUIButton* button, float minX, float minY, float maxX, float maxY) {
    button->eventBox[0] += minX, button->eventBox[1] += minY;
    button->eventBox[2] += maxX, button->eventBox[3] += maxY;
    button->AddFlags(gfx::DIRTY_EVENT_BOX);
}

}  // namespace top_ctrls

using namespace top_ctrls;

ITopCtrlHost& TopCtrlHost() { return *g_stripHost; }

void SetTopCtrlHost(ITopCtrlHost* host) {
    g_stripHost = host != nullptr ? host : &g_defaultStripHost;
}

TopCtrlWidget::TopCtrlWidget(int32_t flag) : flag_(flag) {
    const SDialogLayout l = CurrentDialogLayout();
    flags_ |= kOwnGeometry;
    wide_ = l.wide;
    // Only the wide and compact layouts let the strip slide away; the handle, the swipes and the
    // close message all go by this.
    strip_.mayHide = l.wide || l.compact;
    // The strip is 74 pixels high on every screen, so its height in units depends on the scale: at
    // a scale of 1.5 it is 74 / 1.5, rounded to 49.
    panelHeight_ = static_cast<int32_t>(std::lround(kPanelPixels / ScaleY()));
    rest_[0] = 0;
    rest_[1] = static_cast<float>(l.height);
    parent_ = WidgetHost().GetMainScreenLayer("Lyr[TOP-HOOK]");
}

// Frames and subscriptions go first, so that no tick or bus event reaches a widget that is half
// gone. The host's pointer is cleared only if it is still this strip, and before the host is told
// of the change.
TopCtrlWidget::~TopCtrlWidget() {
    DropFrames();
    if (subscribed_) WidgetHost().UnsubscribeAll(this);
    ITopCtrlHost& host = TopCtrlHost();
    if (host.GetTopControls() == this) host.SetTopControls(nullptr);
    host.OnTopControlsChanged(true);
    items_.clear();
}

void TopCtrlWidget::RequestFrames() { KeepFrameInterval(frameRequest_, true, kFrameIntervalMs); }

void TopCtrlWidget::DropFrames() { DropFrameInterval(frameRequest_); }

// The one place that decides whether the present page wants the strip open; the start, the page
// turns and the handle all ask here.
bool TopCtrlWidget::ShouldBeOpen() {
    const STopCtrlFacts facts = TopCtrlHost().GetTopCtrlFacts();
    return TopStripShouldBeOpen(facts.page, overlaps_, facts.spectrumOpen);
}

void TopCtrlWidget::StayOpen() {
    if (strip_.ApplyStayOpen(ShouldBeOpen(), FrameTime())) RequestFrames();
}

// Finds out whether the strip would lie over the equaliser. In a layout that isn't wide, or
// without an equaliser layer, the earlier answer stands.
void TopCtrlWidget::ComputeOverlaps() {
    if (!wide_) return;
    gfx::IRenderableGroup* eq = TopCtrlHost().GetEqualiserLayer();
    if (eq == nullptr) return;
    // Brings the bounding box and the absolute position up to date before they are read.
    eq->UpdateTransform();
    const SDialogLayout l = CurrentDialogLayout();
    // The pixels left between the equaliser's top, plus a gap of 10, and the screen's top. At
    // scale 1 with a height of 480, a layer at y 100 with a box from 0 to 300 leaves 480 - 410 =
    // 70, which is less than the strip's 74, so they overlap; at y 90 the 80 left are enough.
    const float room = ScaleY() * static_cast<float>(l.height) + eq->boundingBox[1] -
                       (eq->GetAbsolutePosition()->y + eq->boundingBox[3] + 10);
    // The room is in pixels: so is the strip's height it is held against.
    overlaps_ = room <= static_cast<float>(panelHeight_) * ScaleY();
}

bool TopCtrlWidget::Create(gfx::IDevice* device) {
    device_ = device;
    ComputeOverlaps();
    const SDialogLayout l = CurrentDialogLayout();
    const STopCtrlFacts facts = TopCtrlHost().GetTopCtrlFacts();
    const int32_t size[2] = {l.width, panelHeight_};
    // Nothing has been registered or subscribed yet, so a failure here needs no undoing.
    if (!CreateGUIWindow(device_, kWindowId, size, &OnWindowTouch, parent_)) return false;
    gfx::IRenderableGroup* root = window_->GetRoot();
    const float w = static_cast<float>(l.width), h = static_cast<float>(panelHeight_);

    // The background with the page backdrop behind it; the picture may be
    // missing, the strip works without it.
    ovix::auto_deref_ptr<gfx::IGUIEventHook> hook;
    const float pixels[2] = {std::round(ScaleX() * (w + 2 * kInset)),
                             std::round(ScaleY() * (h + 2 * kInset))};
    float windowBg[4];
    GetThemeColour(EThemeColour::WindowBg, windowBg);
    windowBg[3] = 0.9f;
    if (gfx::IRectangle* backdrop = Rect(pixels[0], pixels[1], windowBg)) {
        backdrop->SetName("Rec[BACK]");
        // Stays hidden until ShowPageButtons finds the second page showing.
        backdrop->SetVisible(0);
        SetXY(backdrop, -kInset, -kInset);
        root->Add(backdrop, 0);
        pageBackdrop_ = backdrop;
    }
    if (gfx::ITexture* back = util::CreateImagePanel(device_, "back_topctrl.png", pixels, 2)) {
        back->SetName("Img[BACK]");
        float c[4];
        UnpackColour(facts.panelColour, facts.panelOpacity, c);
        SetTint(back, c);
        SetXY(back, -kInset, -kInset);
        root->Add(back, 0);
        backdrop_ = back;
        AttachOwner(back, this);
        // The picture and the hook share one callback, so a press between the buttons renews the
        // strip's time stamp.
        back->SetEventCallback(&OnBackgroundPress);
        gfx::IGUIManager* gui = GuiManagerOf(device_);
        // Made before the client layer exists, so the smart pointer holds it until then and
        // releases it if that layer can't be made.
        hook.reset(NewGuiItem<gfx::IGUIEventHook>(gui, gfx::CLSID_GUIEventHook));
        if (hook) {
            hook->SetName("IEHook[WINDOW]");
            hook->SetBoxes(0, 0, w, h);
            AttachOwner(hook.get(), this);
            hook->SetEventCallback(&OnBackgroundPress);
        }
        root->SetBoxes(0, 0, ScaleX() * w, ScaleY() * h);
    }

    const float rect[4] = {0, 0, w, h};
    if (!CreateClientLayer(rect)) return false;
    // The layer takes over the reference, hence the detach.
    if (hook) clientLayer_->Add(hook.detach(), 0);
    // The item row needs columns_, which BuildFixedButtons sets, so it is built only after that
    // succeeded. A failure doesn't stop Create: the strip opens with the buttons it has, which is
    // why later code checks the button pointers for null.
    if (BuildFixedButtons()) BuildItemRow();
    ShowPageButtons();

    const gfx::vec3 at = {rest_[0], rest_[1] + kStartAbove, 0};
    root->SetPosition(&at);

    TopCtrlHost().SetTopControls(this);
    IWidgetHost& host = WidgetHost();
    // The timer events are subscribed to only where their option is on; the destructor drops them
    // all together.
    if (facts.wakeOption) host.Subscribe(this, "DEVENT_TYPE__TIMER_WAKE", &OnWakeEvent);
    if (facts.sleepOption) {
        host.Subscribe(this, "DEVENT_TYPE__TIMER_SLEEP", &OnSleepEvent);
        host.Subscribe(this, "DEVENT_TYPE__TIMER_SLEEP_VALUE", &OnSleepValueEvent);
    }
    host.Subscribe(this, "DEVENT_TYPE__UPNP_DEVICE", &OnNetworkDeviceEvent);
    subscribed_ = true;

    // The handle starts folded where the strip is to stay open (on the
    // first page, and wherever the strip cannot slide away or covers no
    // equaliser): a handle that only shrinks away would first lie over
    // what is below the strip, the equaliser's sliders in landscape.
    const bool handleGrows = strip_.mayHide && !ShouldBeOpen();
    if ((facts.page == 0 || !handleGrows) && handleButton_ != nullptr) {
        const gfx::vec3 collapsed = {1, 0, 1};
        handleButton_->SetScale(&collapsed);
        handleButton_->SetVisible(0);
        // Must agree with the scale just given to the button, as the ticks write handleScale back
        // to it.
        strip_.handleScale = 0;
    }
    TopCtrlHost().OnTopControlsChanged(false);
    // The time stamp starts now, before the first tick hands the time to Step.
    strip_.stamp = FrameTime();
    StayOpen();
    RequestFrames();
    return true;
}

gfx::IGUIButton* TopCtrlWidget::MakeFlatButton(const char* image, gfx::GUIValueCallback click,
                                               int32_t column, float dx) {
    SButtonParams p;
    p.device = device_;
    p.parent = clientLayer_;
    p.owner = this;
    // The three faces share one picture, so a flat button looks the same in each state.
    p.icons[0].file = p.icons[1].file = p.icons[2].file = image;
    p.click = click;
    gfx::IGUIButton* button = CreateButton(p);
    if (button == nullptr) return nullptr;
    // 15 pixels above the strip's bottom edge where the face fits so; a
    // face taller than the room above that (the 64-unit faces in the
    // 74-pixel strip) stands on a lower line, its top on the strip's top
    // edge, so that it shows whole inside the strip and the screen.
    const float y = std::max(
        0.0f, std::min(15 / ScaleY(), static_cast<float>(panelHeight_) - HeightInUnits(button)));
    SetXY(button, CenterXInParentUnits(clientLayer_, button, column, columns_) + dx, y);
    EnlargeHitBox(button, -10, -10, 10, 15);
    return button;
}

// Makes the fixed buttons, both the first time and for a rebuild. The first column goes to the
// controls button and the last two to settings and library, so columns_ - 3 are left for the
// items.
bool TopCtrlWidget::BuildFixedButtons() {
    const STopCtrlFacts facts = TopCtrlHost().GetTopCtrlFacts();
    const SDialogLayout l = CurrentDialogLayout();
    columns_ = TopCtrlColumns(static_cast<int32_t>(facts.items.size()), l.width, ScaleX());
    // The old buttons are let go and their pointers cleared before anything new is made, so that a
    // failure half way leaves null and not a pointer to a removed button.
    for (gfx::IGUIButton** slot : {&controlsButton_, &controlsNowButton_, &settingsButton_,
                                   &libraryButton_, &libraryNowButton_, &handleButton_}) {
        if (*slot != nullptr) LetItemGo(clientLayer_, *slot);
        *slot = nullptr;
    }
    controlsButton_ = MakeFlatButton("button_flat_ctrl.png", &OnPage1Button, 0, 1);
    if (controlsButton_ == nullptr) return false;
    // Lies in the same column as the button before it; ShowPageButtons shows one of the two at a
    // time. The library pair works the same way.
    controlsNowButton_ = MakeFlatButton("button_flat_rnow.png", &OnPage1Button, 0, 1);
    if (controlsNowButton_ == nullptr) return false;
    settingsButton_ =
        MakeFlatButton("button_flat_settings.png", &OnSettingsButton, columns_ - 2, 2);
    if (settingsButton_ == nullptr) return false;
    libraryButton_ = MakeFlatButton("button_flat_db.png", &OnPage2Button, columns_ - 1, 4);
    if (libraryButton_ == nullptr) return false;
    libraryNowButton_ = MakeFlatButton("button_flat_rnow.png", &OnPage2Button, columns_ - 1, 4);
    if (libraryNowButton_ == nullptr) return false;
    controlsButton_->SetName("But[TOP-CTRL]");
    controlsNowButton_->SetName("But[TOP-CTRL-RNOW]");
    settingsButton_->SetName("But[TOP-SETTINGS]");
    libraryButton_->SetName("But[TOP-DB]");
    libraryNowButton_->SetName("But[TOP-DB-RNOW]");

    SButtonParams p;
    p.device = device_;
    p.parent = clientLayer_;
    p.owner = this;
    p.icons[0].file = p.icons[1].file = p.icons[2].file = "button_flat_toolbar.png";
    p.click = &OnHandleButton;
    handleButton_ = CreateButton(p);
    if (handleButton_ == nullptr) return false;
    handleButton_->SetName("But[TOP-HANDLE]");
    SetXY(handleButton_,
          CenterXInParentUnits(clientLayer_, handleButton_, kHandleColumn, kHandleColumns),
          kHandleY);
    // The signs differ from the other buttons: the touch area grows by 10 at either side but loses
    // 10 at the top and at the bottom.
    EnlargeHitBox(handleButton_, -10, 10, 10, -10);
    return true;
}

void TopCtrlWidget::ReleaseItems() {
    for (SItem& item : items_) {
        LetItemGo(clientLayer_, item.button);
        LetItemGo(clientLayer_, item.label);
    }
    // Pointers that FindItem gave out earlier are invalid from here on.
    items_.clear();
}

void TopCtrlWidget::BuildItemRow() {
    ReleaseItems();
    const STopCtrlFacts facts = TopCtrlHost().GetTopCtrlFacts();
    // With 7 columns there is room for 4 items, in columns 1 to 4, between the controls button in
    // 0 and settings and library in 5 and 6.
    const int32_t room = std::max(columns_ - 3, 0);
    float led[4];
    GetThemeColour(EThemeColour::ButtonLed, led, 1.0f);
    for (const uint32_t kind : facts.items) {
        // Counts the items made, not the kinds read, so an unknown kind or a failed button takes
        // no place from the kinds after it.
        if (static_cast<int32_t>(items_.size()) >= room) break;
        const char* icon = ItemIcon(kind);
        if (icon == nullptr) continue;
        float colour[5];
        GetTopCtrlItemColour(kind, colour);
        SButtonParams p;
        p.device = device_;
        p.parent = clientLayer_;
        p.owner = this;
        p.icons[0].file = p.icons[1].file = p.icons[2].file = icon;
        const float side = IsCategoryKind(kind) ? 33.0f : 32.0f;
        for (int32_t i = 0; i < 3; ++i) {
            // The first three values are the colour and the fifth is the strength; the fourth
            // isn't used here.
            std::copy(colour, colour + 3, p.icons[i].tint);
            p.icons[i].tint[3] = colour[4];
            p.icons[i].size[0] = p.icons[i].size[1] = side;
        }
        // The pressed face shows at full strength.
        p.icons[2].tint[3] = 1.0f;
        p.click = &OnItemButton;
        // Set for every item, though OnItemButton reports a long press only for the kinds that
        // have one.
        p.longPressMs = TopCtrlWidget::kLongPressMs;
        gfx::IGUIButton* button = CreateButton(p);
        if (button == nullptr) continue;
        char name[128];
        FormatName128(name, "But[TOP-ITEM-%u]", kind);
        button->SetName(name);
        // Taken before the item is stored: the first gets column 1, and a skipped kind leaves no
        // gap.
        const auto column = static_cast<int32_t>(items_.size()) + 1;
        SetXY(button, CenterXInParentUnits(clientLayer_, button, column, columns_) + 2,
              23 / ScaleY());
        EnlargeHitBox(button, -15, -16, 15, 20);
        SItem item;
        item.kind = kind;
        item.button = button;
        if (HasValueLabel(kind)) {
            gfx::IGUIManager* gui = GuiManagerOf(device_);
            auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
            if (label == nullptr) {
                // The button is already in the layer but not in items_, so it has to be taken out
                // again, or it would stay on the strip without doing anything when pressed.
                util::RemoveShared(clientLayer_, button);
                continue;
            }
            label->SetFont(GetGuiFont(gui, "FreeSansBold10"));
            SetTint(label, led);
            // Shows only while its item is on; SetItemState switches the two together.
            label->SetVisible(0);
            clientLayer_->Add(label, 0);
            item.label = label;
        }
        items_.push_back(item);
    }
    // The new buttons know nothing of the timers or the output yet, so their state is read from
    // the facts at once.
    FillItems();
}

TopCtrlWidget::SItem* TopCtrlWidget::FindItem(uint32_t kind) {
    // Gives the first item of the kind, so if the host lists a kind twice, only the first follows
    // the updates. The pointer holds until the row is built again.
    for (SItem& item : items_)
        if (item.kind == kind) return &item;
    return nullptr;
}

void TopCtrlWidget::SetItemState(SItem& item, bool on) {
    if (item.button != nullptr) item.button->SetValue(on ? 1 : 0, 0);
    if (item.label != nullptr) item.label->SetVisible(on ? 1 : 0);
}

// Sets the text and centres it under the button. It is called again for each new text, because the
// width changes with it.
void TopCtrlWidget::PlaceValueLabel(SItem& item, const std::string& text) {
    if (item.label == nullptr || item.button == nullptr) return;
    item.label->SetTextA(text.c_str(), static_cast<uint32_t>(text.size()), 0);
    // Without this the box read below would still be that of the old text.
    item.label->UpdateTransform();
    const float* box = item.label->boundingBox;
    // Kept on whole units: a button 32 wide at x 100.6 with a text box from 0 to 20 gives 12 / 2 +
    // 100 = 106.
    const float x = std::trunc((box[0] + WidthInUnits(item.button) - box[2]) * 0.5f +
                               std::trunc(item.button->position.x));
    const float y = std::trunc(item.button->position.y) - std::round(15 / ScaleY());
    SetXY(item.label, x, y);
}

void TopCtrlWidget::FillItems() {
    const STopCtrlFacts facts = TopCtrlHost().GetTopCtrlFacts();
    if (SItem* wake = FindItem(2)) {
        SetItemState(*wake, facts.wakeAlarmSet);
        PlaceValueLabel(
            *wake, TopCtrlAlarmText(facts.wakeAlarmSet, facts.wakeAlarmSeconds, facts.clock24h));
    }
    if (SItem* sleep = FindItem(1)) {
        SetItemState(*sleep, facts.sleepTimerOn);
        PlaceValueLabel(*sleep, TopCtrlMinutesText(facts.sleepTimerOn, facts.sleepMinutesLeft));
    }
    // The output item has no value label, so only its button is switched.
    if (SItem* output = FindItem(5)) SetItemState(*output, facts.networkOutput);
}

// Of each pair, the button that leads to a page shows while another page is up, and its twin while
// that page itself is up.
void TopCtrlWidget::ShowPageButtons() {
    const int32_t page = TopCtrlHost().GetTopCtrlFacts().page;
    if (controlsButton_ != nullptr) controlsButton_->SetVisible(page != 1 ? 1 : 0);
    if (controlsNowButton_ != nullptr) controlsNowButton_->SetVisible(page == 1 ? 1 : 0);
    if (libraryButton_ != nullptr) libraryButton_->SetVisible(page != 2 ? 1 : 0);
    if (libraryNowButton_ != nullptr) libraryNowButton_->SetVisible(page == 2 ? 1 : 0);
    if (pageBackdrop_ != nullptr) pageBackdrop_->SetVisible(page == 2 ? 1 : 0);
}

// ---- Events ----

void TopCtrlWidget::OnWakeEvent(void* listener, const void* arg) {
    // The bus hands back the pointer given to Subscribe, which was a TopCtrlWidget, so the cast
    // must name that same class.
    auto* w = static_cast<TopCtrlWidget*>(listener);
    if (w->window_ == nullptr) return;
    // Posted to the window and applied in OnWindowEvent, not here. The value passes through an
    // unsigned field and is cast back there, so -1 arrives as -1.
    const gfx::SGUIWindowParams p = {kEventWakeAlarm, static_cast<uint64_t>(StripArgValue(arg)), 0};
    w->window_->PostEvent(2, &p);
}

void TopCtrlWidget::OnSleepEvent(void* listener, const void* arg) {
    auto* w = static_cast<TopCtrlWidget*>(listener);
    if (w->window_ == nullptr) return;
    const gfx::SGUIWindowParams p = {kEventSleepTimer, static_cast<uint64_t>(StripArgValue(arg)),
                                     0};
    w->window_->PostEvent(2, &p);
}

void TopCtrlWidget::OnSleepValueEvent(void* listener, const void*) {
    auto* w = static_cast<TopCtrlWidget*>(listener);
    // Changes only the minutes under the button; whether the item is on comes with the sleep
    // timer's own event.
    const STopCtrlFacts facts = TopCtrlHost().GetTopCtrlFacts();
    if (SItem* sleep = w->FindItem(1))
        w->PlaceValueLabel(*sleep, TopCtrlMinutesText(facts.sleepTimerOn, facts.sleepMinutesLeft));
}

void TopCtrlWidget::OnNetworkDeviceEvent(void* listener, const void*) {
    auto* w = static_cast<TopCtrlWidget*>(listener);
    if (SItem* output = w->FindItem(5))
        w->SetItemState(*output, TopCtrlHost().GetTopCtrlFacts().networkOutput);
}

uint32_t TopCtrlWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event == nullptr) return 1;
    // Messages are handled here and then still go on to the base class, as all other events do.
    if (event->type == kWindowMessage) {
        const auto code = static_cast<uint32_t>(event->params[0]);
        const auto value = static_cast<int64_t>(event->params[1]);
        const STopCtrlFacts facts = TopCtrlHost().GetTopCtrlFacts();
        switch (code) {
            case kEventOpenClose:
                // The portrait strip never slides away, whoever asks.
                if (value == 0)
                    strip_.Open(FrameTime());
                else if (strip_.mayHide)
                    strip_.Close();
                RequestFrames();
                break;
            case kEventSleepTimer:
            case kEventWakeAlarm:
                if (SItem* item = FindItem(code == kEventSleepTimer ? 1 : 2)) {
                    // A value of -1 flips the button, 0 switches the item off and anything else
                    // switches it on.
                    if (value == -1)
                        item->button->Toggle();
                    else
                        SetItemState(*item, value != 0);
                    // The alarm text is renewed along with the state, while the sleep minutes have
                    // an event of their own.
                    if (code == kEventWakeAlarm)
                        PlaceValueLabel(*item,
                                        TopCtrlAlarmText(facts.wakeAlarmSet, facts.wakeAlarmSeconds,
                                                         facts.clock24h));
                }
                break;
            case kEventPageButtons:
                ShowPageButtons();
                // The new page may want the strip open where the old one didn't, so the rule is
                // applied again after each page change.
                StayOpen();
                break;
            case kEventRebuild:
                // The same order as in Create, since the number of items decides the columns of
                // the fixed buttons too. The new buttons then need their visibility set again.
                if (BuildFixedButtons()) BuildItemRow();
                ShowPageButtons();
                break;
            case kEventItemOn:
            case kEventItemOff:
                if (SItem* item = FindItem(static_cast<uint32_t>(value)))
                    SetItemState(*item, code == kEventItemOn);
                break;
            case kEventSpinSettings:
                WidgetHost().StartSpinAnimation(settingsButton_);
                break;
            default:
                break;
        }
    }
    return IDialogWindow::OnWindowEvent(event);
}

void TopCtrlWidget::OnFrameTick(uint64_t time, uint32_t dt) {
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (root == nullptr) return;
    const SDialogLayout l = CurrentDialogLayout();
    float y = root->position.y;
    const float x = root->position.x;
    const STopStrip::EStep step =
        strip_.Step(y, dt, static_cast<float>(l.height), static_cast<float>(panelHeight_), time);
    if (step != STopStrip::EStep::kIdle) {
        const gfx::vec3 at = {x, y, 0};
        root->SetPosition(&at);
    }
    // A close asked for while it slid in goes on at once.
    bool sliding =
        step == STopStrip::EStep::kMoving || (step == STopStrip::EStep::kOpened && strip_.closing);
    switch (step) {
        case STopStrip::EStep::kHidden:
            TopCtrlHost().OnTopControlsHidden();
            break;
        case STopStrip::EStep::kClosedForGood:
            // The strip is finished, so the tick ends here, without moving the handle or asking
            // for more frames.
            DropFrames();
            Close(true);
            root->SetVisible(0);
            return;
        default:
            break;
    }
    if (handleButton_ != nullptr) {
        // The handle brings back a strip that is away or on its way: one
        // opened again by the page's own rule (a page turn in the compact
        // landscape layout opens it) folds its handle, which would hang
        // over what is below the strip, the equaliser's sliders there.
        const bool stays = !strip_.hidden && !strip_.closing && !strip_.closeRequested;
        const bool open = stays || ShouldBeOpen();
        // Moves handleScale on by one step and says whether the handle is to be seen; the scale
        // and visibility below only carry that over to the button.
        const bool shown = strip_.StepHandle(open);
        const gfx::vec3 scale = {1, strip_.handleScale, 1};
        handleButton_->SetScale(&scale);
        handleButton_->SetVisible(shown ? 1 : 0);
        // The handle grows or shrinks a step a tick: the slide's end must
        // not leave it half way, so the fast ticks go on until it is still.
        sliding = sliding || strip_.HandleMoving(open);
    }
    if (sliding)
        RequestFrames();
    else
        DropFrames();
}

// Only asks for the close or takes the request back. The window itself is closed from OnFrameTick,
// once Step reports that the strip is closed for good.
bool TopCtrlWidget::OnBack(bool hide) {
    if (hide)
        strip_.RequestClose();
    else
        strip_.CancelCloseRequest(FrameTime());
    RequestFrames();
    return true;
}

// ---- Touches ----

namespace {

// A page button of the strip: the way to its page, or back to the first
// page from it.
void GoToOrBackFromPage(gfx::IRenderable* item, int32_t page) {
    if (TopCtrlOf(item) == nullptr) return;
    ITopCtrlHost& host = TopCtrlHost();
    // Pressing the button of the page already showing leads back to the first page.
    if (host.GetTopCtrlFacts().page == page)
        host.SnapToFirstPage();
    else
        host.ShowScreenPage(page);
    WidgetHost().HapticFeedback();
}

}  // namespace

void TopCtrlWidget::OnPage1Button(int32_t, gfx::IRenderable* item) { GoToOrBackFromPage(item, 1); }

void TopCtrlWidget::OnPage2Button(int32_t, gfx::IRenderable* item) { GoToOrBackFromPage(item, 2); }

void TopCtrlWidget::OnSettingsButton(int32_t, gfx::IRenderable* item) {
    if (TopCtrlOf(item) == nullptr) return;
    // Queued, so the settings don't open from within the button's own callback.
    WidgetHost().QueueCommand(kCommandSettings, 0, 0);
    WidgetHost().HapticFeedback();
}

void TopCtrlWidget::OnHandleButton(int32_t, gfx::IRenderable* item) {
    TopCtrlWidget* w = TopCtrlOf(item);
    if (w == nullptr) return;
    if (w->strip_.hidden) {
        w->strip_.Open(w->FrameTime());
        // On the first page the play controls come up together with the strip.
        if (TopCtrlHost().GetTopCtrlFacts().page == 0) TopCtrlHost().BringUpPlayControls();
    } else if (w->strip_.mayHide) {
        w->strip_.Close();
    }
    w->RequestFrames();
    WidgetHost().HapticFeedback();
}

void TopCtrlWidget::OnItemButton(int32_t state, gfx::IRenderable* item) {
    TopCtrlWidget* w = TopCtrlOf(item);
    auto* button = dynamic_cast<gfx::IGUIButton*>(item);
    if (w == nullptr || button == nullptr) return;
    const SItem* found = nullptr;
    for (const SItem& it : w->items_)
        if (it.button == button) found = &it;
    if (found == nullptr) return;
    // Copied out of the item, so nothing in items_ is needed once the host has been called.
    const uint32_t kind = found->kind;
    const bool longPress = HasLongPress(kind) && button->IsLongPress();
    bool on = state != 0;
    if (kind == 5) {
        // The output item shows what the device event says, not the press.
        button->SetValue(state != 0 ? 0 : 1, 0);
    }
    TopCtrlHost().OnTopCtrlItem(kind, longPress, on);
    WidgetHost().HapticFeedback();
}

gfx::SEventAnswer TopCtrlWidget::OnBackgroundPress(void* event, gfx::IObject* object) {
    TopCtrlWidget* w = TopCtrlOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    // Takes the event's own time and falls back to the frame time when there is no event or its
    // time is 0.
    if (w != nullptr) w->strip_.stamp = e != nullptr && e->time != 0 ? e->time : w->FrameTime();
    return {0, 0};
}

void TopCtrlWidget::OnTouch(const gfx::SGUIEvent* e) {
    // In the portrait layout the strip can't slide away, so swipes aren't followed there at all.
    if (e == nullptr || !strip_.mayHide) return;
    const int32_t code = swipe_.Add(e->time != 0 ? e->time : FrameTime(), e->x, e->y);
    // Zero means that the points so far make no swipe.
    if (code == 0) return;
    if (strip_.hidden) {
        // A hidden strip answers only to a swipe down.
        if ((code & kSwipeDownBit) != 0) {
            strip_.Open(FrameTime());
            RequestFrames();
        }
    } else if ((code & kSwipeUpBit) != 0) {
        StayOpen();
    }
}

gfx::SEventAnswer TopCtrlWidget::OnWindowTouch(void* event, gfx::IObject* object) {
    TopCtrlWidget* w = TopCtrlOf(object);
    if (w == nullptr) return {0, 0};
    w->OnTouch(static_cast<const gfx::SGUIEvent*>(event));
    // Read after OnTouch, which may just have opened the strip. While it is hidden the answer is
    // the same as for a touch that isn't its own.
    if (w->strip_.hidden) return {0, 0};
    return {1, object != nullptr ? object->GetId() : 0};
}

}  // namespace ovix::mp::ui
