// The row makers of list dialogs: plain rows, text rows, rows with a trailing
// image button, rating rows and link rows.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ovixgfx/primitives.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view_dialog.h"
#include "uikit/image_items.h"
#include "uikit/rtl_path.h"
#include "uikit/theme_store.h"
#include "util/places/url_coding.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using dialogs::AddTo;
using dialogs::Stretch;

// The row margin in unstretched units. Bounding boxes are in stretched units, so the code below
// divides them by Stretch before it combines them with this value or passes them to a position.
constexpr int32_t kM = 10;
// The description text size rows use unless told otherwise.
constexpr int32_t kDescriptionTextSize = 13;
constexpr float kRatingStar[2] = {35, 35};
// Alignment of the rating control in its row: centred vertically, by x.
constexpr uint32_t kRatingAlign = 12;

// Null when the dialog, its device or the device's GUI manager is missing. RowSetFont accepts that
// null, so callers pass the result on unchecked.
ovix::gfx::IGUIManager* RowGui(IDialogWindow* d) {
    ovix::gfx::IDevice* device = d != nullptr ? d->GetDevice() : nullptr;
    return device != nullptr ? device->GetGUIManager() : nullptr;
}

void RowTextColour(ovix::gfx::IRenderable* r) {
    float c[4];
    UnpackColour(GetThemeStoreTextColour(), 1.0f, c);
    dialogs::TintBlended(r, c);
}

// The label may be the single-line or the multi-line kind, two separate interfaces, so both casts
// are tried. A missing manager, font or label leaves everything as it was.
void RowSetFont(ovix::gfx::IGUIManager* gui, ovix::gfx::IRenderable* label, const char* name) {
    ovix::gfx::IGUIFont* font = gui != nullptr ? gui->GetFont(name) : nullptr;
    if (font == nullptr) return;
    if (auto* one = dynamic_cast<ovix::gfx::IGUITextLabel*>(label)) one->SetFont(font);
    if (auto* multi = dynamic_cast<ovix::gfx::IGUIMultiTextLabel*>(label)) multi->SetFont(font);
}

// Takes a child out of the row layer and lets it go.
template <class T>
void RowDrop(ListView::ListEntry* e, T*& child) {
    if (child == nullptr) return;
    // The reference is released only when the layer reports 0 for the removal. The caller's
    // pointer is cleared in either case, so later null checks treat the child as gone.
    if (e->rowLayer != nullptr && e->rowLayer->Remove(child) == 0) child->Release();
    child = nullptr;
}

void RowPlaceX(ovix::gfx::IPositional* p, float x) {
    if (p == nullptr) return;
    // Works on a copy of the whole position, so y and z survive the move.
    ovix::gfx::vec3 at = *p->GetPosition();
    at.x = x;
    p->SetPosition(&at);
}

// The trailing button moves by 1.8 M outward (towards the text side in
// right-to-left mode).
void ShiftButton(ListView::ListEntry* e) { ListView::ListEntry::ShiftSwitch(e, true); }

bool LinkHasScheme(const char* text) {
    // A scheme: letters, digits, "+", "-" or "." after a first letter, then ":".
    if (text == nullptr || !std::isalpha(static_cast<unsigned char>(*text))) return false;
    // The first character that cannot belong to a scheme ends the scan, so a colon further on does
    // not count: "mailto:abc" answers true, "abc/d:e" stops at the slash and answers false. The
    // casts to unsigned char are needed because the ctype functions are undefined for negative
    // values, which UTF-8 bytes can give.
    for (const char* p = text + 1; *p != 0; ++p) {
        if (*p == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '+' && *p != '-' && *p != '.')
            return false;
    }
    return false;
}

// A row's user data until its control takes it: destroyed when the row
// cannot be made.
struct SUserDataDestroy {
    void operator()(ovix::SUserData* data) const {
        // User data is let go through its own Destroy, not through delete as unique_ptr would do
        // by default.
        if (data != nullptr) data->Destroy();
    }
};
using OwnedUserData = std::unique_ptr<ovix::SUserData, SUserDataDestroy>;

