// The scrolling list of list dialogs and widgets: the ordered entries it
// owns, a fixed pool of visible row objects that show them, and the entry
// records whose row graphics (row layer, panel, icon, name and description
// labels, control) the row makers fill.
//
// Only the rows that can be seen exist as graphics objects; an entry's row
// layer is built once and attached to whichever row object shows it. The
// embedded roller scrolls the row objects under the finger and asks the view
// to rebind them (OnRecycleRow) as they leave one end for the other.
//
// Coordinates are layout units with y growing upwards: the first row is at
// the top of the view's layer.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/gui_item.h"
#include "oxalib/fstring.h"
#include "ui/dialogs/list_roller.h"

namespace ovix::gfx {
class IDevice;
class IGUIItem;
class IGUITextLabel;
class IGUIMultiTextLabel;
}  // namespace ovix::gfx

namespace ovix::mp {

class IDialogWindow;

// A position indicator beside a list (the fast-scroll slider): told the new
// top index after each rebinding while it is enabled, then asked to show.
class IIndexPositionable {
public:
    virtual ~IIndexPositionable() = default;
    virtual void SetTopIndex(int32_t index) = 0;
    virtual bool IsShown() = 0;
    virtual bool IsEnabled() = 0;
    virtual void Show() = 0;
};

// The list layout values the list views share. The row width is written by
// every new list view from the screen width; the offset moves every view's
// layer after its vertical placement.
struct SListLayout {
    float rowWidth = 470;
    float offset[2] = {5, 20};
};
SListLayout& ListLayout();

class ListView {
public:
    class ListEntryBase;
    class ListEntry;
    class ListEntryUI;

    // Told when the user moved an entry within the view (the list sort
    // widget calls it after the move, never the view itself). Main thread.
    class IEventListener {
    public:
        virtual ~IEventListener() = default;
        // `entry` now stands at `index` of the view's entries.
        virtual void OnEntryMoved(uint32_t index, ListEntryBase* entry) = 0;
    };

    // Recomputes the shared row width: screen width - M (- 143 in the wide
    // layout).
    ListView();
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;
    // Deletes every entry and row object and releases the top layer.
    ~ListView();

    // Builds (or rebuilds) the view under `parent` for `rows` visible rows of
    // 80 units (tiles of 220 in grid mode): the top layer "Lyr[LISTVIEW-TOP]"
    // placed in the parent (by the main list's bottom adjustment of
    // GetListViewPlacement in grid mode on normal screens), and one row object
    // more than the visible and extra rows. `mode` 0 chooses by the layout.
    // False when the top layer or a row object cannot be made.
    bool Create(ovix::gfx::IRenderableGroup* parent, ovix::gfx::IDevice* device, int32_t rows,
                int32_t mode, int32_t grid);
    // Appends an entry (the view takes it over), shown at once when it falls
    // on an existing row object.
    void AddEntry(ListEntryBase* entry);
    // Unbinds the rows and deletes every entry; the row objects stay.
    void RemoveAllEntries();
    // RemoveAllEntries, then the row objects go.
    void Clear();
    // Attaches or detaches the top layer and tells the bound entries.
    void SetVisible(bool visible);
    // Lays the rows out from entry `index` (clamped so the rows stay full);
    // with `align_to_end` on the last page the last entry ends flush with
    // the bottom. The top index set; 0 without entries or rows.
    int32_t SetTopIndex(int32_t index, bool align_to_end);
    int32_t GetTopIndex() const { return topIndex_; }
    // The opening hint: with "UIListDemo" on, a list longer than the view
    // jumps a row or two down and glides back to the top.
    void PlayScrollHint();
    // Forwards to the roller as touch input: Scroll with the event's time,
    // flags (1 begin, 12 change, 64 step) and movement; ScrollRows by
    // direction x count rows; ScrollPages by a page (negative towards the
    // start).
    void Scroll(uint64_t time, uint32_t flags, float dx, float dy);
    void ScrollRows(int32_t direction, int32_t count);
    void ScrollPages(bool backwards);
    // Ends the scroll gesture without a touch up (the roller's EndGesture).
    void EndScroll() { roller_.EndGesture(); }
    ListRoller& GetRoller() { return roller_; }
    ovix::gfx::IDevice* GetDevice() { return device_; }
    // After an entry's row layer changed size: its row object takes the size
    // and it and every later row move so the top edges stay.
    void RefitEntry(ListEntryBase* entry);
    // A drop of the sort widget: `moved` leaves its place and comes back at
    // the front when `target` is the first entry, else before `target` when
    // that stood before it and after it otherwise; the rows are bound again
    // from the top index. False when either is not an entry of the view or
    // they are the same.
    bool MoveEntry(ListEntryBase* moved, ListEntryBase* target);
    // A control callback for dialogs: resets the control's pressed state.
    static void OnRowButton(int32_t value, ovix::gfx::IRenderable* control);
    // The three panel colours: row, row again, highlight (the theme's list
    // colours when the view is made; these are the built-in ones).
    float panelColours[3][4] = {
        {0, 0, 0, 0.8f}, {0, 0, 0, 0.8f}, {115.0f / 255, 136.0f / 255, 215.0f / 255, 0.4f}};
    // The roller's recycle callback (user: the view).
    static int32_t OnRecycleRow(ListRoller* roller, ovix::gfx::IPositional* row,
                                ovix::gfx::IPositional** out, int32_t direction, void* user);

