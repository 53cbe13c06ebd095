// Releasing player tasks: what a payload owns is freed by the task's type,
// then the payload block and the node.
//
// Threads: any thread, for a task it took out of (or never handed to) a queue.
#pragma once

#include "oxautil/eventobject.h"

namespace ovix::mp {

// Frees what the payload owns according to the task's type (see ETaskOwns),
// then the block and the node. Null is ignored. Never throws: when freeing a
// member throws, the block and the node are freed all the same.
void ReleaseTask(oxautil::EventObject* task) noexcept;

// The last step of every release: clears the node's type, size and delay,
// frees the payload block and the node. Null is ignored. Owned members of the
// payload are not looked at.
void ReleaseTaskNode(oxautil::EventObject* task) noexcept;

}  // namespace ovix::mp
