// The database layer's create entry: the table of every class the module makes. This is the
// only file that knows every class; the rest of the module sees the module services below.

#include <new>

#include "device.h"
#include "ovixsql/sql.h"
#include "oxalib/module.h"

namespace ovix::sql {

namespace {

struct ClassEntry {
    std::uint32_t class_id;
    std::uint32_t (*create)(void** out);
};

std::uint32_t CreateDevice(void** out) {
    auto* device = new (std::nothrow) CDevice();
    if (device == nullptr) return ovix::result::out_of_memory;
    *out = static_cast<IDevice*>(device);
    return result::ok;
}

// The remote proxy database's class, not in this build.
std::uint32_t NotAvailable(void**) { return result::not_available; }

// Every class the module makes, looked up by id (the order does not matter).
const ClassEntry kClasses[] = {
    {kClassDevice, CreateDevice},
    {kClassNotAvailable, NotAvailable},
};

}  // namespace

std::uint32_t CreateInstance(const ovix::SIdRecord* id, void** out) {
    if (out == nullptr) return result::missing_out;
    if (id == nullptr) return result::bad_argument;
    if (id->module_id == ovix::ovixcore::kModuleId) return ovix::ovixcore::CreateInstance(id, out);
    if (id->module_id != kModuleId || id->version != 1) return result::bad_argument;
    for (const ClassEntry& e : kClasses)
        if (e.class_id == id->class_id) return e.create(out);
    return result::bad_argument;
}

}  // namespace ovix::sql