    // Columns: 1; in grid mode 3 in the wide layout and 2 otherwise.
    int32_t Columns() const;
    const std::vector<ListEntryBase*>& Entries() const { return entries_; }
    const std::vector<ListEntryUI*>& Rows() const { return rows_; }
    ovix::gfx::IRenderableGroup* GetTopLayer() { return topLayer_; }
    float GetRowWidth() const { return rowWidth_; }
    float GetRowHeight() const { return rowHeight_; }
    int32_t GetRowSlots() const { return rowSlots_; }
    int32_t GetExtraRows() const { return extraRows_; }
    int32_t GetLayoutMode() const { return layoutMode_; }
    // What is left of a row below the extra rows: the roller's allowance at
    // the end of the list.
    float GetTailAllowance() const { return tailAllowance_; }
    bool IsAttached() const { return attached_; }

private:
    void DestroyRows();
    // Places a new row object under the top layer and appends it.
    bool AddRow(ListEntryUI* row);

    ovix::gfx::IDevice* device_ = nullptr;
    // One reference; the parent holds another while attached.
    ovix::gfx::IRenderableGroup* topLayer_ = nullptr;
    ovix::gfx::IRenderableGroup* parent_ = nullptr;
    ListRoller roller_;
    std::vector<ListEntryUI*> rows_;
    std::vector<ListEntryBase*> entries_;
    int32_t topIndex_ = 0;
    int32_t rowSlots_ = 0;
    int32_t extraRows_ = 0;
    bool attached_ = false;
    bool rebinding_ = false;
    int32_t layoutMode_ = 1;
    int32_t grid_ = 0;
    float rowWidth_ = 0;
    float rowHeight_ = 80;
    float layerHeight_ = 0;
    float tailAllowance_ = 0;

public:
    // Dialogs may change these after construction.
    bool rightToLeft = false;
    bool markersEnabled = true;
    bool noSeparators = false;
    int32_t extraHeight = 0;
    // Not owned; set by the indicator, cleared before it goes.
    IIndexPositionable* indexListener = nullptr;
    // Not owned; set by an owner whose rows the user may reorder.
    IEventListener* eventListener = nullptr;
};

// Around a rebuild of a view's entries: puts the top index back (aligned to
// the end) when it goes.
class ListViewUpdateGuard {
public:
    explicit ListViewUpdateGuard(ListView* view)
        : view_(view), index_(view != nullptr ? view->GetTopIndex() : 0) {}
    ~ListViewUpdateGuard() {
        if (view_ != nullptr) view_->SetTopIndex(index_, true);
    }
    ListViewUpdateGuard(const ListViewUpdateGuard&) = delete;
    ListViewUpdateGuard& operator=(const ListViewUpdateGuard&) = delete;

private:
    ListView* view_;
    int32_t index_;
};

// The common head of every entry.
class ListView::ListEntryBase {
public:
    using VisibilityCallback = void (*)(ListEntryBase* entry, int32_t shown);
    using DestroyCallback = void (*)(ListEntryBase* entry);

    ListEntryBase() = default;
    ListEntryBase(const ListEntryBase&) = delete;
    ListEntryBase& operator=(const ListEntryBase&) = delete;
    // Calls the destroy callback when set, then releases the row layer (and
    // with it the labels, panel, icon and control it holds).
    virtual ~ListEntryBase();

    ListView* listView = nullptr;
    // One reference; a row object holds another while it shows the entry.
    ovix::gfx::IRenderableGroup* rowLayer = nullptr;
    // The one-line name label (other entry types keep their title label
    // here); held by the row layer.
    ovix::gfx::IGUITextLabel* firstLabel = nullptr;
    VisibilityCallback visibilityCallback = nullptr;
    DestroyCallback destroyCallback = nullptr;
    uint32_t flags = 0;  // bit 0 bound to a row, bit 1 has a sort button
};

// A row with name, description, icon and a trailing control (a switch). The
// graphics are held by the row layer.
class ListView::ListEntry : public ListView::ListEntryBase {
public:
    ListEntry() = default;
    // With a view: Create, then the view's AddEntry.
    ListEntry(ListView* view, const char* icon);
    // The row's items forget its dialog too (a rebuild makes the rows anew
    // while the dialog stays).
    ~ListEntry() override;

