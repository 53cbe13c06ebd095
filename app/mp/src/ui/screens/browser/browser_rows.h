// The text setters of the library browser's rows.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>

#include "util/text.h"

namespace ovix::mp {

class UIPListGroupEntry;

// The browser rows' text setters: the id, the title (and its index letter)
// and the first counter; the subtitle variants also set the second line in
// the bold face when the row has one and the subtitle is not empty.
void SetRowItem(UIPListGroupEntry* row, const util::WString& title, uint64_t id, int32_t count);
void SetRowItemU8(UIPListGroupEntry* row, const char* title, uint64_t id, int32_t count);
void SetRowItemWithSubtitle(UIPListGroupEntry* row, const util::WString& title,
                            const util::WString& subtitle, uint64_t id, int32_t count);
void SetRowItemWithSubtitleU8(UIPListGroupEntry* row, const char* title,
                              const util::WString& subtitle, uint64_t id, int32_t count);
void SetRowTempoItem(UIPListGroupEntry* row, const util::WString& title,
                     const util::WString& subtitle, uint64_t id, int32_t count);
void SetRowTempoItemU8(UIPListGroupEntry* row, const char* title, const char* subtitle, uint64_t id,
                       int32_t count);
// Hides the duration for 0 or less, else shows it.
void SetRowDuration(UIPListGroupEntry* row, int64_t durationMs);

}  // namespace ovix::mp
