// The dialog base of every dialog whose content is a scrolling list: a
// dialog window with one list view, made on first use and owned, the makers
// of the standard rows (plain, text, image button, rating and link rows), an
// in-list search driven by the lookup bar, and the player's UI lock that
// every list dialog holds while it exists.
//
// Beside it: the editor that turns a value label into a tappable field, the
// value formats 1 to 9 with the label-value operations, the localised-text
// helpers and the user-data record owning a text.
//
// The row makers need controls of the widgets area above this one (square
// buttons, rating stars, the lookup bar, the fast-scroll slider, switches):
// that area installs their builders (SetListDialogMakers); without them a
// maker that needs one answers null.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ovixgfx/gui.h"
#include "oxalib/fstring.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"
#include "util/search/list_search.h"
#include "util/user_data.h"

namespace ovix::gfx {
class IGUITextLabel;
}

namespace ovix::mp {

// A list of at least this many entries gets the fast-scroll slider.
inline constexpr uint32_t kFastScrollEntries = 25;

using WText = oxa::strings::fstring<unsigned short>;

// While one exists the player holds its interface lock: the main screen's
// pane and the play and top controls stay hidden until the last one goes.
class PlayerUILock {
public:
    PlayerUILock();
    ~PlayerUILock();
    PlayerUILock(const PlayerUILock&) = delete;
    PlayerUILock& operator=(const PlayerUILock&) = delete;
};

// While one exists the player keeps its live level analysis running.
class PlayerRMSRequest {
public:
    PlayerRMSRequest();
    ~PlayerRMSRequest();
    PlayerRMSRequest(const PlayerRMSRequest&) = delete;
    PlayerRMSRequest& operator=(const PlayerRMSRequest&) = delete;
};

// A user-data record owning an 8-bit text (a link row's address).
struct UserDataStr final : public UserData {
    static constexpr int32_t kText = 3;
    explicit UserDataStr(const std::string& value)
        : UserData(kText, 0, new oxa::strings::ow_string<char>(value)) {}
    const std::string& str() const { return *text; }
};

// The rows dialogs make.
class IDialogWindow::ListEntry : public ListView::ListEntry {};

// The user data of an editable value label: the bound variable by kind (a
// text binds the caller's std::string), the dialog that owns the label, the
// value format and the last touch-down. It owns nothing.
struct IDialogWindow::SLabelEditorUD final : public UserData {
    // Kinds of the bound variable.
    static constexpr int32_t kTextValue = 1, kInt32 = 2, kInt64 = 3, kFloat = 4, kDouble = 5;
    SLabelEditorUD(int32_t kind, void* variable, IDialogWindow* dialog, int32_t format)
        : UserData(kind, reinterpret_cast<intptr_t>(variable)), dialog(dialog), format(format) {}
    void* variable() const { return reinterpret_cast<void*>(value); }
    // The dialog goes with the label still held: its variable may go with it.
    void Forget(const void* owner) override {
        if (owner == nullptr || owner != dialog) return;
        dialog = nullptr;
        value = 0;
    }

    int32_t reserved = 0;
    IDialogWindow* dialog = nullptr;
    int32_t format = 0;
    int32_t touchStart[2] = {0, 0};
};

// Builders of the widgets area the list dialogs use.
struct SListDialogMakers {
    // A square image button in `parent` with the three backgrounds and icons
    // (normal, on, pressed), tinted backgrounds when `colour` is given, the
    // click callback and the user data (the button owns it).
    ovix::gfx::IGUIButton* (*button)(ovix::gfx::IDevice* device,
                                     ovix::gfx::IRenderableGroup* parent,
                                     const char* const frames[3], const char* const icons[3],
                                     const float* colour, ovix::gfx::GUIValueCallback click,
                                     ovix::SUserData* user_data) = nullptr;
    // Builds a rating control (the caller's object) in `parent`; false when
    // it cannot be built. Its layer comes back for placing.
    bool (*rating)(void* control, ovix::gfx::IRenderableGroup* parent,
                   ovix::gfx::GUIValueCallback callback, void* owner, const float star_size[2],
                   const std::vector<int64_t>& tracks,
                   ovix::gfx::IRenderableGroup** layer) = nullptr;
    // A lookup bar over `parent`, constructed only (the opener creates it):
    // the search callback with its target, touched and next mode.
    IDialogWindow* (*lookup)(ovix::gfx::IRenderableGroup* parent,
                             void (*search)(const char* text, void* target), void* target,
                             bool touched, bool next_mode) = nullptr;
    // The fast-scroll slider over a list view in `parent`, bound to its
    // roller; the view's index listener. Shown animated by Show.
    struct IFastScroll {
        virtual ~IFastScroll() = default;
        virtual bool IsShown() = 0;
        virtual void Show(bool animated) = 0;
    };
    IFastScroll* (*fastScroll)(ovix::gfx::IDevice* device, ovix::gfx::IRenderableGroup* parent,
                               ListView* view) = nullptr;
};
void SetListDialogMakers(const SListDialogMakers& makers);
const SListDialogMakers& ListDialogMakers();

class IListViewDialog : public IDialogWindow, public PlayerUILock {
public:
    // The rows the list dialog's row makers make.
    class ListEntry : public IDialogWindow::ListEntry {
    public:
        ListEntry() = default;
        // Frees the owned text; the base releases the row.
        ~ListEntry() override = default;
    };

