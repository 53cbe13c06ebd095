#pragma once
// Internals of the thread unit shared with its tests.

#include <atomic>
#include <cstddef>

namespace oxa::threads::detail {

// Stack size given to every new thread's attributes; 0 keeps the system default. Tests set
// a size the system cannot provide to exercise a failed thread creation.
extern std::atomic<std::size_t> creation_stack_size;

}  // namespace oxa::threads::detail

// Marks functions that let the unwinding which ends a thread from inside (exit_thread,
// cancellation) pass through a `catch (abi::__forced_unwind&)`: that unwinding carries no C++
// object, and the undefined-behaviour checker would report the handler's reference as null.
#define OXA_PASSES_THREAD_EXIT __attribute__((no_sanitize("null")))