// Gives the text for display only: it is widened, shaped and turned back to UTF-8. The link that a
// press opens must keep the unshaped text. Null gives the shaped form of an empty text.
std::string LinkShaped(const char* text) {
    WText wide = util::WideFromUtf8(text != nullptr ? text : "");
    util::ShapeRtlPath(wide);
    return util::ToUtf8(wide);
}

}  // namespace

// Moves the control by 18 units outward or 12 inward, divided by the horizontal stretch, and
// mirrored in right-to-left mode. It starts from the current position, so each call adds to the
// one before, and it must run after the control has been placed. A row without a control is left
// alone.
void ListView::ListEntry::ShiftSwitch(ListEntry* entry, bool outward) {
    if (entry == nullptr || entry->control == nullptr) return;
    float dx = (outward ? 1.8f : -1.2f) * kM / Stretch(0);
    if (DialogHost().IsRightToLeft()) dx = -dx;
    const float from = entry->control->GetPosition()->x;
    float x = from + dx;
    // Outward, but inside the row and a margin from its ends, where the
    // switches of the other rows end: past the end the list's clipping cut
    // a button's face, and a wider control (a 64-unit button) taken to the
    // very end stood on the row's edge.
    if (entry->listView != nullptr) {
        const float* box = entry->control->boundingBox;
        const float w = (box[2] - box[0]) / Stretch(0);
        const auto margin = static_cast<float>(kM);
        // With stretch 1, a row 400 wide and a control 64 wide at x 320, the outward move gives
        // 338, which is cut to 400 - 64 - 10 = 326. In right-to-left mode a control at 20 would
        // reach 2 and is held at 10. The lower bound is applied last, so it wins when the row is
        // too narrow for both margins.
        x = std::max(std::min(x, entry->listView->GetRowWidth() - w - margin), margin);
    }
    RowPlaceX(entry->control, x);
    // The inner control keeps its distance.
    if (entry->innerControl != nullptr)
        RowPlaceX(entry->innerControl, entry->innerControl->GetPosition()->x + x - from);
}

// Builds a row but does not put it in the list: the caller holds it until SetEntryTexts adds it to
// the view. Flag 1 asks for a description label, flag 2 for a name of several lines. A dialog is
// needed only to find the view when none is given. A failed step returns null and frees the partly
// built row.
IListViewDialog::ListEntry* IListViewDialog::CreateRow(IListViewDialog* dialog, ListView* view,
                                                       ovix::gfx::GUIValueCallback click,
                                                       ovix::gfx::GUIValueCallback switch_callback,
                                                       const char* icon, void* switch_params,
                                                       uint32_t flags) {
    if (view == nullptr && dialog != nullptr) view = dialog->EnsureListView();
    if (view == nullptr) return nullptr;
    auto e = std::make_unique<ListEntry>();
    if (!e->Create(view, icon)) return nullptr;
    const bool made = (flags & 2) != 0 ? e->CreateMultiLineNameLabel() : e->CreateNameLabel();
    if (!made) return nullptr;
    if ((flags & 1) != 0 && !e->CreateDescLabel()) return nullptr;
    e->owner = dialog;
    if (click != nullptr) {
        auto* panel = dynamic_cast<ovix::gfx::IGUIItem*>(e->panel);
        if (panel != nullptr) {
            panel->SetValueCallback(click);
            // The click callback receives only the panel, so the dialog travels with it as the
            // panel's user data.
            panel->SetUserData(new UserDataPtr(dialog));
        }
        e->AddMarker();
    }
    if (switch_callback != nullptr) e->AddSwitch(switch_callback, switch_params, dialog);
    return e.release();
}

// The row comes back without texts and outside the list; the caller finishes it with
// SetEntryTexts.
IListViewDialog::ListEntry* IListViewDialog::CreateListEntry(
    ovix::gfx::GUIValueCallback click, ovix::gfx::GUIValueCallback switch_callback,
    const char* icon, void* switch_params, uint32_t flags) {
    if (GetDevice() == nullptr) return nullptr;
    return CreateRow(this, nullptr, click, switch_callback, icon, switch_params, flags);
}