    // The row layer "Lyr[LENTRY]", its panel (behind the rest) and the icon.
    bool Create(ListView* view, const char* icon);
    // Loads the icon once: web addresses (any case of "http://" and
    // "https://") through the image-texture loader, other paths through the
    // device first; 68 x 68, tinted with the icon tint.
    void LoadIcon(const char* path);
    static bool IsWebIcon(const char* path);
    void SetIcon(ovix::gfx::IRenderable* image, const float tint[4]);
    void PlaceIcon();
    bool CreateNameLabel();
    bool CreateMultiLineNameLabel();
    bool CreateDescLabel();
    // Lays the row out (flag bit 0 keeps its size); null texts stay.
    void SetTexts(const char* name, const char* description, const float control_offset[2],
                  uint32_t flags);
    void GetTextOrigin(float out[2]);
    void FitHeight();
    bool SetDescription(const char* text);
    void SetHeight(const float size[2]);
    // The switch comes from the radio-button builder the widgets area
    // installs (SetSwitchMaker); false without a callback or a builder.
    bool AddSwitch(ovix::gfx::GUIValueCallback callback, void* params, void* owner);
    bool AddMarker();
    bool AddSortButton();
    static ovix::gfx::SEventAnswer OnSortButton(void* event, ovix::gfx::IObject* image);
    bool SetDescBold();
    void ShowContent(bool shown);
    // Moves the row's control sideways: 1.8 M outward, else 1.2 M back
    // (mirrored in right-to-left mode). Nothing without entry or control.
    static void ShiftSwitch(ListEntry* entry, bool outward);

    // The radio-button builder of the widgets area: makes a switch in the
    // row layer with the callback and owner, from the given parameters.
    using SwitchMaker = ovix::gfx::IGUIItem* (*)(ovix::gfx::IDevice* device,
                                                 ovix::gfx::IRenderableGroup* parent,
                                                 ovix::gfx::GUIValueCallback callback, void* params,
                                                 void* owner);
    static void SetSwitchMaker(SwitchMaker maker);
    // The list sort widget of the widgets area, opened on a press on a sort
    // handle; installed like the switch maker (null: the handle does nothing).
    using SortOpener = void (*)(ListEntryBase* entry);
    static void SetSortOpener(SortOpener opener);

    ovix::gfx::IGUIMultiTextLabel* multiLineName = nullptr;
    ovix::gfx::IGUIMultiTextLabel* description = nullptr;
    ovix::gfx::IGUIItem* control = nullptr;
    // A second control on the row's inner side of `control`, a control's
    // width apart (the songs' clear-first switch before their queue button):
    // the layout places it with `control`, and the texts end before it. Held
    // by the row layer; null for none.
    ovix::gfx::IGUIItem* innerControl = nullptr;
    ovix::gfx::IRenderable* panel = nullptr;
    ovix::gfx::IRenderable* icon = nullptr;
    IDialogWindow* owner = nullptr;
    oxa::strings::fstring<unsigned short> text;
};

// One visible row: its layer "Lyr[LIST-UI-TOP]" under the view's top layer
// and up to three columns, each showing one entry or none.
class ListView::ListEntryUI {
public:
    explicit ListEntryUI(ListView* view) : view_(view) {}
    ListEntryUI(const ListEntryUI&) = delete;
    ListEntryUI& operator=(const ListEntryUI&) = delete;
    // Unbinds, leaves the top layer and releases its layer.
    ~ListEntryUI();

    // Makes the row layer (box: row width x row height) with its touch
    // callbacks: moves drive the roller, a press that stops a coasting list
    // is consumed.
    bool Create();
    static ovix::gfx::SEventAnswer OnTouch(void* event, ovix::gfx::IObject* layer);
    static ovix::gfx::SEventAnswer OnPress(void* event, ovix::gfx::IObject* layer);
    // Shows an entry (or none) in a column, unbinding the one shown there.
    void Bind(int32_t column, ListEntryBase* entry);
    void UnbindAll();

    ListEntryBase* Column(int32_t c) const { return c >= 0 && c < 3 ? columns_[c] : nullptr; }
    ovix::gfx::IRenderableGroup* GetLayer() { return layer_; }

private:
    friend class ListView;
    void Unbind(int32_t column);

    ListView* view_;
    // The view's top layer once added.
    ovix::gfx::IRenderableGroup* parent_ = nullptr;
    // One reference; the parent holds another.
    ovix::gfx::IRenderableGroup* layer_ = nullptr;
    ListEntryBase* columns_[3] = {nullptr, nullptr, nullptr};
};

}  // namespace ovix::mp
