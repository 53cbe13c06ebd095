/*
 * Shows a card over the main screen with the current track's title, album, artist and art, plus
 * the sleep timer's minutes if a timer runs when the card is made. Show returns the open card or
 * makes one, and Create builds the items before it registers the card with the host and subscribes
 * to tag updates. Changes to texts, minutes or art go through MarkPending, and window ticks later
 * report the card as updated. A press closes the card, and the destructor takes back its
 * registration, subscription and art.
 */
#include "ui/widgets/panels/playing_now.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The sleep timer's box grows for times of 99 minutes and more.
constexpr int32_t kLongSleepMs = 5940000;

constexpr auto CardOf = &IDialogWindow::FromObjectAs<PlayingNowInfoWidget>;

// The card's sizes: always portrait, W the short side and H the long one.
struct SCard {
    // s squeezes items vertically and band is the height of the track band after that squeeze: 107
    // * 0.81 = 86.67 in the wide layout.
    float w, h, s, band;
};
SCard CardSize() {
    const SDialogLayout l = CurrentDialogLayout();
    const float a = static_cast<float>(l.width), b = static_cast<float>(l.height);
    // A layout of 800 by 480 gives a card with w 480 and h 800, the same as one of 480 by 800.
    SCard c{std::min(a, b), std::max(a, b), 1.0f, 107.0f};
    if (l.wide) c.s = 0.81f, c.band = 86.67f;
    return c;
}

void ScaleY(gfx::IPositional* item, float s) {
    const gfx::vec3 scale = {1, s, 1};
    item->SetScale(&scale);
}

}  // namespace

PlayingNowInfoWidget::~PlayingNowInfoWidget() {
    IWidgetHost& host = WidgetHost();
    if (art_ != nullptr) {
        // The art is released only once the layer has really given it up, which a result of 0
        // reports.
        if (clientLayer_ != nullptr && clientLayer_->Remove(art_) == 0) art_->Release();
        art_ = nullptr;
    }
    // A newer card may already have taken this place, and its registration must stay.
    if (host.GetPlayingNowWidget() == this) host.SetPlayingNowWidget(nullptr);
    // The host holds this card as a bare listener pointer; without this, a tag update would reach
    // a destroyed object.
    host.UnsubscribeAll(this);
    // A card that made way for a new one (after a visibility change) leaves
    // the hook and the art area to it.
    if (host.GetPlayingNowWidget() == nullptr) {
        if (gfx::IRenderableGroup* hook = host.GetMainScreenLayer("Lyr[VTOP-HOOK]")) {
            const SDialogLayout l = CurrentDialogLayout();
            hook->SetBoxes(0, 0, static_cast<float>(l.width), static_cast<float>(l.height));
        }
        host.ResetAlbumArtArea();
    }
    host.PostPlatformMessage(kDeleted);
}

IPlayingNowInfoWidget* PlayingNowInfoWidget::Show() {
    IWidgetHost& host = WidgetHost();
    if (host.IsUiSuspended()) return nullptr;
    // Create registers the card with the host, so a second call finds it here and no two cards are
    // stacked.
    if (auto* open = dynamic_cast<IPlayingNowInfoWidget*>(host.GetPlayingNowWidget())) return open;
    return dynamic_cast<IPlayingNowInfoWidget*>(
        ShowDialog(new (std::nothrow) PlayingNowInfoWidget()));
}

