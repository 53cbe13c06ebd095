// The screens' side of the screens' part's port: the browser's layers, the
// TOP list's view, the equaliser plot's state and the list find's record are
// freed here, where their types are known,
// and the TOP list's categories are read through the host's calls.
#include "player/host/host_part.h"
#include "player/ports/screens_ports.h"
#include "player/state/player_state.h"
#include "ui/dialogs/list_view.h"
#include "ui/screens/browser/browser_layer.h"
#include "ui/screens/browser/list_find.h"
#include "ui/screens/views/eq_plot_host.h"

namespace ovix::mp::screens {

namespace {

class CScreensPortCalls final : public IScreensPorts {
public:
    explicit CScreensPortCalls(const CPlayerHost& host) : host_(host) {}

    void FreeBrowserLayer(SBrowserLayer* layer) override { delete layer; }
    void FreeListView(ListView* view) override { delete view; }
    void FreeEqPlot(SEqPlotState* plot) override { FreeEqPlotState(plot); }
    void FreeListFind(SListFind* find) override { delete find; }
    bool CategoryShown(int32_t category) const override { return host_.CategoryShown(category); }

private:
    const CPlayerHost& host_;
};

}  // namespace

std::unique_ptr<IScreensPorts> MakeScreensPorts(const CPlayerHost& host) {
    return std::make_unique<CScreensPortCalls>(host);
}

}  // namespace ovix::mp::screens
