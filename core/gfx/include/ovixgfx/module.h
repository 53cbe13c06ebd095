#pragma once
// The graphics module's entry: start-up and shut-down with every part of the
// toolkit, and the create entry that turns an id record into a new object of
// any of the toolkit's classes. It stands above every class; the services
// the classes themselves use are in "ovixgfx/module_services.h", their ids
// in "ovixgfx/class_ids.h".
//
// Threads: Initialize and Shutdown may come from any thread (they serialise
// on a spin lock); CreateInstance belongs to the frame thread.

#include <cstdint>

#include "ovixgfx/base.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/module_services.h"

namespace ovix::gfx {

// 3 for a missing record or a wrong size; 1 when a part (the font library)
// does not start. Counted: only the first start sets up, only the last
// shut-down tears down (1 when the module was not started).
uint32_t Initialize(const SInitParams* params, uint32_t size);
uint32_t Shutdown();

// 4 null out; the foundation's module id goes to its create entry; 8 other
// module, unknown class or wrong version; 2 no memory; 0 with one reference.
uint32_t CreateInstance(const SIdRecord* id, void** out);

// Classes added to the create entry beside the toolkit's own: create makes
// the object with one reference in *out and answers 0, or 2.
struct SClassEntry {
    uint32_t classId;
    bool versionOne;  // only version 1 is accepted
    uint32_t (*create)(void** out);
};
// Adds a class to the create entry; answers false when the id is taken.
bool RegisterClass(const SClassEntry& entry);

}  // namespace ovix::gfx