bool PlayingNowInfoWidget::Create(gfx::IDevice* device) {
    device_ = device;
    IWidgetHost& host = WidgetHost();
    const SCard c = CardSize();
    const SDialogLayout l = CurrentDialogLayout();
    gfx::IRenderableGroup* hook = host.GetMainScreenLayer("Lyr[VTOP-HOOK]");
    if (hook != nullptr) hook->SetBoxes(0, 0, c.w, c.h);
    const int32_t size[2] = {static_cast<int32_t>(c.w), static_cast<int32_t>(c.h)};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnTouch, hook)) return false;
    const float xs = ScaleX(), ys = ScaleY();
    const float black[4] = {0, 0, 0, 1}, origin[2] = {0, 0};
    const float whole[2] = {c.w, c.h};
    gfx::IRectangle* back = util::CreateRectItem(whole, black, origin);
    if (back == nullptr) return false;
    window_->GetRoot()->Add(back, 0);
    const float rect[4] = {0, 0, c.w, c.h};
    if (!CreateClientLayer(rect)) return false;
    // The wide layout keeps the portrait coordinates and moves the whole layer up, so that a row
    // at y 800 appears at 480.
    if (l.wide) SetXY(clientLayer_, 0, -320);

    gfx::IGUIManager* gui = GuiManagerOf(device_);
    if (gui == nullptr || gui->GetFont("FreeSansBold20") == nullptr) return false;

    // The track band and its three lines.
    const float band[2] = {xs * c.w, ys * 107};
    const float shade[4] = {0, 0, 0, 0.75f};
    // The band ends at the card's lower edge: with h 800 it starts at 693, or at 713.33 when
    // squeezed.
    const float bandAt[2] = {0, c.h - c.band};
    if (gfx::IRectangle* r = util::CreateRectItem(band, shade, bandAt)) {
        ScaleY(r, c.s);
        clientLayer_->Add(r, 0);
    }
    // Each row names the member that receives its label, so one loop builds all three. The
    // distances from the lower edge are multiplied by s to stay inside the squeezed band; at h 800
    // and s 1 the rows are at 770, 733 and 703.
    struct {
        gfx::IGUITextLabel* PlayingNowInfoWidget::*slot;
        const char* name;
        const char* font;
        float size;
        EThemeColour colour;
        float y;
    } const lines[] = {
        {&PlayingNowInfoWidget::trackLabel_, "Lbl[TRACK]", "FreeSansBold20", 20,
         EThemeColour::CommonD, c.h - 30 * c.s},
        {&PlayingNowInfoWidget::albumLabel_, "Lbl[ALBUM]", "FreeSansBold18", 18,
         EThemeColour::Label1, c.h - 67 * c.s},
        {&PlayingNowInfoWidget::artistLabel_, "Lbl[ARTIST]", "FreeSansBold18", 18,
         EThemeColour::Label1, c.h - 97 * c.s},
    };
    for (const auto& line : lines) {
        float colour[4];
        GetThemeColour(line.colour, colour, 1);
        gfx::IGUITextLabel* label = NewFontLabel(gui, line.font, line.size, colour);
        if (label == nullptr) return false;
        label->SetName(line.name);
        ScaleY(label, c.s);
        SetXY(label, 10, line.y);
        clientLayer_->Add(label, 0);
        this->*line.slot = label;
    }

    // The sleep timer's box, icon and minutes, only while a timer runs.
    if (host.HasSleepTimer()) {
        const float y0 = l.compact ? 160.0f : c.h - 560 * c.s;
        const float y1 = l.compact ? 170.0f : c.h - 550 * c.s;
        const float boxSize[2] = {
            xs * (host.GetSleepTimerLeftMs() >= kLongSleepMs ? 175.0f : 139.0f), ys * 56};
        const float dim[4] = {0, 0, 0, 0.5f};
        const float boxAt[2] = {10, y0};
        gfx::IRectangle* box = util::CreateRectItem(boxSize, dim, boxAt);
        if (box == nullptr) return false;
        ScaleY(box, c.s);
        clientLayer_->Add(box, 0);
        const float iconSize[2] = {36, 36};
        gfx::ITexture* icon = util::CreateImageItem(device_, "icon_timer.png", iconSize);
        if (icon == nullptr) return false;
        icon->SetName("Ico[WAKE-ICON]");
        float led[4];
        GetThemeColour(EThemeColour::ButtonLed, led, 1);
        SetTint(icon, led);
        ScaleY(icon, c.s);
        SetXY(icon, 20, y1);
        clientLayer_->Add(icon, 0);
        float alert[4];
        GetThemeColour(EThemeColour::CommonA, alert, 1);
        sleepLabel_ = NewFontLabel(gui, "DigitalExpUpright56", 36, alert);
        if (sleepLabel_ == nullptr) return false;
        sleepLabel_->SetName("Lbl[SLEEP-TIME]");
        ScaleY(sleepLabel_, c.s);
        // Three wide digits serve to measure the label's box; Refresh puts in the real minutes
        // without changing that box.
        minutesText_ = UpperText("888", nullptr, false);
        sleepLabel_->SetText(minutesText_.data, minutesText_.length(), 0);
        const float* ts = sleepLabel_->GetTextSize();
        sleepLabel_->SetBoxes(0, 0, sleepLabel_->GetTextWidth(), ts != nullptr ? ts[1] : 0);
        SetXY(sleepLabel_, 66, l.compact ? y1 : std::trunc(y1));
        clientLayer_->Add(sleepLabel_, 0);
    }

    // Registration waits until the items exist, so a failed Create is never registered and a tag
    // update finds the labels ready.
    host.SetPlayingNowWidget(this);
    host.SetAlbumArtAreaSize(c.w, c.h);
    host.Subscribe(this, "DEVENT_TYPE__UPDATE_TAGS", &OnTagsUpdated);
    if (!host.IsUiSuspended()) UpdateTexts();
    Refresh();
    return true;
}

void PlayingNowInfoWidget::MarkPending() {
    // Inside Refresh the single steps stay silent, and one call at its end speaks for them all.
    if (batching_) return;
    WidgetHost().PostPlatformMessage(kPending);
    // Starts the count of ticks in OnWindowEvent; a further change before the count ends starts it
    // again.
    pendingFrames_ = 1;
}