    // The in-list search: the open lookup bar, the matches of the last
    // search (best first), the current one, and the last text.
    struct SLookupState {
        using SMatch = util::SListMatch;
        IDialogWindow* widget = nullptr;
        std::vector<SMatch> matches;
        int32_t current = -1;
        WText text;
    };
    // Told the new top row after a search moved the list.
    class ILookupListener {
    public:
        virtual ~ILookupListener() = default;
        virtual void OnTopRowChanged(int32_t row) = 0;
    };
    using SearchCallback = void (*)(const char* text, void* target);

    IListViewDialog() = default;
    // Closes an open lookup bar, frees the search state and the list view
    // (with its entries), then the lock and the window part go.
    ~IListViewDialog() override;

    ListView* GetListView() override { return listView_; }
    // The list view, made on first use; null when it cannot be made.
    ListView* EnsureListView();
    // The list view made and laid into the client area at the dialog's row
    // count (once: a rebuild keeps its rows); null when either fails.
    ListView* EnsureShownListView();

    // Row makers. None adds a row while the dialog has no device.
    // The row maker the others stand on: flags bit 0 a description label,
    // bit 1 a multi-line name; with a click callback the panel gets it, a
    // pointer record to the dialog and the row marker; with a switch
    // callback the row gets a switch. Null when a part cannot be made.
    static ListEntry* CreateRow(IListViewDialog* dialog, ListView* view,
                                ovix::gfx::GUIValueCallback click,
                                ovix::gfx::GUIValueCallback switch_callback, const char* icon,
                                void* switch_params, uint32_t flags);
    // A row without texts, not added.
    ListEntry* CreateListEntry(ovix::gfx::GUIValueCallback click,
                               ovix::gfx::GUIValueCallback switch_callback, const char* icon,
                               void* switch_params, uint32_t flags);
    // For rows of derived entry types: Create, the name label (multi-line
    // with flags bit 1), the description with bit 0, then the owner.
    bool InitListEntry(ListView::ListEntry* entry, ListView* view, const char* icon,
                       uint32_t flags);
    // Flags: bit 0 a sort button, bit 1 no name label, bit 2 a multi-line
    // name.
    ListEntry* AddListEntry(const char* name, const char* description,
                            ovix::gfx::GUIValueCallback click,
                            ovix::gfx::GUIValueCallback switch_callback, const char* icon,
                            void* switch_params, const float control_offset[2], uint32_t flags);
    ListEntry* AddListEntry(const char* name, const char* description,
                            ovix::gfx::GUIValueCallback click,
                            ovix::gfx::GUIValueCallback switch_callback);
    ListEntry* AddTextEntry(const char* text, int32_t font_size, bool bold);
    // Sets the row's texts and appends it to the list view; nothing for null.
    void SetEntryTexts(ListView::ListEntry* entry, const char* name, const char* description);
    void SetEntryTexts(ListView::ListEntry* entry, const char* name, const char* description,
                       const float control_offset[2], uint32_t flags);
    static void SetEntryTexts(ListView* view, ListView::ListEntry* entry, const char* name,
                              const char* description);
    static void SetEntryTexts(ListView* view, ListView::ListEntry* entry, const char* name,
                              const char* description, const float control_offset[2],
                              uint32_t flags);
    ListEntry* AddButtonEntry(const char* image, const char* name, const char* description,
                              ovix::gfx::GUIValueCallback click, ovix::SUserData* user_data,
                              const float* colour, const char* icon);
    ListEntry* AddSettingsEntry(const char* name, const char* description,
                                ovix::gfx::GUIValueCallback click, ovix::SUserData* user_data,
                                const float* colour, const char* icon);
    // The row's trailing square image button ("<image>_off.png" normal,
    // "<image>_sel.png" on and pressed); it replaces the row's control.
    bool SetEntryButton(ListView::ListEntry* entry, const char* image,
                        ovix::gfx::GUIValueCallback click, ovix::SUserData* user_data,
                        const float* colour);
    ListEntry* AddRatingEntry(void* rating_control, ovix::gfx::GUIValueCallback rating_callback,
                              ovix::gfx::GUIValueCallback done_callback, ovix::SUserData* user_data,
                              const std::vector<int64_t>& tracks);
    // Link types.
    static constexpr int32_t kLinkNone = 0, kLinkWeb = 1, kLinkPlatform = 2, kLinkText = 3,
                             kLinkSearch = 4;
    ListEntry* AddLinkEntry(const char* name, const char* text, int32_t type);
    static void OnWebLinkClick(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnPlatformLinkClick(int32_t value, ovix::gfx::IRenderable* panel);
    // What a link row carries: "http://" before a text without a scheme;
    // the search address of a text.
    static std::string WebLinkOf(const char* text);
    static std::string SearchLinkOf(const char* text);
    // Presses of controls that only ask for haptic feedback.
    static void HapticPressCallback(int32_t value, ovix::gfx::IRenderable* control);

    // In-list search. A second OpenLookup while the bar is open closes it.
    SLookupState* OpenLookup(SearchCallback search, void* target, int32_t mode);
    void HideLookup();
    SLookupState* GetLookupState() { return lookup_; }
    // A new text searches anew; the same text moves to the next match,
    // wrapping after the last. The match's row becomes the first shown.
    static void FindNext(SLookupState* state, ListView* view, const char* text,
                         ILookupListener* listener);
    static void FindInList(const char* text, void* dialog);
    static void OnLookupClosed(const SCloseInfo* info, void* dialog);

    // The label editor on a 32-bit integer (AttachLabelEditor) or float
    // (MakeLabelEditable, in the window base).
    void AttachLabelEditor(ovix::gfx::IGUITextLabel* label, int32_t* variable, int32_t format);

protected:
    ListView* listView_ = nullptr;
    SLookupState* lookup_ = nullptr;

private:
    ListEntry* NewRow(const char* icon, bool name, bool multi_line, bool description);
};

// The list search (the dialogs' lookup bar and the browser's).
using util::SearchListRows;

// The label editor's touch callback: a tap (a touch-up less than 15.05
// units from its touch-down) opens the player's text entry on the value.
ovix::gfx::SEventAnswer OnLabelTouch(void* event, ovix::gfx::IObject* label);
// The text entry's done callback: stores the text into the bound variable,
// then the owning dialog's OnEditDone.
void OnLabelEdited(const char16_t* text, void* record);
void OnLabelEditorClosed(const IDialogWindow::SCloseInfo* info, void* dialog);
// Opens the player's text entry on `text` in keyboard `mode` over `dialog`,
// `done` taking the entered text with `user`: the entry is the dialog's label
// editor, and the dialog's root stays hidden until the entry closes. Null, the
// dialog unchanged, when no entry opens (the interface is suspended).
IDialogWindow* OpenLabelEntry(IDialogWindow& dialog, const char16_t* text, int32_t mode,
                              void (*done)(const char16_t* text, void* user), void* user = nullptr);
// Binds the record to the label (or to its group layer when the label sits
// in one) with OnLabelTouch; nothing for a null label.
void AttachLabelEditorRecord(ovix::gfx::IGUITextLabel* label, IDialogWindow::SLabelEditorUD* ud);

// Localised texts.
// The table's UTF-8 text of a key as it stands (the key itself when the
// language has none). LocalizedUtf8 (library_dialog.h) is the same text
// after the round trip through UTF-16, which differs where the table's text
// is not UTF-8: each caller keeps the one it always showed.
std::string SetupText(const char* key);
WText& GetLocalizedText(const char* key, WText& out);
WText LocalizedText(const char* key);
WText& ToFStringW(WText& out, const std::string& text);

}  // namespace ovix::mp

namespace ovix::mp::ui {

// Value formats: 1 "%.02f", 2 "%.03f", 3 "%.04f", 4 "%01.01f", 5 "%01.02f",
// 6 "%01.03f", 7 "%d", 8 "%02d", 9 "%04d" of the value rounded (halves away
// from zero); any other the plain number text. Magnitudes below the type's
// epsilon are written as 0 so no "-0.00" appears.
enum EValueFormat : int32_t {
    kFormat2Decimals = 1,
    kFormat3Decimals,
    kFormat4Decimals,
    kFormatLead1Decimal,
    kFormatLead2Decimals,
    kFormatLead3Decimals,
    kFormatWhole,
    kFormatWhole2Digits,
    kFormatWhole4Digits,
};
std::string FormatValue(int32_t format, int32_t value);
std::string FormatValue(int32_t format, int64_t value);
std::string FormatValue(int32_t format, float value);
std::string FormatValue(int32_t format, double value);
// Sets the UTF-8 text with the set-text flags, sizes the label to the text
// (its width, the font's line height) and centres it in its parent when it
// has one; answers the set-text result (false for a null label).
bool SetCentredLabelText(ovix::gfx::IGUITextLabel* label, const std::string& text, uint32_t flags);
// SetCentredLabelText without its answer (values through FormatValue).
void SetLabelText(ovix::gfx::IGUITextLabel* label, const std::string& text, uint32_t flags);
void SetLabelValue(ovix::gfx::IGUITextLabel* label, int32_t format, int32_t value);
void SetLabelValueF(ovix::gfx::IGUITextLabel* label, int32_t format, float value);

}  // namespace ovix::mp::ui
