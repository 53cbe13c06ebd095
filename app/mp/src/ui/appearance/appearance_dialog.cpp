/*
 * Builds the appearance settings as a list of rows and moves values between their controls and the
 * dialog's field record. Static tables supply the captions, preview kinds and pictures of the
 * rows. A slider move is converted into a field value and then shown in the labels; a typed value
 * goes through typed_ into the field, after which labels and sliders are both refreshed. A colour
 * button carries its element number and opens the picker with that element's colours. The list has
 * to be built first, since building it stores the slider and label pointers that the refresh works
 * on.
 */
#include "ui/appearance/appearance_dialog.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "ui/appearance/colour_picker.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/widgets/controls/sliders.h"
#include "util/text.h"

namespace ovix::mp::general {

namespace {

namespace gfx = ovix::gfx;

// Decides what OpenPicker tells the colour picker: kDigits turns on the second Context argument,
// kPicture and kPanel hand over the row's picture, and kPlain adds nothing.
enum class EPreview { kPlain, kDigits, kPicture, kPanel };

// text mixes text keys and literal pieces, which JoinTexts tells apart; picture is read only for
// kPicture and kPanel. An initializer_list does not own its elements, so rows belong in static
// tables such as the ones below.
struct SColourRow {
    int32_t element;
    std::initializer_list<const char*> text;
    EPreview preview;
    const char* picture;
};

// Kept apart from kColourRows because Build places it before the sliders, while that table follows
// them. RowOfElement therefore checks it separately.
const SColourRow kPanelRow = {kLookPanel,
                              {"DLG_UI_THEME__PANEL_TITLE", ": ", "DLG_UI_THEME__COLOR_TITLE"},
                              EPreview::kPanel,
                              "back_topctrl.png"};

// The rows after the sliders, in order.
const SColourRow kColourRows[] = {
    {kLookWindowBg,
     {"DLG_UI_THEME__BACKGROUND_TITLE", ": ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookForegroundL,
     {"DLG_UI_THEME__FOREGROUND_TITLE", ": #L, ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kDigits,
     nullptr},
    {kLookForegroundS,
     {"DLG_UI_THEME__FOREGROUND_TITLE", ": #S, ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kDigits,
     nullptr},
    {kLookForegroundA,
     {"DLG_UI_THEME__FOREGROUND_TITLE", ": #A, ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kDigits,
     nullptr},
    {kLookLabel1,
     {"DLG_UI_THEME__LABEL_TITLE", ": #1, ", "DLG_UI_THEME__FOREGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kDigits,
     nullptr},
    {kLookLabel2,
     {"DLG_UI_THEME__LABEL_TITLE", ": #2, ", "DLG_UI_THEME__FOREGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kDigits,
     nullptr},
    {kLookLabelBg,
     {"DLG_UI_THEME__LABEL_TITLE", ": ", "DLG_UI_THEME__BACKGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookNowText,
     {"DLG_UI__PNOW_TITLE", ": ", "DLG_UI_THEME__LABEL_TITLE", ", ",
      "DLG_UI_THEME__FOREGROUND_TITLE", ", ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kDigits,
     nullptr},
    {kLookNowTextBg,
     {"DLG_UI__PNOW_TITLE", ": ", "DLG_UI_THEME__LABEL_TITLE", ", ",
      "DLG_UI_THEME__BACKGROUND_TITLE", ", ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookNowFormat,
     {"DLG_UI__PNOW_TITLE", ": ", "LBL__DESC_FORMAT", ", ", "DLG_UI_THEME__LABEL_TITLE", ", ",
      "DLG_UI_THEME__FOREGROUND_TITLE", ", ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kDigits,
     nullptr},
    {kLookButtonFg,
     {"DLG_UI_THEME__BUTTON_TITLE", ": ", "DLG_UI_THEME__FOREGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPicture,
     "button_flat_settings.png"},
    {kLookButtonBg,
     {"DLG_UI_THEME__BUTTON_TITLE", ": ", "DLG_UI_THEME__BACKGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPicture,
     "button_sq_2x_sel.png"},
    {kLookButtonLabel,
     {"DLG_UI_THEME__BUTTON_TITLE", ": ", "DLG_UI_THEME__LABEL_TITLE", ", ",
      "DLG_UI_THEME__FOREGROUND_TITLE", ", ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kDigits,
     nullptr},
    {kLookButtonLed,
     {"DLG_UI_THEME__BUTTON_TITLE", ": #LED, ", "DLG_UI_THEME__FOREGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPicture,
     "led_rd_on.png"},
    {kLookIconGroup,
     {"DLG_UI_THEME__ICON_TITLE", ": #GROUP, ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPicture,
     "icon_artist.png"},
    {kLookIconItem,
     {"DLG_UI_THEME__ICON_TITLE", ": #ITEM, ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPicture,
     "icon_song.png"},
    {kLookListRow,
     {"DLG_UI_THEME__LIST_TITLE", ": #DEF, ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookListSelected,
     {"DLG_UI_THEME__LIST_TITLE", ": #SEL, ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookSlider,
     {"DLG_UI_THEME__SLIDER_TITLE", ": #DEF, ", "DLG_UI_THEME__FOREGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookSliderSelected,
     {"DLG_UI_THEME__SLIDER_TITLE", ": #SEL, ", "DLG_UI_THEME__FOREGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookSliderProgress,
     {"DLG_UI_THEME__SLIDER_TITLE", ": #PRG, ", "DLG_UI_THEME__FOREGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookSpectrumBars,
     {"LBL__SPECTRUM_ANALYZER", ": ", "DLG_UI_THEME__FOREGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookSpectrumTops,
     {"LBL__SPECTRUM_ANALYZER", ": ", "DLG_UI_THEME__TOP_TITLE", ", ", "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookSpectrumBottoms,
     {"LBL__SPECTRUM_ANALYZER", ": ", "DLG_UI_THEME__BOTTOM_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookDspLine,
     {"DLG_STGS__DSP_TITLE", ": ", "LBL__PLOT", ", ", "DLG_UI_THEME__LINE_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookDspArea,
     {"DLG_STGS__DSP_TITLE", ": ", "LBL__PLOT", ", ", "DLG_UI_THEME__AREA_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
    {kLookDspBackground,
     {"DLG_STGS__DSP_TITLE", ": ", "LBL__PLOT", ", ", "DLG_UI_THEME__BACKGROUND_TITLE", ", ",
      "DLG_UI_THEME__COLOR_TITLE"},
     EPreview::kPlain,
     nullptr},
};
// The one left out is kLookPanel, which has its own row above. A new look element without a row
// here stops the build; only the number of rows is compared, not which elements they name.
static_assert(sizeof(kColourRows) / sizeof(kColourRows[0]) == kLookElementCount - 1);

struct SSliderRow {
    const char* tag;
    std::initializer_list<const char*> caption;
};
// The index is the slider number that sliders_, valueLabels_ and typed_ also use, so the order has
// to match the positions array in UpdateSliderPositions. The tag also goes into the value label's
// name, as in "Lbl[FSIZE-V]".
const SSliderRow kSliderRows[CAppearanceSetupDialog::kSliders] = {
    {"PANEL_TOP_A",
     {"DLG_UI_THEME__PANEL_TITLE", ": ", "DLG_UI_THEME__TOP_TITLE", ", ",
      "DLG_UI_THEME__OPACITY_TITLE"}},
    {"PANEL_BOT_A",
     {"DLG_UI_THEME__PANEL_TITLE", ": ", "DLG_UI_THEME__BOTTOM_TITLE", ", ",
      "DLG_UI_THEME__OPACITY_TITLE"}},
    {"FSIZE", {"DLG_UI_THEME__FONT_TITLE", ": ", "DLG_UI_THEME__SIZE_TITLE", ", %"}},
    {"PBAR_HSCALE", {"DLG_UI_THEME__SLIDER_TITLE", ": ", "DLG_UI_THEME__THICKNESS_TITLE", ", %"}},
};

// A part is a key when it holds only capitals, digits and underscores.
bool IsTextKey(const char* part) {
    // Pieces such as ": #L, " fail on their first character; the length limit keeps capital words
    // of up to three letters literal as well.
    if (part == nullptr || std::strlen(part) < 4) return false;
    for (const char* c = part; *c != 0; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_')) return false;
    return true;
}

// If the two keys of kLookForegroundL yield "Foreground" and "Colour", the parts join to
// "Foreground: #L, Colour".
std::string JoinTexts(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* part : parts)
        out += IsTextKey(part) ? util::Texts().GetLocalizedText(part) : std::string(part);
    return out;
}

// The result points into the static tables, so it stays valid and must not be freed. An unknown
// element gives null, which ColourRowText turns into an empty text and OpenPicker into no picker.
const SColourRow* RowOfElement(int32_t element) {
    if (element == kLookPanel) return &kPanelRow;
    for (const SColourRow& row : kColourRows)
        if (row.element == element) return &row;
    return nullptr;
}

// What a colour button carries: its element and the dialog.
struct SColourButtonUD final : public UserData {
    // The element travels as the integer value of the base class; OnColourButton reads it back
    // from ud->value.
    SColourButtonUD(IDialogWindow* dialog, int32_t element)
        : UserData(kInteger, element), dialog(dialog) {}
    IDialogWindow* dialog;
};

constexpr auto AppearanceOf = &IDialogWindow::FromObjectAs<CAppearanceSetupDialog>;

// A colour row's button is a square frame as wide as the end of the row
// leaves it: the rows' outward shift of their trailing control sets its
// frame flush against the list's edge, where the list's clipping takes the
// border's last pixels. It keeps the row's margin there instead, as the
// row's texts do on their side.
void KeepInsideRow(ListView::ListEntry* row) {
    if (row == nullptr || row->control == nullptr || row->listView == nullptr) return;
    const float* box = row->control->boundingBox;
    const float w = (box[2] - box[0]) / dialogs::Stretch(0);
    const auto margin = static_cast<float>(dialogs::kMargin);
    gfx::vec3 at = *row->control->GetPosition();
    // Left to right, the button is held back at the far end: with a row width of 300, a button
    // width of 20 and a margin of 5 the limit is 275, so 280 becomes 275 and 260 stays. Right to
    // left, x is at least the margin.
    at.x = row->listView->rightToLeft ? std::max(at.x, margin)
                                      : std::min(at.x, row->listView->GetRowWidth() - w - margin);
    row->control->SetPosition(&at);
}

}  // namespace

std::string ColourRowText(int32_t element) {
    const SColourRow* row = RowOfElement(element);
    return row != nullptr ? JoinTexts(row->text) : std::string();
}

CAppearanceSetupDialog::CAppearanceSetupDialog(IGUIWindowData* data) : TDialogOnData(data) {
    if (data == nullptr) SetWindowData(new CAppearanceWindowData(), 0);
}

// Switching off passes a null opener for the same window id in place of the lambda.
void CAppearanceSetupDialog::Register(bool on) {
    TDialogOnData::Register(on);
    RegisterDialogOpener(kWindowId,
                         on ? DialogOpener([] { return AppearanceSetupDialog::Show(); }) : nullptr);
}

bool CAppearanceSetupDialog::Build() {
    ListView* view = EnsureShownListView();
    if (view == nullptr || Fields() == nullptr) return false;
    ListViewUpdateGuard keep(view);
    // The stored slider and label pointers belong to the rows removed here, so they are cleared in
    // the same step; otherwise a later refresh could reach controls of rows that have left the
    // list.
    view->RemoveAllEntries();
    sliders_.fill(nullptr);
    valueLabels_.fill(nullptr);
    const float none[2] = {0, 0};
    const std::string themes = util::Texts().GetLocalizedText("DLG_UI_THEME__THEME_LIST_TITLE");
    const std::string themes_desc = util::Texts().GetLocalizedText("DLG_UI_THEME__THEME_LIST_DESC");
    if (AddListEntry(themes.c_str(), themes_desc.c_str(), &OnThemeListRow, nullptr,
                     "icon_setting.png", nullptr, none, 0) == nullptr)
        return false;
    // The rows appear as themes, panel colour, sliders, then the other colours. The first row that
    // cannot be made ends the build with false, without taking out the rows added before it.
    if (!AddColourRow(kLookPanel)) return false;
    for (int32_t which = 0; which < kSliders; ++which)
        if (!AddSliderRow(which)) return false;
    for (const SColourRow& row : kColourRows)
        if (!AddColourRow(row.element)) return false;
    return true;
}

// element indexes the colours without a range check here; Build passes only kLookPanel and the
// elements of kColourRows. The row gets the first of the element's two colours, while OpenPicker
// hands over both.
bool CAppearanceSetupDialog::AddColourRow(int32_t element) {
    SAppearanceFields* f = Fields();
    if (f == nullptr) return false;
    const std::string text = ColourRowText(element);
    ListEntry* row =
        AddSettingsEntry(text.c_str(), nullptr, &OnColourButton, new SColourButtonUD(this, element),
                         f->colours[element][0], nullptr);
    if (row == nullptr || row->control == nullptr) return false;
    char name[32];
    std::snprintf(name, sizeof name, "But[COLOR-%d]", element);
    row->control->SetName(name);
    KeepInsideRow(row);
    return true;
}

bool CAppearanceSetupDialog::AddSliderRow(int32_t which) {
    // The caption is the row's name; the slider lies below it.
    ListEntry* row = CreateListEntry(nullptr, nullptr, nullptr, nullptr, 1);
    if (row == nullptr || row->rowLayer == nullptr) return false;
    const std::string caption = JoinTexts(kSliderRows[which].caption);
    ui::SSliderParams s;
    s.device = GetDevice();
    s.parent = row->rowLayer;
    s.tag = kSliderRows[which].tag;
    s.owner = static_cast<IDialogWindow*>(this);
    // The slider runs from 0 to kSliderPositions whatever it controls; the PositionOf and
    // OfPosition functions convert between these steps and the field's own range.
    s.minimum = 0;
    s.maximum = kSliderPositions;
    s.position[0] = static_cast<float>(CurrentDialogLayout().margin) / 2;
    // The row's y runs upwards: the slider in its lower half.
    s.position[1] = 0;
    s.sliderPosition[1] = 0;
    s.valueCallback = &OnSlider;
    // CreateSlider writes the new slider and its value label back into s, so the return value and
    // s.slider are both checked. On failure the row just made is deleted; none of its pointers
    // have been stored yet.
    if (ui::CreateSlider(s) == nullptr || s.slider == nullptr) {
        delete row;
        return false;
    }
    sliders_[which] = s.slider;
    valueLabels_[which] = s.valueLabel;
    // The label is optional: without one the slider is still kept, but no editor for typing its
    // value is attached.
    if (s.valueLabel != nullptr) {
        char name[32];
        std::snprintf(name, sizeof name, "Lbl[%s-V]", kSliderRows[which].tag);
        s.valueLabel->SetName(name);
        // Typed as text: the finished edit reads it (a text that gives no
        // finite number keeps the value) and brings it into the range.
        AttachLabelEditorRecord(
            s.valueLabel, new SLabelEditorUD(SLabelEditorUD::kTextValue, &typed_[which], this, 0));
    }
    const float none[2] = {0, 0};
    SetEntryTexts(row, caption.c_str(), " ", none, 1);
    return true;
}

// The argument is not used. Texts and slider positions are both brought in line with the fields,
// so OnEditDone can end with this call.
void CAppearanceSetupDialog::Activate(bool) {
    ShowValues();
    UpdateSliderPositions();
}

// Each value is formatted the same way twice, into typed_, which the label editor works on, and
// into the label, so that the two agree. The opacities use the two-decimal format, font size and
// bar height the whole-number one.
void CAppearanceSetupDialog::ShowValues() {
    const SAppearanceFields* f = Fields();
    if (f == nullptr) return;
    typed_[kTopOpacity] = ui::FormatValue(ui::kFormat2Decimals, f->topOpacity);
    typed_[kBottomOpacity] = ui::FormatValue(ui::kFormat2Decimals, f->bottomOpacity);
    typed_[kFontSize] = ui::FormatValue(ui::kFormatWhole, f->fontSize);
    typed_[kBarHeight] = ui::FormatValue(ui::kFormatWhole, f->barHeight);
    ui::SetLabelValueF(valueLabels_[kTopOpacity], ui::kFormat2Decimals, f->topOpacity);
    ui::SetLabelValueF(valueLabels_[kBottomOpacity], ui::kFormat2Decimals, f->bottomOpacity);
    ui::SetLabelValue(valueLabels_[kFontSize], ui::kFormatWhole, f->fontSize);
    ui::SetLabelValue(valueLabels_[kBarHeight], ui::kFormatWhole, f->barHeight);
}

void CAppearanceSetupDialog::UpdateSliderPositions() {
    const SAppearanceFields* f = Fields();
    if (f == nullptr) return;
    // The order has to be that of kSliderRows, as the loop pairs positions[i] with sliders_[i]. A
    // slider that has not been made is null and skipped.
    const int32_t positions[kSliders] = {
        PositionOfOpacity(f->topOpacity), PositionOfOpacity(f->bottomOpacity),
        PositionOfFontSize(f->fontSize), PositionOfBarHeight(f->barHeight)};
    for (int32_t i = 0; i < kSliders; ++i)
        if (sliders_[i] != nullptr) sliders_[i]->SetValue(positions[i], 0);
}

// Only the texts are refreshed after the field changes: the slider already stands at the position
// that led here. An unknown slider number changes nothing.
void CAppearanceSetupDialog::MoveSlider(int32_t which, int32_t position) {
    SAppearanceFields* f = Fields();
    if (f == nullptr) return;
    switch (which) {
        case kTopOpacity:
            f->topOpacity = OpacityOfPosition(position);
            break;
        case kBottomOpacity:
            f->bottomOpacity = OpacityOfPosition(position);
            break;
        case kFontSize:
            f->fontSize = FontSizeOfPosition(position);
            break;
        case kBarHeight:
            f->barHeight = BarHeightOfPosition(position);
            break;
        default:
            return;
    }
    ShowValues();
}

void CAppearanceSetupDialog::OnEditDone(void* editor) {
    SAppearanceFields* f = Fields();
    auto* ud = static_cast<SLabelEditorUD*>(editor);
    if (f != nullptr && ud != nullptr) {
        for (int32_t i = 0; i < kSliders; ++i) {
            // The edited value is recognised by the address of its typed_ entry, which
            // AddSliderRow gave to the editor, so typed_ must not move while an editor is
            // attached.
            if (ud->variable() != &typed_[i]) continue;
            const std::string& text = typed_[i];
            switch (i) {
                case kTopOpacity:
                    f->topOpacity = TypedOpacity(text, f->topOpacity);
                    break;
                case kBottomOpacity:
                    f->bottomOpacity = TypedOpacity(text, f->bottomOpacity);
                    break;
                case kFontSize:
                    f->fontSize = TypedPercent(text, f->fontSize, kFontSizeMin, kFontSizeMax);
                    break;
                case kBarHeight:
                    f->barHeight = TypedPercent(text, f->barHeight, kBarHeightMin, kBarHeightMax);
                    break;
                default:
                    break;
            }
        }
    }
    // Runs even when the text was refused: with a font size of 100 stored and "abc" typed, the
    // field keeps 100, and label and typed_ are written from it again. A value brought into range
    // shows up the same way, and the slider follows.
    Activate(false);
}

IDialogWindow* CAppearanceSetupDialog::OpenPicker(int32_t element) {
    SAppearanceFields* f = Fields();
    const SColourRow* row = RowOfElement(element);
    gfx::IGUIWindow* window = GetWindow();
    if (f == nullptr || row == nullptr || window == nullptr) return nullptr;
    const char* name = window->GetName();
    // A window without a name is passed as an empty string. The last two arguments are the
    // element's pair of colours.
    auto* context = new ui::IColorPicker::Context(name != nullptr ? name : "",
                                                  row->preview == EPreview::kDigits,
                                                  f->colours[element][0], f->colours[element][1]);
    if (row->preview == EPreview::kPicture || row->preview == EPreview::kPanel) {
        context->Picture = row->picture;
        // kPanel sets both flags and kPicture clears both: kLookPanel gives "back_topctrl.png"
        // with true, kLookIconItem gives "icon_song.png" with false.
        context->PanelPicture = context->FullWidth = row->preview == EPreview::kPanel;
    }
    return ui::ColorPickerDialog::Open(this, context);
}

// The callback is given only the slider, so the dialog is looked up from it, and the slider's
// number is found by comparing pointers with sliders_.
void CAppearanceSetupDialog::OnSlider(int32_t position, gfx::IRenderable* slider) {
    CAppearanceSetupDialog* self = AppearanceOf(slider);
    if (self == nullptr) return;
    for (int32_t i = 0; i < kSliders; ++i)
        if (self->sliders_[i] == slider) self->MoveSlider(i, position);
}

void CAppearanceSetupDialog::OnColourButton(int32_t, gfx::IRenderable* button) {
    auto* ud = button != nullptr ? dynamic_cast<SColourButtonUD*>(button->GetUserData()) : nullptr;
    // The button is set back to 0 before the picker opens, and also when no dialog is found.
    if (auto* b = dynamic_cast<gfx::IGUIItem*>(button)) b->SetValue(0, 0);
    auto* self = ud != nullptr ? dynamic_cast<CAppearanceSetupDialog*>(ud->dialog) : nullptr;
    if (self != nullptr) self->OpenPicker(static_cast<int32_t>(ud->value));
}

void CAppearanceSetupDialog::OnThemeListRow(int32_t, gfx::IRenderable* row) {
    CAppearanceSetupDialog* self = AppearanceOf(row);
    if (self != nullptr) {
        IDialogWindow* themes = ThemeListDialog::Show();
        // The theme list becomes a child only if this dialog has none yet; otherwise it is shown
        // without being attached. The feedback below comes in either case.
        if (themes != nullptr && self->GetChildDialog() == nullptr) self->AttachChild(themes);
    }
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp::general
