/*
 * Hands out the installed host or, while none is set, a built-in default, so callers need no null
 * check.
 */
#include "ui/library/group_dialogs_host.h"

namespace ovix::mp {

namespace {

IGroupDialogsHost g_defaultGroupHost;
IGroupDialogsHost* g_groupHost = nullptr;

}  // namespace

void SetGroupDialogsHost(IGroupDialogsHost* host) { g_groupHost = host; }

IGroupDialogsHost& GroupDialogsHost() {
    return g_groupHost != nullptr ? *g_groupHost : g_defaultGroupHost;
}

}  // namespace ovix::mp
