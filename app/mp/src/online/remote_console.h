// The player's one remote-console manager. It will own the console link and
// run it on its thread "mp:rconsole"; made with the global services and kept
// for the life of the process.
//
// Threads: made, stopped and deleted on the main thread; RunOnce runs on
// "mp:rconsole".
#pragma once

#include <cstdint>

#include "services/global_services.h"
#include "services/worker_thread.h"

namespace ovix::mp {

class CRConsoleMgr final : public util::IGlobalService, public util::thread::CThread {
public:
    static constexpr const char* kThreadName = "mp:rconsole";
    static constexpr int32_t kWaitMs = 10;

    CRConsoleMgr();
    ~CRConsoleMgr() override;

    // Stops the thread: signal, join, delete; nothing when it never ran.
    void Stop();
    // Whether a console link is up; false while no link exists.
    bool IsConnected() const { return false; }

    // One pass: with no command to run and no link, the thread ends.
    bool RunOnce() override { return false; }
};

}  // namespace ovix::mp
