// The scrolling list of list dialogs and widgets: the ordered entries it
// owns, and the entry records whose row graphics (row layer, panel, icon,
// name and description labels, control) the row makers fill.
//
// The visible row objects, the roller that scrolls them and the placement of
// the view's layer are added by the list code that builds the rows; entries
// are kept here in list order until then.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ovixgfx/group.h"
#include "oxalib/fstring.h"

namespace ovix::gfx {
class IGUIItem;
class IGUITextLabel;
class IGUIMultiTextLabel;
}  // namespace ovix::gfx

namespace ovix::mp {

class IDialogWindow;

class ListView {
public:
    class ListEntryBase;
    class ListEntry;

    ListView() = default;
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;
    // Deletes every entry.
    ~ListView();

    // Appends an entry (the view takes it over) and sets its list view.
    void AddEntry(ListEntryBase* entry);
    // Deletes every entry.
    void RemoveAllEntries();
    const std::vector<ListEntryBase*>& Entries() const { return entries_; }

private:
    std::vector<ListEntryBase*> entries_;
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
    // One reference.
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
    ovix::gfx::IGUIMultiTextLabel* multiLineName = nullptr;
    ovix::gfx::IGUIMultiTextLabel* description = nullptr;
    ovix::gfx::IGUIItem* control = nullptr;
    ovix::gfx::IRenderable* panel = nullptr;
    ovix::gfx::IRenderable* icon = nullptr;
    IDialogWindow* owner = nullptr;
    oxa::strings::fstring<unsigned short> text;
};

}  // namespace ovix::mp
