#include "online/remote_console.h"

namespace ovix::mp {

CRConsoleMgr::CRConsoleMgr() : CThread(kWaitMs, kThreadName) {}

CRConsoleMgr::~CRConsoleMgr() { Stop(); }

void CRConsoleMgr::Stop() { CThread::Stop(); }

}  // namespace ovix::mp