// Prepares an entry that the caller allocated, for instance of a derived type, with the same flags
// as CreateRow but without click, marker or switch. On false the entry still belongs to the caller
// and may be partly built.
bool IListViewDialog::InitListEntry(ListView::ListEntry* entry, ListView* view, const char* icon,
                                    uint32_t flags) {
    if (entry == nullptr) return false;
    if (view == nullptr) view = EnsureListView();
    if (!entry->Create(view, icon)) return false;
    if (!((flags & 2) != 0 ? entry->CreateMultiLineNameLabel() : entry->CreateNameLabel()))
        return false;
    if ((flags & 1) != 0 && !entry->CreateDescLabel()) return false;
    entry->owner = this;
    return true;
}

IListViewDialog::ListEntry* IListViewDialog::AddListEntry(
    const char* name, const char* description, ovix::gfx::GUIValueCallback click,
    ovix::gfx::GUIValueCallback switch_callback, const char* icon, void* switch_params,
    const float control_offset[2], uint32_t flags) {
    if (GetDevice() == nullptr) return nullptr;
    const bool has_description = description != nullptr && *description != 0;
    // The public flags differ from CreateRow's: here 1 is a sort button, 2 drops the name and 4
    // asks for a name of several lines. Flags 4 with a description become 2 + 1 = 3 for CreateRow.
    // The description label depends on the text alone, so an empty description makes none.
    const uint32_t maker_flags = ((flags & 4) != 0 ? 2u : 0u) | (has_description ? 1u : 0u);
    ListEntry* e =
        CreateRow(this, nullptr, click, switch_callback, icon, switch_params, maker_flags);
    if (e == nullptr) return nullptr;
    if ((flags & 1) != 0) e->AddSortButton();
    // A row that shows only its description.
    if ((flags & 2) != 0) RowDrop(e, e->firstLabel);
    SetEntryTexts(e, name, description, control_offset, 0);
    return e;
}

IListViewDialog::ListEntry* IListViewDialog::AddListEntry(
    const char* name, const char* description, ovix::gfx::GUIValueCallback click,
    ovix::gfx::GUIValueCallback switch_callback) {
    const float none[2] = {0, 0};
    return AddListEntry(name, description, click, switch_callback, nullptr, nullptr, none, 0);
}

IListViewDialog::ListEntry* IListViewDialog::AddTextEntry(const char* text, int32_t font_size,
                                                          bool bold) {
    if (GetDevice() == nullptr) return nullptr;
    ListView* view = EnsureListView();
    if (view == nullptr) return nullptr;
    auto e = std::make_unique<ListEntry>();
    if (!e->Create(view, nullptr) || !e->CreateNameLabel() || !e->CreateDescLabel()) return nullptr;
    e->owner = this;
    // Another size selects a font by its composed name, so 16 in bold gives "FreeSansBold16". At
    // the usual size the label keeps the font it was created with.
    if (font_size != kDescriptionTextSize) {
        char font[32];
        std::snprintf(font, sizeof(font), "%s%d", bold ? "FreeSansBold" : "FreeSans", font_size);
        RowSetFont(RowGui(this), e->description, font);
    }
    // CreateNameLabel ran only as part of building the row; this row shows its text in the
    // description label alone.
    RowDrop(e.get(), e->firstLabel);
    RowTextColour(e->description);
    ListEntry* row = e.release();
    const float none[2] = {0, 0};
    SetEntryTexts(row, "", text, none, 0);
    return row;
}

