// What the folder browser tells the one who opened it: every opener (the
// library's folder picker, the network server choosers, the editor of a
// source's folders) hands the browser a listener of its own, which the
// browser owns and ends with Destroy.
//
// Threads: the main thread, as the browser.
#pragma once

#include "oxalib/interfaces.h"

namespace ovix::mp {

class CDirListDialog;

class IDirListEventListener : public ovix::IDestroyable {
public:
    // Whether a back at the browser's top level may close the browser.
    virtual bool MayCloseAtTop(CDirListDialog* browser) = 0;
    // After the browser closed that way.
    virtual void ClosedAtTop(CDirListDialog* browser) = 0;
    // The browser finished.
    virtual void OnFinished(CDirListDialog* browser) = 0;
};

}  // namespace ovix::mp
