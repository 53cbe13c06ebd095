// The group headers inside song lists: which header stands between two
// neighbouring entries, and the group row that shows it.
#include "ui/dialogs/library_rows.h"

namespace ovix::mp {

UIPListGroupEntry* UIPListGroupEntry::MakeListHeader(CPlayList*, bool, const PLEntry*,
                                                     const PLEntry*, const PLEntry*) {
    return nullptr;
}

}  // namespace ovix::mp
