#pragma once
// Allocator messages: printed to standard output as "<oxamem> |%s| %s\n" with
// the level letter. Levels: 0 information, 1 warning, 2 error, 3 debug (not printed).

namespace oxa::memory::detail {

void message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace oxa::memory::detail
