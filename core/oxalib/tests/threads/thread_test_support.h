#pragma once
// What the thread and thread-pool tests share: the system's name of the calling thread, and a
// switch that makes thread creation fail.

#include <pthread.h>

#include <cstddef>
#include <string>

#include "threads/thread_internal.h"

namespace thread_test {

// The name the system holds for the calling thread.
inline std::string os_thread_name() {
    char buf[64] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

// Makes every thread creation fail while alive: no system can map a stack this large.
struct failing_creation {
    failing_creation() { oxa::threads::detail::creation_stack_size = std::size_t{1} << 52; }
    ~failing_creation() { oxa::threads::detail::creation_stack_size = 0; }
};

}  // namespace thread_test