// The other SetEntryTexts overloads end here. This is the step that adds the row to the view, so
// labels, control and callbacks are set up before it. With a null view the texts are set but the
// row is not added.
void IListViewDialog::SetEntryTexts(ListView* view, ListView::ListEntry* entry, const char* name,
                                    const char* description, const float control_offset[2],
                                    uint32_t flags) {
    if (entry == nullptr) return;
    // An empty or null name keeps the entry's earlier wide text instead of clearing it.
    if (name != nullptr && *name != 0) entry->text = util::WideFromUtf8(name);
    entry->SetTexts(name, description, control_offset, flags);
    if (view != nullptr) view->AddEntry(entry);
}

void IListViewDialog::SetEntryTexts(ListView* view, ListView::ListEntry* entry, const char* name,
                                    const char* description) {
    const float none[2] = {0, 0};
    SetEntryTexts(view, entry, name, description, none, 0);
}

void IListViewDialog::SetEntryTexts(ListView::ListEntry* entry, const char* name,
                                    const char* description, const float control_offset[2],
                                    uint32_t flags) {
    SetEntryTexts(EnsureListView(), entry, name, description, control_offset, flags);
}

void IListViewDialog::SetEntryTexts(ListView::ListEntry* entry, const char* name,
                                    const char* description) {
    const float none[2] = {0, 0};
    SetEntryTexts(EnsureListView(), entry, name, description, none, 0);
}

// Takes over the user data on every path: an early return destroys it, and otherwise the maker
// receives it. False means no button was made, and a control already in the row is then still
// there.
bool IListViewDialog::SetEntryButton(ListView::ListEntry* entry, const char* image,
                                     ovix::gfx::GUIValueCallback click, ovix::SUserData* user_data,
                                     const float* colour) {
    OwnedUserData owned(user_data);
    if (entry == nullptr || entry->rowLayer == nullptr || image == nullptr) return false;
    const SListDialogMakers& makers = ListDialogMakers();
    if (makers.button == nullptr) return false;
    const std::string off = std::string(image) + "_off.png", sel = std::string(image) + "_sel.png";
    const char* const frames[3] = {"button_sq_off.png", "button_sq_on.png", "button_sq_sel.png"};
    // The pressed and selected faces share one picture: "button_settings" uses
    // "button_settings_off.png" for the first state and "button_settings_sel.png" for the other
    // two. The strings behind these pointers must live until the maker returns.
    const char* const icons[3] = {off.c_str(), sel.c_str(), sel.c_str()};
    float tint[4];
    // Only three components are read from the caller's colour; the alpha is fixed at 1. Without a
    // colour these three stay unset, which is why the maker is then given null and not this array.
    if (colour != nullptr) tint[0] = colour[0], tint[1] = colour[1], tint[2] = colour[2];
    tint[3] = 1.0f;
    ovix::gfx::IGUIButton* button =
        makers.button(GetDevice(), entry->rowLayer, frames, icons,
                      colour != nullptr ? tint : nullptr, click, owned.release());
    if (button == nullptr) return false;
    // The old control goes only once its replacement exists, so a failed maker does not leave the
    // row without one.
    RowDrop(entry, entry->control);
    entry->control = button;
    return true;
}

IListViewDialog::ListEntry* IListViewDialog::AddButtonEntry(const char* image, const char* name,
                                                            const char* description,
                                                            ovix::gfx::GUIValueCallback click,
                                                            ovix::SUserData* user_data,
                                                            const float* colour, const char* icon) {
    // Held from the start, so that each early return below destroys the data; SetEntryButton takes
    // it over later.
    OwnedUserData owned(user_data);
    if (GetDevice() == nullptr) return nullptr;
    ListView* view = EnsureListView();
    const bool has_description = description != nullptr && *description != 0;
    auto e = std::make_unique<ListEntry>();
    if (view == nullptr || !e->Create(view, icon) || !e->CreateNameLabel() ||
        (has_description && !e->CreateDescLabel()))
        return nullptr;
    e->owner = this;
    // The result is not checked: if no button can be made the row is still added, and ShiftButton
    // then returns at the missing control.
    SetEntryButton(e.get(), image, click, owned.release(), colour);
    ListEntry* row = e.release();
    SetEntryTexts(row, name, description);
    // Comes after SetEntryTexts because the shift starts from the control's position at that
    // moment.
    ShiftButton(row);
    return row;
}

