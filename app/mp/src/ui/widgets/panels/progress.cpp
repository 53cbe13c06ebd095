/*
 * Builds and redraws the dialog for long-running work, either as one centred notice or as a scan
 * display with a count and a folder path. What is shown lives in the reference-counted window
 * data, and the widget holds only label pointers and change marks. The setters write to the data
 * and set a mark; the next window tick draws whatever is marked. Build makes the labels for the
 * current mode and draws them from the data at once, so a rebuilt dialog shows what it showed
 * before. The widget enters itself with the widget host once its window exists and takes itself
 * out when destroyed.
 */
#include "ui/widgets/panels/progress.h"

#include <new>
#include <utility>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"
#include "ui/widgets/widget_host.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// Alignment flags that centre an item in its parent both ways.
constexpr uint32_t kCentreBoth = gfx::ALIGN_HCENTER | gfx::ALIGN_VCENTER;
constexpr const char* kNoValue = "-/-";
constexpr float kNoOffset[2] = {0, 0};

// Null both when the host has no progress widget and when the one it has is of another class.
ProgressWidget* OpenProgress() {
    return dynamic_cast<ProgressWidget*>(WidgetHost().GetProgressWidget());
}

// A plain label of the client layer at (x, y), or null.
gfx::IGUITextLabel* AddLabel(gfx::IDevice* device, gfx::IRenderableGroup* parent, const char* name,
                             const char* font, float size, EThemeColour colour, float x, float y) {
    float c[4];
    GetThemeColour(colour, c, 1);
    gfx::IGUITextLabel* label = NewFontLabel(GuiManagerOf(device), font, size, c);
    if (label == nullptr) return nullptr;
    if (name != nullptr) label->SetName(name);
    SetXY(label, x, y);
    parent->Add(label, 0);
    return label;
}

// The box is measured again after each text, so it fits the new width; a missing text size gives
// it a height of 0.
void ShowText(gfx::IGUITextLabel* label, const oxa::strings::fstring<unsigned short>& text) {
    label->SetText(text.data, text.length(), 0);
    const float* size = label->GetTextSize();
    label->SetBoxes(0, 0, label->GetTextWidth(), size != nullptr ? size[1] : 0);
}

void ShowText(gfx::IGUITextLabel* label, const char* text) {
    ShowText(label, UpperText(text, nullptr, false));
}

}  // namespace

// ---- Window data --------------------------------------------------------------------------

void ProgressWidget::CWindowData::OnDone(IDialogWindow*) {
    if (mode == 0) WidgetHost().SetOpenedProgressStamp(0);
}

// Tied to the data, not to the dialog: the main panel returns when the last reference goes, so
// data kept for reopening holds it back.
ProgressWidget::CWindowData::~CWindowData() { WidgetHost().ShowMainPanel(); }

// ---- The dialog ---------------------------------------------------------------------------

ProgressWidget::ProgressWidget(CWindowData* data, int32_t mode) {
    // If the allocation fails the widget has no data, and CreateWindow then refuses to open it.
    if (data != nullptr) {
        SetWindowData(data, 0);
    } else if (auto* fresh = new (std::nothrow) CWindowData(mode)) {
        SetWindowData(fresh, 0);
    }
}

// The host is cleared only while it still points here, since a newer widget may have entered
// itself in the meantime.
ProgressWidget::~ProgressWidget() {
    IWidgetHost& host = WidgetHost();
    if (host.GetProgressWidget() == this) host.SetProgressWidget(nullptr);
}

// For a widget that is already open, the mode argument is ignored: the caller gets it back in the
// mode it has and must use SetMode to change it.
IProgressWidget* ProgressWidget::Show(int32_t mode) {
    IWidgetHost& host = WidgetHost();
    if (host.IsUiSuspended()) return nullptr;
    if (ProgressWidget* open = OpenProgress()) {
        open->OnBack(false);
        return open;
    }
    return dynamic_cast<IProgressWidget*>(
        ShowDialog(new (std::nothrow) ProgressWidget(nullptr, mode)));
}

IDialogWindow* ProgressWidget::FromWindowData(IGUIWindowData* data) {
    auto* own = dynamic_cast<CWindowData*>(data);
    if (own == nullptr) return nullptr;
    // The stack hands its reference on with the data.
    own->AddRef();
    return new (std::nothrow) ProgressWidget(own, own->mode);
}

