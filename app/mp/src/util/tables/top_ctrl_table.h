// The vocabulary of the top strip's actions (ids 1 to 28) and of the
// optional features the interface settings switch: the name the interface
// row stores ("PanelTopCtrls", joined by "|"), the label key and the icon of
// each action, and the features' labels and which of them the chooser
// offers.
//
// Threads: any thread (the tables are constant; the labels read the
// installed localisation).
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::util {

inline constexpr int32_t kTopCtrlFirst = 1;
inline constexpr int32_t kTopCtrlLast = 28;

// The stored name of an action; null outside 1..28.
const char* GetTopCtrlName(int32_t id);
// The action of a stored name; 0 for a name that is none.
int32_t FindTopCtrlByName(const char* name);
// The icon file of an action; null outside 1..28.
const char* GetTopCtrlIcon(int32_t id);
// The label key of an action; null outside 1..28.
const char* GetTopCtrlLabelKey(int32_t id);
// The localised label; "-/-" outside 1..28 and for a key without a
// translation.
std::string GetTopCtrlLabel(int32_t id);

// The label of an optional feature (0..8), "UNK" for any other id; and
// whether the chooser offers it (1 to 6; 5 only where the platform allows
// network features).
std::string GetOptFeatureLabel(int32_t id);
bool IsOptFeatureOffered(int32_t id, bool networkAllowed);

}  // namespace ovix::mp::util