IListViewDialog::ListEntry* IListViewDialog::AddSettingsEntry(
    const char* name, const char* description, ovix::gfx::GUIValueCallback click,
    ovix::SUserData* user_data, const float* colour, const char* icon) {
    return AddButtonEntry("button_settings", name, description, click, user_data, colour, icon);
}

// The row holds the rating layer and a "button_done" button. Without a rating maker or control, or
// when the maker fails, the answer is null and both the row and the user data are destroyed. The
// rating callback is registered with this dialog, while the button carries the user data.
IListViewDialog::ListEntry* IListViewDialog::AddRatingEntry(
    void* rating_control, ovix::gfx::GUIValueCallback rating_callback,
    ovix::gfx::GUIValueCallback done_callback, ovix::SUserData* user_data,
    const std::vector<int64_t>& tracks) {
    OwnedUserData owned(user_data);
    if (GetDevice() == nullptr) return nullptr;
    ListView* view = EnsureListView();
    auto e = std::make_unique<ListEntry>();
    if (view == nullptr || !e->Create(view, nullptr) || !e->CreateNameLabel()) return nullptr;
    e->owner = this;
    const SListDialogMakers& makers = ListDialogMakers();
    ovix::gfx::IRenderableGroup* layer = nullptr;
    if (makers.rating == nullptr || rating_control == nullptr ||
        !makers.rating(rating_control, e->rowLayer, rating_callback, this, kRatingStar, tracks,
                       &layer))
        return nullptr;
    SetEntryButton(e.get(), "button_done", done_callback, owned.release(), nullptr);
    ListEntry* row = e.release();
    const float none[2] = {0, 0};
    SetEntryTexts(row, "", "", none, 1);
    ShiftButton(row);
    if (layer != nullptr) {
        const float rh = row->rowLayer->boundingBox[3] - row->rowLayer->boundingBox[1];
        const float lh = (layer->boundingBox[3] - layer->boundingBox[1]) / Stretch(1);
        // Centres the layer by height. With stretch 2, a row box of 120 and a layer box of 70
        // become 60 and 35, so y is (60 - 35) / 2 = 12.5. This needs the row's final box, so it
        // waits until SetEntryTexts has run.
        const ovix::gfx::vec3 at = {static_cast<float>(kM), (rh / Stretch(1) - lh) / 2, 0};
        layer->SetPosition(&at);
        (void)kRatingAlign;
    }
    return row;
}

// Text that already has a scheme, such as "mailto:abc", is returned unchanged; anything else, an
// empty or null text included, gets the http prefix.
std::string IListViewDialog::WebLinkOf(const char* text) {
    const std::string t = text != nullptr ? text : "";
    return LinkHasScheme(t.c_str()) ? t : "http://" + t;
}

std::string IListViewDialog::SearchLinkOf(const char* text) {
    // The quotation marks are added before the encoding, so they become part of the encoded search
    // text. The scheme in front of it stays unencoded.
    const std::string quoted = "\"" + std::string(text != nullptr ? text : "") + "\"";
    std::string out = "x-web-search://";
    util::UrlEncode(out, quoted.data(), quoted.size(), true);
    return out;
}