// The widget enters itself with the host only after InitWindow has succeeded, so a failed opening
// leaves no pointer behind there.
bool ProgressWidget::CreateWindow() {
    if (Data() == nullptr) return false;
    SButtonDesc done;
    done.type = kButtonDone;
    SButtonBar bar = {1, &done};
    flags_ |= kProgress;
    if (!InitWindow(kWindowId, "DLG_PROGRESS__TITLE", &bar, &FromWindowData)) return false;
    ShowProgress();
    IWidgetHost& host = WidgetHost();
    host.SetProgressWidget(this);
    // Remembers which progress the dialog was opened for; OnDone sets it back to 0 for a notice.
    host.SetOpenedProgressStamp(host.GetProgressStamp());
    return true;
}

// Returns false at the first item that can't be made. Items already added stay in the client layer
// until the next Build empties it.
bool ProgressWidget::BuildScan() {
    const SDialogLayout l = CurrentDialogLayout();
    const float m = static_cast<float>(l.margin);
    const float g = 480 - 2 * m;
    // Moves the whole display down on the lower layouts, compact winning over wide. The count box
    // stands at y 255 when compact, 330 when wide and 390 otherwise; the path box at 10, 10 and
    // 70.
    const float d = l.compact ? -150.0f : l.wide ? -75.0f : -15.0f;
    const float xs = ScaleX(), ys = ScaleY();

    SValueBoxParams count;
    count.parent = clientLayer_;
    count.background = count.bordered = true;
    // Box sizes are scaled to pixels, while positions stay in layout units.
    count.size[0] = xs * g, count.size[1] = ys * 95;
    count.position[0] = m, count.position[1] = d + 405;
    gfx::IRenderableGroup* countBox = CreateValueBox(count);
    if (countBox == nullptr) return false;
    countLabel_ = AddLabel(device_, countBox, "Lbl[COUNT-MUS]", "DigitalExpUpright56", 56,
                           EThemeColour::CommonD, 0, 0);
    if (countLabel_ == nullptr) return false;
    ShowText(countLabel_, kNoValue);
    countLabel_->AlignIn(kCentreBoth, countBox, kNoOffset);

    const std::string countTitle = util::Texts().GetLocalizedText("DLG_PROGRESS_COUNT_FILE_TITLE");
    gfx::IGUITextLabel* title = AddLabel(device_, clientLayer_, "Lbl[COUNT-MUS-TITLE]",
                                         "FreeSans20", 20, EThemeColour::Label1, m, d + 515);
    if (title == nullptr) return false;
    ShowText(title, countTitle.c_str());

    SValueBoxParams path;
    path.parent = clientLayer_;
    path.background = path.bordered = true;
    path.size[0] = xs * g, path.size[1] = ys * (l.compact ? 175.0f : 250.0f);
    path.position[0] = m, path.position[1] = d + 160 - (l.compact ? 0.0f : 75.0f);
    if (CreateValueBox(path) == nullptr) return false;

    gfx::IGUIManager* gui = GuiManagerOf(device_);
    pathLabel_ = NewGuiItem<gfx::IGUIMultiTextLabel>(gui, gfx::CLSID_GUIMultiTextLabel);
    if (pathLabel_ == nullptr) return false;
    pathLabel_->SetFont(GetGuiFont(gui, "FreeSans16"));
    const float text[2] = {16, 16};
    pathLabel_->SetTextSize(text);
    // Leaves one margin inside the box on either side: with a margin of 10 the box spans 10 to 470
    // and the text 20 to 460.
    pathLabel_->SetWidth(g - 2 * m);
    pathLabel_->SetLineSpacing(5);
    // A line takes about 16 + 5 = 21 units, so 7 lines need about 147 of the 175 high box and 10
    // lines about 210 of the 250 high one.
    pathLabel_->SetMaxLines(l.compact ? 7 : 10);
    float c[4];
    GetThemeColour(EThemeColour::CommonD, c, 1);
    SetTint(pathLabel_, c);
    SetXY(pathLabel_, 2 * m, d + 324);
    clientLayer_->Add(pathLabel_, 0);
    pathLabel_->SetTextA(kNoValue, 0);

    const std::string dirTitle = util::Texts().GetLocalizedText("DLG_PROGRESS_CURDIR_TITLE");
    gfx::IGUITextLabel* dir = AddLabel(device_, clientLayer_, "Lbl[CURDIR-TITLE]", "FreeSans20", 20,
                                       EThemeColour::Label1, m, d + 349);
    if (dir == nullptr) return false;
    ShowText(dir, dirTitle.c_str());
    return true;
}

