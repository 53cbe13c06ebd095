// The events a meter panel follows, written once: the play, record and
// UI-suspended states tell it to see again whether it runs (not while the
// UI is suspended), and a changed main screen places it again. `Widget`
// derives from `TMeterEvents<Widget>`, has `RefreshActive()` and befriends
// it.
//
// Threads: the main thread only, as the widget host's events.
#pragma once

#include "ui/widgets/widget_host.h"

namespace ovix::mp::ui {

template <class Widget>
class TMeterEvents {
public:
    static void OnStateEvent(void* listener, const void*) {
        auto* w = static_cast<Widget*>(listener);
        if (w == nullptr || WidgetHost().IsUiSuspended()) return;
        w->RefreshActive();
    }

protected:
    // The panel subscribed to its events on `host`; a main screen's change
    // calls `Place`.
    template <void (Widget::*Place)()>
    void SubscribeMeterEvents(IWidgetHost& host) {
        Widget* self = static_cast<Widget*>(this);
        host.Subscribe(self, "DEVENT_TYPE__PLAY_STATE", &OnStateEvent);
        host.Subscribe(self, "DEVENT_TYPE__RECORD_STATE", &OnStateEvent);
        host.Subscribe(self, "DEVENT_TYPE__UI_SUSPENDED", &OnStateEvent);
        host.Subscribe(self, "DEVENT_TYPE__MAIN_SCR_CHANGED", &OnMainScreenChanged<Place>);
    }

private:
    template <void (Widget::*Place)()>
    static void OnMainScreenChanged(void* listener, const void*) {
        auto* w = static_cast<Widget*>(listener);
        if (w != nullptr) (w->*Place)();
    }
};

}  // namespace ovix::mp::ui