// The type decides three things: the text shown, the link kept for the press and the callback. A
// type without a callback, kLinkText or an unknown one, gives a plain row without marker.
IListViewDialog::ListEntry* IListViewDialog::AddLinkEntry(const char* name, const char* text,
                                                          int32_t type) {
    if (GetDevice() == nullptr) return nullptr;
    ListView* view = EnsureListView();
    auto e = std::make_unique<ListEntry>();
    if (view == nullptr || !e->Create(view, nullptr) || !e->CreateNameLabel() ||
        !e->CreateDescLabel())
        return nullptr;
    e->owner = this;
    std::string shown = text != nullptr ? text : "";
    UserDataStr* link = nullptr;
    ovix::gfx::GUIValueCallback click = nullptr;
    switch (type) {
        case kLinkWeb:
            shown = WebLinkOf(text);
            // A web row shows exactly the address it opens, including an added prefix.
            link = new UserDataStr(shown);
            click = &OnWebLinkClick;
            break;
        case kLinkPlatform:
            shown = LinkShaped(text);
            // The link keeps the caller's raw text; only the shown copy is shaped.
            link = new UserDataStr(text != nullptr ? text : "");
            click = &OnPlatformLinkClick;
            break;
        case kLinkText:
            shown = LinkShaped(text);
            break;
        case kLinkSearch:
            // The row goes on showing the caller's text; the search address is only in the link,
            // and the web callback opens it.
            link = new UserDataStr(SearchLinkOf(text));
            click = &OnWebLinkClick;
            break;
        default:
            break;
    }
    if (click != nullptr) {
        if (auto* panel = dynamic_cast<ovix::gfx::IGUIItem*>(e->panel)) {
            panel->SetValueCallback(click);
            panel->SetUserData(link);
            // The panel now holds the link. Clearing the pointer keeps the delete below from
            // freeing it a second time; that delete only frees a link no panel took.
            link = nullptr;
        }
        e->AddMarker();
    }
    delete link;
    ovix::gfx::IGUIManager* gui = RowGui(this);
    // The fonts are set before the band is measured, since its height comes from the name label's
    // text size.
    RowSetFont(gui, e->firstLabel, "FreeSansBold12");
    RowSetFont(gui, e->description, "FreeSans14");
    RowTextColour(e->firstLabel);
    RowTextColour(e->description);
    const bool has_name = name != nullptr && *name != 0;
    if (has_name) {
        // A band behind the name in the title colour.
        float band[4];
        UnpackColour(dialogs::ThemeAccent(), 0.2f, band);
        const float* fs = e->firstLabel != nullptr ? e->firstLabel->GetTextSize() : nullptr;
        // Text height plus a margin on both sides; when no size is available, 12 + 20 = 32.
        const float h = (fs != nullptr ? fs[1] : 12) + 2 * kM;
        const float size[2] = {view->GetRowWidth() * Stretch(0), h};
        const float at[2] = {static_cast<float>(-kM), -kM / Stretch(1)};
        if (ovix::gfx::IRectangle* rect = util::CreateRectItem(size, band, at)) {
            rect->SetName("Bg[LINK-NAME]");
            AddTo(e->rowLayer, rect, 1);
        }
    }
    ListEntry* row = e.release();
    SetEntryTexts(row, name, shown.c_str());
    if (has_name && row->firstLabel != nullptr && row->rowLayer != nullptr) {
        const float rh = row->rowLayer->boundingBox[3] - row->rowLayer->boundingBox[1];
        // Replaces the place the name got from SetEntryTexts, and needs the row height and label
        // height that hold after it. With stretch 1, a row 80 high and a name 14 high, y is 80 -
        // 10 - 14 = 56.
        const ovix::gfx::vec3 at = {static_cast<float>(kM),
                                    rh / Stretch(1) - kM - row->firstLabel->GetHeight(), 0};
        row->firstLabel->SetPosition(&at);
    }
    return row;
}

void IListViewDialog::OnWebLinkClick(int32_t, ovix::gfx::IRenderable* panel) {
    // A panel with no user data, or with data of another type, opens nothing, but the press is
    // still felt.
    auto* link = panel != nullptr ? dynamic_cast<UserDataStr*>(panel->GetUserData()) : nullptr;
    if (link != nullptr && link->text != nullptr) DialogHost().OpenExternalUrl(link->str().c_str());
    DialogHost().HapticFeedback();
}

void IListViewDialog::OnPlatformLinkClick(int32_t, ovix::gfx::IRenderable*) {
    // The platform shell registers no hook for these links: only the press
    // is felt.
    DialogHost().HapticFeedback();
}

void IListViewDialog::HapticPressCallback(int32_t, ovix::gfx::IRenderable*) {
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp
