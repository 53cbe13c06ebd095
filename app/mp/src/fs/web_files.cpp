#include "fs/web_files.h"

#include <atomic>

namespace ovix::mp::fs {

namespace {

// Written only by the start and stop path; readers on other threads only
// test it before they begin a transfer.
std::atomic<bool> g_running{false};

}  // namespace

void SetWebFilesRunning(int running) { g_running.store(running != 0, std::memory_order_release); }

bool AreWebFilesRunning() { return g_running.load(std::memory_order_acquire); }

}  // namespace ovix::mp::fs
