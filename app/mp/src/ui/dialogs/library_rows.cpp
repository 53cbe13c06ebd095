// The library group rows: construction, layout, texts, icons, buttons and
// callbacks.
#include "ui/dialogs/library_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "oxalib/memory_file.h"
#include "oxalib/text.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"
#include "util/text.h"

namespace ovix::mp {

namespace {
namespace grow {

using dialogs::AddTo;
using dialogs::kMargin;
using dialogs::kTapMs;
using dialogs::NewItem;
using dialogs::NewTextLabel;
using dialogs::PlaceAt;
using dialogs::ShowItem;
using dialogs::Stretch;
using dialogs::TintBlended;
using dialogs::TintRgb;
using gfx::IRenderable;

// The list icon is square at this size; IconSize and Create use it for rows outside tile mode.
constexpr float kIconSide = 68;
constexpr float kCounterIconSide = 19;
constexpr float kTileSide = 220;
constexpr const char* kDurationIcon = "icon_duration.png";
constexpr const char* kRadioIcon = "icon_radio.png";
constexpr const char* kSourceIcon = "icon_source.png";
constexpr const char* kSortIcon = "icon_sort.png";
constexpr const char* kEqIcon = "button_flat_eq_on.png";

// The built-in colours while the theme leaves a slot empty.
constexpr float kDefaultIconTint[4] = {218.0f / 255, 222.0f / 255, 243.0f / 255, 0.8f};

// Held as a copy. While it is empty, Create fails for lack of a panel builder, and the methods
// that add EQ, select or state buttons return false.
SRowBuilders g_builders;

// An exact comparison that includes alpha, used to recognise a colour nobody has set. Black with
// an alpha above 0 does not count as zero.
bool IsZero(const float c[4]) { return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0; }

// Without a theme store the slot is passed as null, which selects the built-in tint. The counter
// icons below do the same with another slot of the theme.
void IconTint(float out[4]) {
    const CUITheme* t = GetThemeStore();
    dialogs::ThemeSlotOr(t != nullptr ? t->iconGroup : nullptr, kDefaultIconTint, out);
}
void CounterIconTint(float out[4]) {
    const CUITheme* t = GetThemeStore();
    dialogs::ThemeSlotOr(t != nullptr ? t->iconItem : nullptr, kDefaultIconTint, out);
}

uint32_t TextRgb() { return GetThemeStoreTextColour(); }
uint32_t SecondaryRgb() {
    const CUITheme* t = GetThemeStore();
    return t != nullptr ? t->label1Colour : CUITheme::kDefaultLabel1Colour;
}
uint32_t AlertRgb() {
    const CUITheme* t = GetThemeStore();
    return t != nullptr ? t->alertColour : CUITheme::kDefaultAlertColour;
}
uint32_t ButtonLabelRgb() {
    const CUITheme* t = GetThemeStore();
    return t != nullptr ? t->buttonLabelColour : CUITheme::kDefaultButtonLabelColour;
}
uint32_t ButtonLedRgb() {
    const CUITheme* t = GetThemeStore();
    return t != nullptr ? t->buttonLedColour : CUITheme::kDefaultButtonLedColour;
}

// Extents come straight from the bounding box, and a missing item measures 0, so callers can add
// up optional items without testing them first.
float ExtentW(gfx::IPositional* p) {
    return p != nullptr ? p->boundingBox[2] - p->boundingBox[0] : 0.0f;
}
float ExtentH(gfx::IPositional* p) {
    return p != nullptr ? p->boundingBox[3] - p->boundingBox[1] : 0.0f;
}
// Positions are given in units and extents are not: dividing by the stretch factor of the axis
// turns an extent into units. Mixing the two misplaces items as soon as a factor differs from 1.
float UnitsW(gfx::IPositional* p) { return ExtentW(p) / Stretch(0); }
float UnitsH(gfx::IPositional* p) { return ExtentH(p) / Stretch(1); }
// Converts a nominal offset into whole units, rounding to the nearest. With a vertical stretch of
// 1.25, 45 becomes 36, 16 becomes 13 (from 12.8) and -10 becomes -8.
int32_t RoundY(float n) { return static_cast<int32_t>(std::lround(n / Stretch(1))); }
int32_t RoundX(float n) { return static_cast<int32_t>(std::lround(n / Stretch(0))); }

void MoveBy(gfx::IPositional* p, float dx, float dy) {
    if (p == nullptr) return;
    const gfx::vec3 by = {dx, dy, 0};
    p->Move(&by);
}
float PosX(gfx::IPositional* p) { return p != nullptr ? p->GetPosition()->x : 0.0f; }

gfx::IGUIManager* Gui() {
    gfx::IDevice* d = DialogHost().GetDevice();
    return d != nullptr ? d->GetGUIManager() : nullptr;
}

// Removes an item from the row layer and drops the layer's reference.
void Drop(gfx::IRenderableGroup* layer, IRenderable*& item) {
    util::RemoveShared(layer, item);
    item = nullptr;
}
template <class T>
void DropAs(gfx::IRenderableGroup* layer, T*& item) {
    // A T* variable cannot bind to a reference to IRenderable*, so a base-class copy goes through
    // Drop and the typed field is cleared separately.
    IRenderable* r = item;
    Drop(layer, r);
    item = nullptr;
}

// The row an item's kind-1 user data points to (or null).
IUIPListEntry* RowOf(gfx::IObject* item) {
    if (item == nullptr) return nullptr;
    auto* data = dynamic_cast<UserData*>(item->GetUserData());
    if (data == nullptr || data->kind != UserData::kPointer || data->value == 0) return nullptr;
    // The stored integer is cast straight back with no base-class adjustment. Whoever sets such
    // user data must therefore convert the row to IUIPListEntry* first, as Create and the button
    // methods do.
    return reinterpret_cast<IUIPListEntry*>(data->value);
}
// The row type is checked before the static_cast, since a song row is an IUIPListEntry too.
// Callbacks use this as their first test and do nothing when it gives null.
UIPListGroupEntry* GroupRowOf(gfx::IObject* item) {
    IUIPListEntry* row = RowOf(item);
    if (row == nullptr || row->rowType != kRowTypeGroup) return nullptr;
    return static_cast<UIPListGroupEntry*>(row);
}

// Null text leaves the label as it is; an empty string is passed on and sets a text of length 0.
void SetLabelA(gfx::IGUITextLabel* label, const char* text) {
    if (label == nullptr || text == nullptr) return;
    label->SetTextA(text, static_cast<uint32_t>(std::strlen(text)), 0);
}

// Counts 16-bit units up to the terminator, not characters: a surrogate pair counts as 2. Null
// counts as 0.
uint32_t Length(const unsigned short* text) {
    uint32_t n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

void SetLabelFitted(gfx::IGUITextLabel* label, const unsigned short* text, int32_t width) {
    if (label == nullptr) return;
    const uint32_t n = Length(text);
    if (n == 0) {
        label->ClearText();
        return;
    }
    // A width of 0 or less is passed as 0. Casting a negative width directly would turn it into a
    // huge unsigned one.
    label->SetText(text, n, width > 0 ? static_cast<uint32_t>(width) : 0);
}

// Every item of the row layer with that stored name.
void ShowNamed(gfx::IRenderableGroup* layer, const char* name, bool shown) {
    if (layer == nullptr) return;
    // The layer itself holds the position of this walk, so the loop body must not start another
    // walk over the same layer.
    for (uint32_t more = layer->First(); more != 0; more = layer->Next()) {
        IRenderable* child = layer->Current();
        if (child != nullptr && child->GetName() != nullptr &&
            std::strcmp(child->GetName(), name) == 0)
            ShowItem(child, shown);
    }
}

// The counter slots of a kind: image file and x offset per slot.
struct SSlot {
    // Null marks an unused slot. Create stops at the first one, so the slots have to be filled
    // from 0 without gaps.
    const char* file = nullptr;
    int32_t x = 0;
};
// Chooses the small icons of the counter line, with offsets measured from where the texts start.
// DurationSlot has to agree with the slot that gets the duration icon here, since SetDuration and
// ShowDuration use it to find the label beside that icon.
void CounterSlots(uint32_t kind, uint32_t sub, const char* own, SSlot out[3]) {
    auto icon = [](uint32_t category) { return util::GetBrowseCategoryIcon(category).file; };
    const char* song = icon(5);
    const char* album = icon(3);
    const char* folder = icon(8);
    const char* year = icon(9);
    out[0] = {own, 0};
    out[1] = out[2] = SSlot{};
    switch (kind) {
        case kRowKindPlaylist:
        case kRowKindRating:
        case kRowKindTempo:
            out[0] = {song, 0};
            break;
        case kRowKindGenre:
        case kRowKindYear:
            // The all-songs row of a genre or year keeps its own icon in slot 0, with no second
            // counter.
            if (sub != kSubKindAllSongs) out[0] = {album, 0}, out[1] = {song, 77};
            break;
        case kRowKindArtist:
        case kRowKindComposer:
            if (sub == kSubKindAllSongs)
                out[0] = {song, 0}, out[1] = {kDurationIcon, 114};
            else
                out[0] = {album, 0}, out[1] = {song, 114}, out[2] = {kDurationIcon, 228};
            break;
        case kRowKindAlbum:
            // SetAlbumInfo fills these three in the same order: track count, data text, duration.
            out[0] = {song, 0}, out[1] = {year, 114}, out[2] = {kDurationIcon, 228};
            break;
        case kRowKindQueue:
            // Slot 0 keeps the row's own icon, set above, so the queue has two counters and its
            // duration is in slot 1.
            out[1] = {kDurationIcon, 114};
            break;
        case kRowKindStreaming:
            // Leaves the row without counter icons. Create still makes the label of slot 0, so a
            // count can be shown.
            out[0] = SSlot{};
            break;
        case kRowKindFolder:
            if (sub == kSubKindAllSongs)
                out[0] = {song, 0}, out[1] = {kDurationIcon, 114};
            else if (sub == kSubKindFolderDir)
                out[0] = {folder, 0}, out[1] = {kDurationIcon, 114};
            else
                out[0] = {folder, 0}, out[1] = {song, 114}, out[2] = {kDurationIcon, 228};
            break;
        case kRowKindSource:
            // The radio counter needs a platform feature this host lacks.
            out[0] = {song, 0};
            break;
        default:  // 1, 6 and every kind above 14: the own record
            break;
    }
}

// The 68 x 68 icon size, or the tile's.
void IconSize(const UIPListGroupEntry* row, float out[2]) {
    if ((row->rowFlags & UIPListGroupEntry::kTileMode) != 0 && row->rowLayer != nullptr) {
        out[0] = ExtentW(row->rowLayer);
        // The height of the layer is in units while image sizes are not, so it is multiplied back;
        // the width is used as it stands, matching how Create sizes the tile.
        out[1] = Stretch(1) * ExtentH(row->rowLayer);
    } else {
        out[0] = out[1] = kIconSide;
    }
}

// Called again after events that can change the icon's size or the layout: a new icon, a loaded
// texture, a layer update. It works from the current boxes, so repeated calls do not add up.
void PlaceIcon(UIPListGroupEntry* row) {
    if (row->icon == nullptr || row->rowLayer == nullptr) return;
    if ((row->rowFlags & UIPListGroupEntry::kTileMode) != 0) {
        // A tile centres its icon across the layer at y 0; a list row puts it at the left, after
        // any sort icon, and centres it vertically.
        PlaceAt(row->icon, (UnitsW(row->rowLayer) - UnitsW(row->icon)) * 0.5f, 0);
        return;
    }
    float x = 5;
    if (row->sortIcon != nullptr) x += UnitsW(row->sortIcon) + kMargin;
    PlaceAt(row->icon, x, (UnitsH(row->rowLayer) - UnitsH(row->icon)) * 0.5f);
}

// The buffer suffices for any int32_t: the longest text, -2147483648, takes 11 characters and the
// terminator.
void SetCounter(gfx::IGUITextLabel* label, int32_t n) {
    if (label == nullptr) return;
    char text[16];
    util::FormatShort(text, "%d", n);
    SetLabelA(label, text);
}

// The multi-selection key of a row: {kind, id} for a group row, the bound
// list and the track for a song row; kind 0 when it has none.
SRowKey KeyOf(const IUIPListEntry* row) {
    SRowKey key;
    if (row->rowType == kRowTypeGroup) {
        key.kind = row->kind;
        key.id = row->itemId;
    } else if (row->selectionListKind != 0) {
        key.kind = row->selectionListKind;
        key.id = row->selectionListId;
        key.trackId = row->itemId;
    }
    return key;
}

// Changes the look of the panel alone. The selection itself is kept by the host, and callers ask
// it through IsSelected before they choose the look.
void SetSelectedLook(IUIPListEntry* row, bool selected) {
    if (row->panel == nullptr) return;
    if (selected)
        row->panel->SetStateBit(2, 0);
    else
        row->panel->ClearStateBit(2, 0);
}

// A press of the panel: a long press (held for its hold time, or a last
// touch state of 3), a tap (not long, held longer than kTapMs), or neither.
enum class EPress { kNone, kTap, kLong };
EPress PressOf(IRenderable* item) {
    auto* gui_item = dynamic_cast<gfx::IGUIItem*>(item);
    // The long press is tested first because a button held that long has also passed kTapMs and
    // would otherwise count as a tap.
    if (util::IsClickEvent(gui_item)) return EPress::kLong;
    auto* button = dynamic_cast<gfx::IGUIButton*>(item);
    if (button != nullptr && button->GetPressDuration() > kTapMs) return EPress::kTap;
    // Reached for a button released too early and for an item that is not a button. OnClick
    // ignores such a press, while OnCategoryClick treats whatever is not long as a tap.
    return EPress::kNone;
}

void ResetPanel(IUIPListEntry* row) {
    if (row->panel != nullptr) row->panel->SetValue(0, 0);
}

// The management dialog a long press on the row opens: true when one was
// made (while the library dialogs' classes are not registered, none is, and
// the press opens the item instead).
bool OpenManageDialog(UIPListGroupEntry* row, uint32_t category, bool station_layer) {
    const SItemKey key{static_cast<int32_t>(row->kind), row->itemId};
    const auto sub = static_cast<int32_t>(row->subKind);
    switch (category) {
        case 5:  // songs
            return SongTopManageDialog::Show() != nullptr;
        case 6:  // queue
            return QueueManageDialog::Show() != nullptr;
        case 7:  // radio
            // In the station layer the row's id is a station id; elsewhere a streaming row is a
            // group like the others.
            return (station_layer ? RadioManageDialog::Show(row->itemId)
                                  : ShowGroupManageDialog(key, sub)) != nullptr;
        case 12: {  // source
            std::u16string name;
            // unsigned short and char16_t are different types even where they have the same size,
            // so the name is converted unit by unit.
            for (uint32_t i = 0; i < row->name.length(); ++i) name += char16_t(row->name.data[i]);
            // The pointer lives as long as the local string, which is enough because
            // SourceManageDialog::Show copies the characters into its record.
            return SourceManageDialog::Show(static_cast<uint32_t>(row->itemId), name.c_str()) !=
                   nullptr;
        }
        default:
            return ShowGroupManageDialog(key, sub) != nullptr;
    }
}

}  // namespace grow
}  // namespace

// Copies the struct, so the caller's need not outlive the call. Null puts back an empty set. Rows
// need the panel builder in place before Create runs.
void SetRowBuilders(const SRowBuilders* builders) {
    grow::g_builders = builders != nullptr ? *builders : SRowBuilders{};
}
const SRowBuilders& RowBuilders() { return grow::g_builders; }

IUIPListEntry::~IUIPListEntry() {
    // Items in the layer keep this row's address in their user data, and another holder of the
    // layer could keep them alive. The owner is therefore dealt with while the layer is still at
    // hand, before it is dropped below.
    ForgetOwner(rowLayer, static_cast<IUIPListEntry*>(this));
    util::RemoveShared(parentGroup, rowLayer);
    parentGroup = nullptr;
    name = oxa::strings::fstring<unsigned short>();
}

UIPListGroupEntry::UIPListGroupEntry(uint32_t row_kind) {
    kind = row_kind;
    // The sub-kind starts equal to the kind. Create reads it to choose counters and art, so a row
    // that needs another sub-kind must have it set before Create.
    subKind = row_kind;
    rowType = kRowTypeGroup;
}

// Gives 1 where CounterSlots uses two slots ending in the duration, otherwise 2. Kinds without a
// duration, such as playlists, also get 2; Create made no label there, so the duration methods
// return without effect.
int32_t UIPListGroupEntry::DurationSlot() const {
    if (kind == kRowKindQueue) return 1;
    if ((kind == kRowKindArtist || kind == kRowKindFolder || kind == kRowKindComposer) &&
        (subKind == kSubKindAllSongs || subKind == kSubKindFolderDir))
        return 1;
    return 2;
}

// Builds the row from the back to the front: layer, panel, name plate, icon, texts, counters.
// Later steps read what earlier ones stored, such as the tile flag, the plate and the icon's
// width, so the order matters. A false return can leave a partly filled layer in rowLayer.
bool UIPListGroupEntry::Create(int32_t display_mode, gfx::IGUIManager* gui,
                               const util::SIconDesc& icon_record, const float tint[4],
                               bool two_line_flag) {
    using namespace grow;
    if (gui == nullptr) gui = Gui();
    if (gui == nullptr) return false;
    // Albums and sources have a second text line whatever the caller asks for. Only two-line rows
    // get a subNameLabel.
    const bool two_line = two_line_flag || kind == kRowKindAlbum || kind == kRowKindSource;
    auto* layer = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (layer == nullptr) return false;
    layer->SetName("Lyr[PL-GROUP]");
    // The refresh hook finds the row through this user data, so it has to be set before
    // OnLayerUpdate is called further down.
    layer->SetUserData(new UserDataPtr(static_cast<IUIPListEntry*>(this)));
    if (rowLayer != nullptr) rowLayer->Release();
    rowLayer = layer;

    const bool tile = display_mode == 1;
    // Set before any item is added, because SetIcon, PlaceIcon, CreateCounterLabel and
    // GetTextWidth read the flag from the row and not from a parameter.
    if (tile) rowFlags |= kTileMode;
    const SDialogLayout layout = CurrentDialogLayout();
    float w, h;
    if (tile) {
        w = kTileSide;
        // Dividing by the vertical stretch keeps the tile square on screen: at 1.25 the height is
        // 176 units, and 176 times 1.25 is 220 again.
        h = kTileSide / Stretch(1);
    } else {
        w = static_cast<float>(layout.width - kMargin - (layout.wide ? 143 : 0));
        h = 80 / Stretch(1);
    }
    layer->SetBoxes(0, 0, w, h);

    // Comes before the text position is worked out, since the width of the sort icon moves the
    // icon and the texts to the right. The result is not checked: the row is built without the
    // icon if this fails.
    if (kind == kRowKindSource && !tile && !DialogHost().IsSourceSortHidden())
        AddSortIcon(this, true);

    // The background panel, behind everything else.
    if (g_builders.panel == nullptr) return false;
    float colours[3][4];
    dialogs::ListRowColour(colours[0]);
    dialogs::ListRowColour(colours[1]);
    dialogs::ListHighlightColour(colours[2]);
    // Indexed by kind minus 1. Kind 1 holds the top-level categories and has its own handler;
    // kinds 15, 17 and 20 to 25 do not react to a press.
    static const gfx::GUIValueCallback kClicks[26] = {
        &OnCategoryClick, &OnClick, &OnClick, &OnClick, &OnClick, &OnClick, &OnClick,
        &OnClick,         &OnClick, &OnClick, &OnClick, &OnClick, &OnClick, &OnClick,
        nullptr,          &OnClick, nullptr,  &OnClick, &OnClick, nullptr,  nullptr,
        nullptr,          nullptr,  nullptr,  nullptr,  &OnClick};
    // Kind 0 and kinds above 26 get no handler, and the range test keeps them from indexing
    // outside the table.
    const gfx::GUIValueCallback click = kind >= 1 && kind <= 26 ? kClicks[kind - 1] : nullptr;
    gfx::IGUIButton* p = g_builders.panel(DialogHost().GetDevice(), nullptr, "DB-GROUP", w, h,
                                          colours, click, static_cast<IUIPListEntry*>(this));
    if (p == nullptr) return false;

    // Which kinds show art, and which re-check their look when shown.
    constexpr uint32_t kShowKinds = 0x17A3C;  // 2-5, 9, 11-14, 16
    // Artists, composers and similar groups take art except in their all-songs row. For folders it
    // is the other way round: the all-songs row is among the few sub-kinds that take it.
    const bool art_kind =
        ((kind >= 2 && kind <= 5) || kind == kRowKindComposer)
            ? subKind != kSubKindAllSongs
            : (kind == kRowKindFolder &&
               (subKind == kSubKindAllSongs || subKind == 9 || subKind == kSubKindHeader));
    // The bound keeps the shift within 32 bits for large kinds; bit 16 is the highest one set in
    // the mask.
    const bool shows = kind < 17 && ((kShowKinds >> kind) & 1) != 0;
    // Art wins over the plain callback when the host has it enabled for this kind. With art
    // disabled, a kind in the mask still gets OnShow, which keeps its selection and EQ button up
    // to date.
    if (art_kind && DialogHost().IsGroupArtEnabled(kind))
        visibilityCallback = &OnShowWithArt;
    else if (shows)
        visibilityCallback = &OnShow;
    if (shows || visibilityCallback == &OnShowWithArt) p->SetStateCallback(&OnPanelState);

    // Click and state callbacks receive the panel and not the row; GroupRowOf gets back to the row
    // through this pointer.
    p->SetUserData(new UserDataPtr(static_cast<IUIPListEntry*>(this)));
    if (!AddTo(layer, p, 1)) return false;
    panel = p;

    if (tile) {
        float plate_colour[4];
        dialogs::ListRowColour(plate_colour);
        plate_colour[3] = 0.6f;
        // The plate lies behind the texts at the bottom of the tile, and is 8 higher when there is
        // a second line: 69 instead of 61, plus half a margin.
        const float plate[2] = {Stretch(0) * w,
                                static_cast<float>(kMargin / 2 + (two_line ? 69 : 61))};
        const float origin[2] = {0, 0};
        IRenderable* r = util::CreateRectItem(plate, plate_colour, origin);
        // The plate has to be in place before the icon is set: SetIcon inserts a tile's image
        // relative to it.
        if (r != nullptr && AddTo(layer, r)) namePlate = r;
    }

    // Kept for later: when a texture fails to load, the replacement icon is tinted with this
    // colour.
    if (tint != nullptr) std::copy(tint, tint + 4, signTint);
    if (icon_record.file != nullptr) {
        float size[2] = {kIconSide, kIconSide};
        if (tile) size[0] = w, size[1] = Stretch(1) * h;
        IRenderable* image =
            util::CreateImageItem(DialogHost().GetDevice(), icon_record.file, size);
        if (image != nullptr) SetIcon(image, tint);
    }

    // Where the texts start.
    float lead = icon != nullptr ? ExtentW(icon) : 0.0f;
    if (sortIcon != nullptr) lead += ExtentW(sortIcon) + kMargin;
    const float text_x = lead / Stretch(0) + kMargin + (lead != 0 ? kMargin / 2 : -(kMargin / 2));
    const float origin[2] = {text_x, 0};

    gfx::IGUITextLabel* name_label = NewTextLabel(gui, "Lbl[NAME]", "FreeSansBold16", TextRgb());
    if (name_label == nullptr) return false;
    PlaceAt(name_label, text_x, static_cast<float>(RoundY(45)));
    if (!AddTo(layer, name_label)) return false;
    firstLabel = name_label;

    SSlot slots[3];
    CounterSlots(kind, subKind, icon_record.file, slots);
    // The first counter label is made for all kinds, even if CounterSlots gives no icon, so
    // SetCountText has something to write to.
    if (!CreateCounterLabel(origin, 0)) return false;
    float counter_tint[4];
    CounterIconTint(counter_tint);
    IRenderable* counter_icons[3] = {nullptr, nullptr, nullptr};
    for (int32_t s = 0; s < 3 && slots[s].file != nullptr; ++s) {
        // Slot 0 already has its label from above, so this creates the labels of slots 1 and 2.
        if (counterLabels[s] == nullptr && !CreateCounterLabel(origin, s)) return false;
        const float size[2] = {kCounterIconSide, kCounterIconSide};
        IRenderable* image = util::CreateImageItem(DialogHost().GetDevice(), slots[s].file, size);
        if (image == nullptr) return false;
        // The file name doubles as the item's name. ShowNamed looks for it when the duration or
        // radio icon is shown or hidden.
        image->SetName(slots[s].file);
        TintBlended(image, counter_tint);
        PlaceAt(image, text_x + static_cast<float>(slots[s].x), static_cast<float>(RoundY(16)));
        if (!AddTo(layer, image)) return false;
        counter_icons[s] = image;
        // The label was created at text_x, so it is moved by the offset of its slot plus 25. At a
        // stretch of 1 the third album counter has its icon at text_x + 228 and its label at
        // text_x + 253, which leaves 6 after the 19-wide icon.
        MoveBy(counterLabels[s], static_cast<float>(slots[s].x + RoundX(25)), 0);
    }
    if (kind == kRowKindRating) {
        for (int32_t s = 0; s < 3; ++s) {
            MoveBy(counterLabels[s], 5, static_cast<float>(RoundY(-5)));
            MoveBy(counter_icons[s], 5, static_cast<float>(RoundY(-5)));
        }
    }
    // Makes room for the second line between name and counters. At a vertical stretch of 1 the
    // name goes from 45 to 53, the new line stands at 30, the counter labels go from 20 to 10 and
    // their icons from 16 to 6.
    if (two_line) {
        MoveBy(firstLabel, 0, static_cast<float>(RoundY(8)));
        for (int32_t s = 0; s < 3; ++s) {
            MoveBy(counterLabels[s], 0, static_cast<float>(RoundY(-10)));
            MoveBy(counter_icons[s], 0, static_cast<float>(RoundY(-10)));
        }
        gfx::IGUITextLabel* sub =
            NewTextLabel(gui, "Lbl[SUB-NAME]", "FreeSansBold12", tile ? TextRgb() : SecondaryRgb());
        if (sub == nullptr) return false;
        PlaceAt(sub, text_x, static_cast<float>(RoundY(30)));
        if (!AddTo(layer, sub)) return false;
        subNameLabel = sub;
    }

    if (layer->refreshData != nullptr) layer->refreshData->Destroy();
    layer->refreshData = nullptr;
    layer->refreshHook = &OnLayerUpdate;
    // The hook is run once by hand so the icon is placed at once. The stamp set afterwards records
    // the layout generation this row was built for.
    OnLayerUpdate(layer, nullptr);
    layer->refreshStamp = gfx::Module().layoutGeneration;

    // Changes the x positions worked out above for list rows and leaves the heights of the texts
    // alone. The icon covers the tile, so the texts start at the left edge over the plate and not
    // beside the icon.
    if (tile) {
        const float x0 = static_cast<float>(kMargin / 2);
        if (firstLabel != nullptr) firstLabel->SetX(x0);
        if (subNameLabel != nullptr) subNameLabel->SetX(x0);
        PlaceAt(icon, 0, 0);
        static constexpr float kTileCounterX[3] = {0, 57, 124};
        for (int32_t s = 0; s < 3; ++s) {
            if (counter_icons[s] != nullptr) counter_icons[s]->SetX(x0 + kTileCounterX[s]);
            if (counterLabels[s] != nullptr)
                counterLabels[s]->SetX(
                    (counter_icons[s] != nullptr ? PosX(counter_icons[s]) : x0 + kTileCounterX[s]) +
                    static_cast<float>(RoundX(23)));
        }
    }
    return true;
}

// Takes just the x from origin; the height is fixed, and Create moves the label afterwards. It
// does not look for an existing label in the slot, so the caller checks that first.
bool UIPListGroupEntry::CreateCounterLabel(const float origin[2], int32_t slot) {
    using namespace grow;
    if (slot < 0 || slot > 2 || rowLayer == nullptr) return false;
    gfx::IGUIManager* gui = Gui();
    if (gui == nullptr) return false;
    const bool tile = (rowFlags & kTileMode) != 0;
    // One name for the three: the object tree lists them in slot order.
    gfx::IGUITextLabel* label =
        NewTextLabel(gui, "Lbl[COUNTER]", "FreeSans12", tile ? TextRgb() : SecondaryRgb());
    if (label == nullptr) return false;
    PlaceAt(label, origin[0], static_cast<float>(RoundY(20)));
    if (!AddTo(rowLayer, label)) return false;
    counterLabels[slot] = label;
    return true;
}

void UIPListGroupEntry::SetCountText(int32_t n) { grow::SetCounter(counterLabels[0], n); }

void UIPListGroupEntry::SetSecondCount(int32_t n) { grow::SetCounter(counterLabels[1], n); }

void UIPListGroupEntry::SetCounts(int32_t a, int32_t b) {
    grow::SetCounter(counterLabels[0], a);
    grow::SetCounter(counterLabels[1], b);
}

// Null and empty text both show a placeholder, so the icon beside it does not stand alone.
void UIPListGroupEntry::SetSecondText(const unsigned short* text) {
    if (counterLabels[1] == nullptr) return;
    if (grow::Length(text) == 0)
        grow::SetLabelA(counterLabels[1], "-/-");
    else
        counterLabels[1]->SetText(text, grow::Length(text), 0);
}

void UIPListGroupEntry::ShowSecondCounter(const char* text, bool show) {
    if (counterLabels[1] == nullptr || rowLayer == nullptr) return;
    grow::ShowNamed(rowLayer, grow::kRadioIcon, show);
    grow::ShowItem(counterLabels[1], show);
    // The text is replaced only when the counter is shown; a hidden label keeps its old one. Null
    // becomes an empty text, since SetLabelA would ignore it and leave the previous value.
    if (show) grow::SetLabelA(counterLabels[1], text != nullptr ? text : "");
}

void UIPListGroupEntry::SetDuration(int64_t ms) {
    const int32_t slot = DurationSlot();
    gfx::IGUITextLabel* label = counterLabels[slot];
    if (label == nullptr) return;
    // A negative duration means unknown and hides both icon and label. A later valid value sets
    // the text but does not show them again; that takes ShowDuration(true).
    if (ms < 0) {
        grow::ShowNamed(rowLayer, grow::kDurationIcon, false);
        grow::ShowItem(label, false);
        return;
    }
    char text[16];
    // 3723000 ms gives 01:02:03. Hours are not wrapped into days, so 100 hours show as 100:00:00,
    // and fractions of a second are cut off.
    util::FormatShort(text, "%02d:%02d:%02d", static_cast<int>(ms / 3600000),
                      static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60));
    grow::SetLabelA(label, text);
}

void UIPListGroupEntry::ShowDuration(bool show) {
    gfx::IGUITextLabel* label = counterLabels[DurationSlot()];
    if (label == nullptr) return;
    grow::ShowNamed(rowLayer, grow::kDurationIcon, show);
    grow::ShowItem(label, show);
}

void UIPListGroupEntry::SetAlbumInfo(int32_t track_count, const unsigned short* data_text,
                                     int64_t duration_ms) {
    SetCountText(track_count);
    SetSecondText(data_text);
    SetDuration(duration_ms);
}

// Gives the letter under which the row is indexed: A to Z, or # for the rest. A sort letter of b
// gives B, while 7 and [ give #.
unsigned short UIPListGroupEntry::ComputeIndexLetter(
    const oxa::strings::fstring<unsigned short>& text) {
    unsigned short c = util::GetSortLetter(text);
    if (c > 'Z') {
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned short>(c - 32);
        else if (!((c >= 91 && c <= 96) || (c >= 123 && c <= 126)))
            c = static_cast<unsigned short>(oxa::strings::char_to_upper(c));
    }
    return c >= 'A' && c <= 'Z' ? c : static_cast<unsigned short>('#');
}

void UIPListGroupEntry::SetRowText(const unsigned short* text, uint64_t id, int32_t count) {
    itemId = id;
    name.assign(text, grow::Length(text));
    // Measured from the items the row has now and then stored, because OnLayerUpdate fits the name
    // again with this stored width. The icon, sort icon and first select button should therefore
    // be in place before the text is set.
    textWidth = GetTextWidth();
    grow::SetLabelFitted(firstLabel, name.data, textWidth);
    indexLetter = ComputeIndexLetter(name);
    SetCountText(count);
}

void UIPListGroupEntry::SetAlbumItem(const unsigned short* album_name,
                                     const unsigned short* artist_text, uint64_t id,
                                     int32_t count) {
    // One-line rows have no sub-name label, and without artist text there is nothing to put in it;
    // both cases are handled as a plain row, leaving the second line unchanged.
    if (artist_text == nullptr || subNameLabel == nullptr) {
        SetRowText(album_name, id, count);
        return;
    }
    const int32_t d = GetTextWidth();
    itemId = id;
    name.assign(album_name, grow::Length(album_name));
    textWidth = d;
    grow::SetLabelFitted(firstLabel, name.data, d);
    indexLetter = ComputeIndexLetter(name);
    grow::SetLabelFitted(subNameLabel, artist_text, d);
    SetCountText(count);
}

// Takes the layer's width and subtracts what stands beside the name. A list row 600 wide with a 68
// icon and nothing else leaves 532 minus two margins. In a tile the icon lies behind the text, so
// it is not subtracted. The result can drop to 0 or below, which SetLabelFitted handles.
int32_t UIPListGroupEntry::GetTextWidth() const {
    if (rowLayer == nullptr) return 0;
    const bool tile = (rowFlags & kTileMode) != 0;
    float w = grow::ExtentW(rowLayer);
    if (!tile && icon != nullptr) w -= grow::ExtentW(icon);
    if (sortIcon != nullptr) w -= grow::ExtentW(sortIcon) + grow::kMargin;
    if (selectButtons[0] != nullptr) w -= grow::ExtentW(selectButtons[0]);
    if (!tile) w -= 2 * grow::kMargin;
    return static_cast<int32_t>(w);
}

// A record without a file leaves the present icon alone. The direct way creates the image before
// SetIcon swaps it in; the other way removes the old icon first and hands over a callback that
// places the image again once it has loaded.
void UIPListGroupEntry::LoadIcon(const util::SIconDesc& record, bool direct, const float tint[4]) {
    if (record.file == nullptr) return;
    float size[2];
    grow::IconSize(this, size);
    gfx::IRenderable* image = nullptr;
    if (direct) {
        image = util::CreateImageItem(DialogHost().GetDevice(), record.file, size);
    } else {
        grow::Drop(rowLayer, icon);
        // The callback may run after the row has gone, so it reaches the row through row_ and
        // tests it for null.
        auto* callback = new SIconCallback(this);
        const util::SImageSource source = {record.file, nullptr};
        image = util::CreateImageTexture(&source, size, nullptr, 1, size, callback,
                                         (rowFlags & kTileMode) != 0 ? 5u : 1u);
    }
    SetIcon(image, tint);
}

void UIPListGroupEntry::LoadIconData(const void* bytes, uint32_t size_bytes, const float tint[4]) {
    LoadIconData(bytes, size_bytes, tint, util::ImageClassANY());
}

void UIPListGroupEntry::LoadIconData(const void* bytes, uint32_t size_bytes, const float tint[4],
                                     const ovix::SIdRecord& imageClass) {
    // Empty data keeps the present icon. Past this point the old icon is removed, so a failure
    // further down leaves the row without one.
    if (bytes == nullptr || size_bytes == 0) return;
    float size[2];
    grow::IconSize(this, size);
    grow::Drop(rowLayer, icon);
    ovix::IFile* file = ovix::OpenMemoryFile(bytes, size_bytes, "rb", true);
    if (file == nullptr) return;
    auto* callback = new SIconCallback(this);
    gfx::IRenderable* image = util::CreateTextureFromFile(
        file, imageClass.class_id != 0 ? imageClass : util::ImageClassANY(), size, nullptr, 1, size,
        callback, (rowFlags & kTileMode) != 0 ? 5u : 1u);
    // A texture took the file's reference over; a failed one left it here.
    if (image == nullptr) file->Release();
    SetIcon(image, tint);
}

// Takes over the caller's reference to the image and replaces the current icon. A null image just
// removes the icon, which is how a failed load ends up here.
void UIPListGroupEntry::SetIcon(gfx::IRenderable* image, const float tint[4]) {
    if (image != nullptr) grow::TintBlended(image, tint);
    grow::Drop(rowLayer, icon);
    if (image == nullptr) return;
    if (rowLayer == nullptr) {
        image->Release();
        return;
    }
    if ((rowFlags & kTileMode) != 0 && namePlate != nullptr) {
        // A tile's image covers the whole tile, so it is inserted at the plate; added on top, it
        // would hide the name and counters. A refused insert leaves the reference here, hence the
        // Release.
        if (rowLayer->Insert(image, namePlate, 0) != 0) {
            image->Release();
            return;
        }
    } else if (!grow::AddTo(rowLayer, image)) {
        return;
    }
    // Stored after the layer has accepted the image, so icon does not point to an item outside the
    // layer.
    icon = image;
    grow::PlaceIcon(this);
}

// Can be called repeatedly: ShowRow does so when the row appears, and an existing button counts as
// success.
bool UIPListGroupEntry::AddEqButton() {
    if (eqButton != nullptr) return true;
    if (grow::g_builders.button == nullptr || rowLayer == nullptr) return false;
    float tint[4];
    UnpackColour(grow::SecondaryRgb(), 1.0f, tint);
    gfx::IGUIButton* b = grow::g_builders.button(DialogHost().GetDevice(), nullptr, grow::kEqIcon,
                                                 tint, 42 * grow::Stretch(0), 42 * grow::Stretch(1),
                                                 &OnEqButton, static_cast<IUIPListEntry*>(this));
    if (b == nullptr) return false;
    // In a tile the button goes to the top right corner over the image; in a list row it stands
    // two margins from the right edge at a fixed height.
    if ((rowFlags & kTileMode) != 0) {
        const float offset[2] = {-static_cast<float>(grow::kMargin),
                                 -static_cast<float>(grow::kMargin)};
        b->AlignIn(gfx::ALIGN_RIGHT | gfx::ALIGN_TOP, rowLayer, offset);
    } else {
        b->AlignXIn(gfx::ALIGN_RIGHT, rowLayer, -2.0f * grow::kMargin);
        b->SetY(4 / grow::Stretch(1));
    }
    grow::TintRgb(b, grow::SecondaryRgb(), 0.8f);
    if (!grow::AddTo(rowLayer, b)) return false;
    eqButton = b;
    return true;
}

// Adds two items, the visible icon and an event hook over the same area. The row may be of any
// type, but the default callback reacts to group rows alone, so other rows need their own. If the
// hook fails, the result is false although the icon is already in place.
bool UIPListGroupEntry::AddSortIcon(IUIPListEntry* row, bool visible, gfx::EventCallback callback) {
    if (row == nullptr || row->rowLayer == nullptr) return false;
    const float size[2] = {0, 0};
    gfx::IRenderable* image =
        util::CreateImageItem(DialogHost().GetDevice(), grow::kSortIcon, size);
    if (image == nullptr) return false;
    grow::PlaceAt(image, 5, 10);
    grow::TintRgb(image, dialogs::ThemeAccent(), 0.65f);
    image->SetVisible(visible ? 1 : 0);
    // Enlarges the touch area beyond the small image. This must come before the hook is set up,
    // since the hook copies both boxes.
    image->eventBox[2] += 40;
    image->eventBox[3] += 20;
    image->SetUserData(new UserDataPtr(row));
    image->SetEventCallback(callback != nullptr ? callback : &OnSortIcon);
    if (!grow::AddTo(row->rowLayer, image)) return false;
    row->sortIcon = image;
    gfx::IGUIManager* gui = grow::Gui();
    auto* hook = grow::NewItem<gfx::IGUIEventHook>(gui, gfx::CLSID_GUIEventHook);
    if (hook == nullptr) return false;
    hook->SetName("IEHook[SORT]");
    hook->SetUserData(new UserDataPtr(row));
    hook->SetEventCallback(callback != nullptr ? callback : &OnSortIcon);
    std::copy(image->boundingBox, image->boundingBox + 4, hook->boundingBox);
    std::copy(image->eventBox, image->eventBox + 4, hook->eventBox);
    hook->SetPosition(image->GetPosition());
    return grow::AddTo(row->rowLayer, hook);
}

// A row holds at most two of these. With both present the call reports success, adds nothing and
// leaves label_out unwritten; empty text is refused.
bool UIPListGroupEntry::AddSelectButton(gfx::GUIValueCallback callback, const unsigned short* text,
                                        const float tint[4], gfx::IGUITextLabel** label_out) {
    if (selectButtons[0] != nullptr && selectButtons[1] != nullptr) return true;
    if (grow::Length(text) == 0) return false;
    if (grow::g_builders.radioSwitch == nullptr || rowLayer == nullptr) return false;
    SRowBuilders::SSwitch params;
    params.text = text;
    params.click = callback;
    params.owner = static_cast<IUIPListEntry*>(this);
    // A null or all-zero tint leaves the tints of the params struct as they were; any other colour
    // goes into all of them.
    if (tint != nullptr && !grow::IsZero(tint))
        for (auto& t : params.tints) std::copy(tint, tint + 4, t);
    gfx::IGUITextLabel* label = nullptr;
    params.label = &label;
    gfx::IGUIButton* b = grow::g_builders.radioSwitch(DialogHost().GetDevice(), nullptr, params);
    if (b == nullptr) return false;
    b->SetName("But[SELECT]");
    b->SetUserData(new UserDataPtr(static_cast<IUIPListEntry*>(this)));
    // The builder's touch area already reaches 10 units past every side.
    const float extra = grow::Stretch(0) * grow::kMargin / 2;
    // Widens the box by half a margin on both sides before aligning, so the alignment and the
    // later GetTextWidth work with the wider button.
    b->boundingBox[0] -= extra;
    b->boundingBox[2] += extra;
    const float offset[2] = {-static_cast<float>(grow::kMargin), 0};
    b->AlignIn(gfx::ALIGN_RIGHT | gfx::ALIGN_VCENTER, rowLayer, offset);
    if (label != nullptr) {
        grow::TintRgb(label, grow::ButtonLabelRgb());
        // Down by one line of the label's font: the label stands above the
        // switch, so the pair is centred.
        auto* text = dynamic_cast<gfx::CGUITextLabel*>(label);
        if (text != nullptr && text->GetFont() != nullptr)
            b->MoveY(-text->GetFont()->GetPixelSize()[1] / grow::Stretch(1));
    }
    if (!grow::AddTo(rowLayer, b)) return false;
    if (label_out != nullptr) *label_out = label;
    // Takes the first free place. GetTextWidth subtracts the button in place 0, so the first
    // button decides how much room the name has.
    selectButtons[selectButtons[0] == nullptr ? 0 : 1] = b;
    return true;
}

// Replaces the row's icon with a switch that shows the same picture in different tints. State 1
// starts switched on, all others off, and state 3 is the locked one with a yellow tint.
bool UIPListGroupEntry::AddStateButton(gfx::GUIValueCallback callback, int32_t state) {
    if (grow::g_builders.radioSwitch == nullptr || rowLayer == nullptr) return false;
    SRowBuilders::SSwitch params;
    params.click = callback;
    // Source rows get a default handler when the caller gives none. A locked source gets the one
    // that undoes the press.
    if (params.click == nullptr && kind == kRowKindSource)
        params.click = state == 3 ? &OnLockedStateButton : &OnStateButton;
    params.owner = static_cast<IUIPListEntry*>(this);
    params.initialState = state == 1 ? 1 : 0;
    if (icon != nullptr) {
        // The switch takes the place of the icon, so the position is read now; the icon is dropped
        // at the end.
        params.position[0] = icon->GetPosition()->x;
        params.position[1] = icon->GetPosition()->y;
    }
    for (auto& image : params.images) image = grow::kSourceIcon;
    if (state == 3) {
        const float yellow[4] = {1, 1, 0, 0.5f};
        std::copy(yellow, yellow + 4, params.tints[0]);
    } else {
        UnpackColour(grow::ButtonLedRgb(), 0.5f, params.tints[0]);
    }
    grow::IconTint(params.tints[1]);
    grow::IconTint(params.tints[2]);
    gfx::IGUIButton* b = grow::g_builders.radioSwitch(DialogHost().GetDevice(), nullptr, params);
    if (b == nullptr) return false;
    b->SetName("But[LP-STATE]");
    b->SetUserData(new UserDataPtr(static_cast<IUIPListEntry*>(this)));
    if (!grow::AddTo(rowLayer, b)) return false;
    // Waits until the switch is in the layer. Any failure before this leaves the row with its icon
    // and colours unchanged.
    grow::Drop(rowLayer, icon);
    ApplyState(state, this);
    return true;
}

// Colours the texts by state: 0 dims them to 0.6, 1 is normal, 2 and 3 turn the name white, and -1
// gives it the alert colour. Other values change nothing.
void UIPListGroupEntry::ApplyState(int32_t state, IUIPListEntry* row) {
    if (row == nullptr) return;
    float name_c[4], counter_c[4], sub_c[4];
    const uint32_t text = grow::TextRgb(), secondary = grow::SecondaryRgb();
    switch (state) {
        case 0:
            UnpackColour(text, 0.6f, name_c);
            UnpackColour(secondary, 0.6f, counter_c);
            UnpackColour(secondary, 0.6f, sub_c);
            break;
        case 1:
            UnpackColour(text, 1, name_c);
            UnpackColour(secondary, 1, counter_c);
            UnpackColour(secondary, 1, sub_c);
            break;
        case 2:
        case 3:
            UnpackColour(0xFFFFFF, 1, name_c);
            UnpackColour(secondary, 1, counter_c);
            UnpackColour(secondary, 1, sub_c);
            break;
        case -1:
            UnpackColour(grow::AlertRgb(), 1, name_c);
            UnpackColour(secondary, 1, counter_c);
            UnpackColour(text, 1, sub_c);
            break;
        default:
            return;
    }
    grow::TintBlended(row->firstLabel, name_c);
    // Counters and sub-name exist in group rows alone; for other rows the colour of the name is
    // all that changes.
    if (row->rowType != kRowTypeGroup) return;
    auto* group = static_cast<UIPListGroupEntry*>(row);
    grow::TintBlended(group->counterLabels[0], counter_c);
    grow::TintBlended(group->subNameLabel, sub_c);
}

// Without force this can add the selected look but not take it away. With force the look follows
// the host both ways. Rows without a selection key are left alone.
void UIPListGroupEntry::RefreshSelection(IUIPListEntry* row, bool force) {
    if (row == nullptr) return;
    const SRowKey key = grow::KeyOf(row);
    if (key.kind == 0) return;
    if (DialogHost().IsSelected(key))
        grow::SetSelectedLook(row, true);
    else if (force)
        grow::SetSelectedLook(row, false);
}

namespace {

// The shared body of the visibility callbacks.
void ShowRow(ListView::ListEntryBase* entry, int32_t shown, bool with_art) {
    auto* row = dynamic_cast<IUIPListEntry*>(entry);
    if (row == nullptr) return;
    const SRowKey key = grow::KeyOf(row);
    // Stands before the test of shown, so the look is brought in line when the row is hidden as
    // well.
    if (key.kind != 0) grow::SetSelectedLook(row, DialogHost().IsSelected(key));
    if (shown == 0 || row->rowType != kRowTypeGroup) return;
    auto* group = static_cast<UIPListGroupEntry*>(row);
    // The flag keeps art from being asked for again when the row scrolls back into view after a
    // request.
    if (with_art && (group->rowFlags & UIPListGroupEntry::kArtRequested) == 0)
        DialogHost().RequestRowArt(group);
    // A preset can be bound or removed while the row is out of sight, so the button is added or
    // dropped to match when the row appears.
    if (DialogHost().HasBoundEqPreset(group->kind, group->itemId))
        group->AddEqButton();
    else
        grow::DropAs(group->rowLayer, group->eqButton);
}

}  // namespace

void UIPListGroupEntry::OnShowWithArt(ListView::ListEntryBase* entry, int32_t shown) {
    ShowRow(entry, shown, true);
}

void UIPListGroupEntry::OnShow(ListView::ListEntryBase* entry, int32_t shown) {
    ShowRow(entry, shown, false);
}

// Puts the selected look back when the panel changes state during multi-selection. It does not
// clear the look; OnClick and the visibility callbacks do that.
void UIPListGroupEntry::OnPanelState(uint32_t, uint32_t, uint32_t, gfx::IRenderable* item) {
    if (!DialogHost().IsMultiSelectMode()) return;
    UIPListGroupEntry* row = grow::GroupRowOf(item);
    if (row == nullptr || row->kind == 0) return;
    if (DialogHost().IsSelected(grow::KeyOf(row))) grow::SetSelectedLook(row, true);
}

void UIPListGroupEntry::OnLayerUpdate(gfx::IObject* layer, ovix::IDestroyable*) {
    UIPListGroupEntry* row = grow::GroupRowOf(layer);
    if (row == nullptr) return;
    grow::PlaceIcon(row);
    // Uses the width stored with the text and does not measure again. Create calls this hook
    // before the row has a name, and the size test skips the label then.
    if (row->name.size >= 2) grow::SetLabelFitted(row->firstLabel, row->name.data, row->textWidth);
}

void UIPListGroupEntry::OnCategoryClick(int32_t, gfx::IRenderable* item) {
    UIPListGroupEntry* row = grow::GroupRowOf(item);
    if (row == nullptr) return;
    // The press is read before the panel is reset, as it depends on the state of the button.
    const grow::EPress press = grow::PressOf(item);
    grow::ResetPanel(row);
    // In a category row the item id is the browser category, 0 to 12; anything larger is ignored.
    if (row->itemId > 12) return;
    const auto category = static_cast<int32_t>(row->itemId);
    IDialogHost& host = DialogHost();
    host.CloseOverlays();
    if (host.PromptSourceSetup(category)) return;
    if (category == 6) {
        OnClick(0, item);
        return;
    }
    // Categories without a top dialog, such as songs (5) and ratings (10), answer null, and the
    // long press then opens the category like a tap.
    if (press == grow::EPress::kLong && ShowTopManageDialog(category) != nullptr) return;
    host.NavigateBrowser(category);
    host.PostSaveBrowserPosition();
}

// Handles a press in three steps: too short a press just resets the panel, in multi-select mode a
// press selects or opens the dialog for the selection, and otherwise it opens a management dialog
// or the item.
void UIPListGroupEntry::OnClick(int32_t state, gfx::IRenderable* item) {
    UIPListGroupEntry* row = grow::GroupRowOf(item);
    if (row == nullptr) return;
    IDialogHost& host = DialogHost();
    host.CloseOverlays();
    const grow::EPress press = grow::PressOf(item);
    if (press == grow::EPress::kNone) {
        grow::ResetPanel(row);
        return;
    }
    const bool long_press = press == grow::EPress::kLong;
    if (host.IsMultiSelectMode() && row->kind != kRowKindSong && row->kind != kRowKindQueue &&
        host.GetSelectionKind() != 1) {
        if (long_press) {
            MultiselectManageDialog::Show();
            return;
        }
        const SRowKey key = grow::KeyOf(row);
        // In this mode the panel's value carries the selection, so the panel is not reset on this
        // path. The look is then taken from what the host reports and not from the button.
        host.SetSelected(key, state == 1);
        grow::SetSelectedLook(row, host.IsSelected(key));
        return;
    }
    grow::ResetPanel(row);
    const uint32_t category = util::ListKindToBrowseCategory(row->kind);
    if (long_press) {
        // Without a dialog for it, the long-pressed row opens like a tap.
        if (grow::OpenManageDialog(row, category, host.GetCurrentLayerMode() == 1)) return;
    } else if (category == 12 && host.IsSourceScanning(static_cast<uint32_t>(row->itemId))) {
        host.ShowNotice("NOTIFY__SOURCE_SCAN_PROGRESS", " ...");
        return;
    }
    // Header rows answer a long press, but a tap on one opens nothing.
    if (row->subKind == kSubKindHeader) return;
    if (host.PromptSourceSetup(static_cast<int32_t>(category))) return;
    host.OpenBrowserItem(row, 1);
    host.PostSaveBrowserPosition();
}

void UIPListGroupEntry::OnEqButton(int32_t, gfx::IRenderable* item) {
    UIPListGroupEntry* row = grow::GroupRowOf(item);
    if (row == nullptr) return;
    // Asked again at the press because the binding may have been removed since the row was last
    // shown.
    if (DialogHost().HasBoundEqPreset(row->kind, row->itemId))
        DialogHost().ShowBoundEqPreset(row->kind, row->itemId);
}

gfx::SEventAnswer UIPListGroupEntry::OnSortIcon(void* event, gfx::IObject* item) {
    UIPListGroupEntry* row = grow::GroupRowOf(item);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    // Events without the lowest flag bit are answered with zeros and do not open the sort widget.
    if (row == nullptr || e == nullptr || (e->flags & 1u) == 0) return {0, 0};
    DialogHost().OpenSortWidget(row);
    return {1, item->GetId()};
}

void UIPListGroupEntry::OnStateButton(int32_t state, gfx::IRenderable* item) {
    UIPListGroupEntry* row = grow::GroupRowOf(item);
    if (row == nullptr) return;
    // The colours change at once, while the request to the host is posted and takes effect later.
    ApplyState(state == 1 ? 2 : 0, row);
    DialogHost().PostSourceEnable(static_cast<uint32_t>(row->itemId), state == 1);
}

void UIPListGroupEntry::OnLockedStateButton(int32_t state, gfx::IRenderable* item) {
    if (grow::GroupRowOf(item) == nullptr) return;
    // Turns the switch back to its value before the press: a reported 1 becomes 0 and the other
    // way round. The source is not touched.
    if (auto* button = dynamic_cast<gfx::IGUIItem*>(item)) button->SetValue(state == 1 ? 0 : 1, 0);
}

namespace {

void ResetGroupButton(gfx::IRenderable* item) {
    if (auto* button = dynamic_cast<gfx::IGUIItem*>(item)) button->SetValue(0, 0);
}

}  // namespace

void UIPListGroupEntry::OnPlaylistRefreshSwitch(int32_t state, gfx::IRenderable* item) {
    if (grow::GroupRowOf(item) == nullptr) return;
    DialogHost().StartPlaylistRefresh(state == 1);
    DialogHost().HapticFeedback();
}

void UIPListGroupEntry::OnClearButton(int32_t, gfx::IRenderable* item) {
    UIPListGroupEntry* row = grow::GroupRowOf(item);
    if (row == nullptr) return;
    ResetGroupButton(item);
    // The counter shows 0 right away; the queue itself is cleared by the posted request that
    // follows.
    grow::SetLabelA(row->counterLabels[0], "0");
    // The queue's row in the top-level list is a category row (kind 1, id 6):
    // clearing "list kind 1" would clear nothing while the counter says 0, so
    // the queue's own list is cleared.
    const bool category_row = row->kind == kRowKindCategory;
    const auto queue = GetFixedList(kRowKindQueue);
    DialogHost().PostQueueClear(category_row ? queue.first : row->kind,
                                category_row ? queue.second : row->itemId);
    DialogHost().HapticFeedback();
}

void UIPListGroupEntry::OnAiButton(int32_t, gfx::IRenderable* item) {
    if (grow::GroupRowOf(item) == nullptr) return;
    ResetGroupButton(item);
    DialogHost().PostQueueAiTask();
    DialogHost().HapticFeedback();
}

// The button is released and the haptic feedback given even without a row; the refresh itself
// needs one.
void UIPListGroupEntry::OnStreamingRefreshButton(int32_t, gfx::IRenderable* item) {
    ResetGroupButton(item);
    if (grow::GroupRowOf(item) != nullptr) DialogHost().RefreshStreaming();
    DialogHost().HapticFeedback();
}

void UIPListGroupEntry::OnSourcesRefreshSwitch(int32_t state, gfx::IRenderable* item) {
    if (grow::GroupRowOf(item) != nullptr) DialogHost().RefreshSources(state == 1);
    DialogHost().HapticFeedback();
}

void UIPListGroupEntry::OnRecordTargetSwitch(int32_t state, gfx::IRenderable* item) {
    UIPListGroupEntry* row = grow::GroupRowOf(item);
    if (row == nullptr) return;
    IDialogHost& host = DialogHost();
    const auto source = static_cast<uint32_t>(row->itemId);
    // The host is asked for the current target before anything changes. Switching off a source
    // that is not the target also lands in the else branch and makes it the target.
    if (state != 1 && host.IsRecordTargetSource(source)) {
        // The current target cannot be switched off: choosing another one does.
        if (auto* button = dynamic_cast<gfx::IGUIItem*>(item)) button->SetValue(1, 0);
    } else {
        host.SetRecordTargetSource(source);
        // Posted after the new target is stored, so a list that is refreshed from the host finds
        // the new one.
        host.PostListRefreshByIndex(12, false);
    }
    host.HapticFeedback();
}

void UIPListGroupEntry::SIconCallback::OnTextureLoaded(gfx::ITexture* texture) {
    IUIPListEntry* target = row_.get();
    if (target == nullptr || target->rowType != kRowTypeGroup) return;
    auto* row = static_cast<UIPListGroupEntry*>(target);
    // The size of the image may not have been known when SetIcon placed it, so it is placed again
    // now.
    grow::PlaceIcon(row);
    if (texture == nullptr || row->panel == nullptr) return;
    const float* colour = texture->GetAverageColour();
    // An all-zero colour counts as having no average, and the panel then keeps its list colours.
    if (colour == nullptr || grow::IsZero(colour)) return;
    const float face[4] = {colour[0], colour[1], colour[2], 1};
    for (uint32_t s = 0; s < 3; ++s) {
        // The colour goes to the rectangles in the panel's three faces, with alpha set to 1; a
        // face that is not a group is skipped.
        auto* group = dynamic_cast<gfx::IRenderableGroup*>(row->panel->GetFace(s));
        if (group == nullptr) continue;
        for (uint32_t more = group->First(); more != 0; more = group->Next())
            if (auto* rect = dynamic_cast<gfx::IRectangle*>(group->Current()))
                grow::TintBlended(rect, face);
    }
}

// Falls back to the standard icon of the row's kind, at the size for the row's mode and in the
// tint kept by Create. The image is created directly without a callback, so a second failure does
// not come back here.
void UIPListGroupEntry::SIconCallback::OnTextureFailed(gfx::ITexture*) {
    IUIPListEntry* target = row_.get();
    if (target == nullptr || target->rowType != kRowTypeGroup) return;
    auto* row = static_cast<UIPListGroupEntry*>(target);
    float size[2];
    grow::IconSize(row, size);
    const util::SIconDesc record = util::GetListKindIcon(row->kind);
    if (record.file == nullptr) return;
    row->SetIcon(util::CreateImageItem(DialogHost().GetDevice(), record.file, size), row->signTint);
}

}  // namespace ovix::mp