bool ProgressWidget::Build() {
    if (clientLayer_ == nullptr || Data() == nullptr) return false;
    // The labels go with the layer's content, so the pointers are cleared before anything can draw
    // through them.
    clientLayer_->RemoveAll();
    countLabel_ = nullptr;
    pathLabel_ = nullptr;
    noticeLabel_ = nullptr;
    if (Data()->mode == 0) {
        noticeLabel_ = AddLabel(device_, clientLayer_, nullptr, "FreeSansBold20", 20,
                                EThemeColour::CommonA, 0, 0);
        if (noticeLabel_ == nullptr) return false;
    } else if (!BuildScan()) {
        return false;
    }
    // New labels are blank or show "-/-", so both marks are set to have Refresh fill in all that
    // the data holds.
    changed_ = kNumbersChanged | kTextsChanged;
    Refresh();
    return true;
}

// Draws only marked values, then drops the marks even where there was no label or value to draw.
// That loses nothing: the setter marks a new value again, and Build marks everything for new
// labels. Without data the marks stay.
void ProgressWidget::Refresh() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (d->mode != 0) {
        // Until the first count arrives the label keeps its "-/-".
        if ((changed_ & kNumbersChanged) && countLabel_ != nullptr && d->counted) {
            d->countText = std::to_string(d->count);
            ShowText(countLabel_, d->countText.c_str());
            // The label's box has just changed with its text, so it is centred again: going from
            // "9" to "10" would otherwise leave it off the middle.
            if (auto* box = dynamic_cast<gfx::IRenderableGroup*>(countLabel_->GetParent()))
                countLabel_->AlignIn(kCentreBoth, box, kNoOffset);
        }
        if ((changed_ & kTextsChanged) && pathLabel_ != nullptr && d->pathText != nullptr) {
            // Rewrites the stored text itself, so from here on the window data holds the display
            // form of the path.
            WidgetHost().MakeDisplayPath(*d->pathText);
            pathShown_ = UpperText(d->pathText->c_str(), nullptr, false);
            pathLabel_->SetText(pathShown_.data, pathShown_.length());
        }
    } else if ((changed_ & kTextsChanged) && noticeLabel_ != nullptr &&
               d->noticeText.length() != 0) {
        ShowText(noticeLabel_, d->noticeText);
        if (clientLayer_ != nullptr) {
            noticeLabel_->AlignIn(kCentreBoth, clientLayer_, kNoOffset);
        }
    }
    changed_ = 0;
}

// The base class goes first. When it answers 0 the check stops there and no member is read.
// Several setter calls between two ticks cost one redraw.
uint32_t ProgressWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event == nullptr) return 1;
    const bool tick = event->type == kWindowTick;
    const uint32_t handled = IDialogWindow::OnWindowEvent(event);
    if (handled != 0 && tick && changed_ != 0) Refresh();
    return handled;
}

void ProgressWidget::SetCount(int32_t value) {
    if (CWindowData* d = Data()) {
        d->count = value;
        // Lets a count of 0 show as "0" instead of the "-/-" that stands for no count yet.
        d->counted = true;
    }
    changed_ |= kNumbersChanged;
}

void ProgressWidget::SetTotal(int32_t value) {
    if (CWindowData* d = Data()) d->total = value;
    changed_ |= kNumbersChanged;
}

void ProgressWidget::SetPathText(std::unique_ptr<std::string> text) {
    CWindowData* d = Data();
    // A text that arrives without window data is freed on return.
    if (text == nullptr || d == nullptr) return;
    // Replaces a path not drawn yet, so with fast changes only the latest one before a tick is
    // shown.
    d->pathText = std::move(text);
    changed_ |= kTextsChanged;
}

void ProgressWidget::SetNoticeText(const char* text) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const bool empty = text == nullptr || *text == '\0';
    // A notice ends the scan display: the dialog is made again as a notice
    // (with the mode left as it was, the rebuild would only bring the scan
    // display back and the notice would never show).
    if (!empty && d->mode != 0) {
        d->mode = 0;
        Rebuild();
    }
    // Stored and marked only after the rebuild, because Build ends in Refresh, which clears the
    // marks. An empty text is stored too, but Refresh skips it.
    d->noticeText = UpperText(text != nullptr ? text : "", nullptr);
    changed_ |= kTextsChanged;
}

void ProgressWidget::SetMode(int32_t mode) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (mode != 0 && d->mode == 0) Rebuild();
    d->mode = mode;
    changed_ |= kNumbersChanged | kTextsChanged;
}

}  // namespace ovix::mp::ui