void PlayingNowInfoWidget::UpdateTexts() {
    IWidgetHost& host = WidgetHost();
    const std::string texts[3] = {host.GetTitleLine(), host.GetAlbumText(), host.GetArtistText()};
    gfx::IGUITextLabel* labels[3] = {trackLabel_, albumLabel_, artistLabel_};
    // The limit is the card's width less the 10 units on the left, 470 for a width of 480. It is
    // kept from going below zero because it becomes an unsigned number.
    const auto limit = static_cast<uint32_t>(std::max(0.0f, CardSize().w - 10));
    for (int i = 0; i < 3; ++i) {
        if (labels[i] == nullptr) continue;
        texts_[i] = UpperText(texts[i].c_str(), nullptr, false);
        labels[i]->SetText(texts_[i].data, texts_[i].length(), limit);
    }
    MarkPending();
}

void PlayingNowInfoWidget::Refresh() {
    batching_ = 1;
    IWidgetHost& host = WidgetHost();
    UpdateTexts();
    SetSleepMinutes(host.GetSleepMinutes());
    // The art is loaded again at the card's size.
    if (host.HoldsAlbumArt()) host.ReloadAlbumArt();
    // The flag must be cleared before MarkPending, which would otherwise return without reporting
    // the refresh.
    batching_ = 0;
    MarkPending();
}

void PlayingNowInfoWidget::SetSleepMinutes(int32_t minutes) {
    // An unchanged value returns before MarkPending, so frequent calls don't cause needless
    // updates.
    if (sleepLabel_ == nullptr || minutes == shownMinutes_) return;
    shownMinutes_ = minutes;
    minutesText_ = UpperText(std::to_string(minutes).c_str(), nullptr, false);
    sleepLabel_->SetText(minutesText_.data, minutesText_.length(), 0);
    MarkPending();
}

// Takes over the caller's reference: the item either becomes art_, to be released when it is
// replaced or the card goes, or is released here if it can't be added. A null item just removes
// the present art.
void PlayingNowInfoWidget::SetAlbumArt(gfx::IRenderable* item) {
    if (art_ != nullptr) {
        if (clientLayer_ != nullptr && clientLayer_->Remove(art_) == 0) art_->Release();
        art_ = nullptr;
    }
    if (item != nullptr && clientLayer_ != nullptr) {
        const float white[4] = {1, 1, 1, 1};
        SetTint(item, white);
        if (clientLayer_->Add(item, 1) == 0) {
            art_ = item;
            const SDialogLayout l = CurrentDialogLayout();
            const bool large = WidgetHost().IsLargeArt();
            if (l.compact)
                SetXY(item, 0, large ? 40.0f : 0.0f);
            else
                SetXY(item, 0, large ? 270.0f : 230.0f);
            if (l.wide) {
                ScaleY(item, 0.85f);
                // The extra move suits the layer that Create shifted up by 320: art placed at 230
                // goes to 319, and large art from 270 to 359.
                const gfx::vec3 by = {0, 89, 0};
                item->Move(&by);
            }
        } else {
            item->Release();
        }
    } else if (item != nullptr) {
        item->Release();
    }
    MarkPending();
}

uint32_t PlayingNowInfoWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event == nullptr) return 1;
    const bool tick = event->type == kWindowTick;
    const uint32_t handled = IDialogWindow::OnWindowEvent(event);
    if (handled == 0) return 0;
    if (tick && pendingFrames_ != 0) {
        // kUpdated goes out on the second tick after the last change: the first finds 1 and makes
        // it 2, the second finds 2, posts the message and sets the count back to 0.
        if (pendingFrames_++ > 1) {
            WidgetHost().PostPlatformMessage(kUpdated);
            pendingFrames_ = 0;
        }
    }
    return handled;
}

gfx::SEventAnswer PlayingNowInfoWidget::OnTouch(void* event, gfx::IObject* object) {
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    PlayingNowInfoWidget* card = CardOf(object);
    if (card != nullptr && e != nullptr && (e->flags & gfx::GUIEVENT_PRESS) != 0) card->Close(true);
    // Every touch is answered the same way, whether or not it closed the card.
    return {1, 0};
}

void PlayingNowInfoWidget::OnTagsUpdated(void* listener, const void*) {
    auto* card = static_cast<PlayingNowInfoWidget*>(listener);
    // The listener is the card that Create passed to Subscribe. Updates that arrive while the
    // interface is suspended are dropped here, not kept for later.
    if (card != nullptr && !WidgetHost().IsUiSuspended()) card->UpdateTexts();
}

}  // namespace ovix::mp::ui
