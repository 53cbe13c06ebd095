// Processor time in seconds, for benchmarks that compare the work of one of
// our threads with that of a reference tool run as a child process.
#pragma once

#include <sys/resource.h>
#include <time.h>

namespace ovix::mp::bench {

// The calling thread's.
inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The waited-for children's, user and system together.
inline double ChildSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

}  // namespace ovix::mp::bench
