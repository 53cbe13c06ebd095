// What the screens' part (host/screens_part_data.h) asks of the rest of the
// player: the screens free the browser's layers, the TOP list's view, the
// equaliser plot's state and the list find's record (their types are the
// screens' own), and the settings say which
// categories the TOP list shows. The screens implement it
// (ui/screens/browser/screens_port_calls.cpp) and the player's construction
// hands it to the part; the part reaches nothing else.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>

namespace ovix::mp {
class CPlayerHost;
struct SBrowserLayer;
class ListView;
struct SEqPlotState;
struct SListFind;
}  // namespace ovix::mp

namespace ovix::mp::screens {

class IScreensPorts {
public:
    virtual ~IScreensPorts() = default;

    // A layer the part let go of (popped, refused, or left at the end), with
    // the list view and the list reference it holds.
    virtual void FreeBrowserLayer(SBrowserLayer* layer) = 0;
    // The TOP list's view the part let go of.
    virtual void FreeListView(ListView* view) = 0;
    // The equaliser plot's state the part let go of.
    virtual void FreeEqPlot(SEqPlotState* plot) = 0;
    // The list find's record the part let go of.
    virtual void FreeListFind(SListFind* find) = 0;
    // Whether the TOP list shows the category ("MediaLibrary").
    virtual bool CategoryShown(int32_t category) const = 0;
};

// The screens' implementation of the calls (made by the player's
// construction), reading the categories shown from the host's calls.
std::unique_ptr<IScreensPorts> MakeScreensPorts(const CPlayerHost& host);

}  // namespace ovix::mp::screens
