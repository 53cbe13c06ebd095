// The core module's create entry.

#include <cstddef>
#include <new>

#include "oxalib/module.h"

namespace ovix::ovixcore {
namespace {

template <class T>
uint32_t create_allocator(void** out) {
    T* object = new (std::nothrow) T();
    if (object == nullptr) return result::out_of_memory;
    if constexpr (requires { object->valid(); }) {
        if (!object->valid()) {
            delete object;
            return result::out_of_memory;
        }
    }
    *out = static_cast<IMemory*>(object);
    return result::ok;
}

// The classes the core module makes itself.
constexpr SCoreClass kOwnClasses[] = {
    {kClassMemoryThreadLocal, create_allocator<CMemoryThreadLocal>},
    {kClassMemorySingle, create_allocator<CMemorySingle>},
    {kClassMemorySingleRaw, create_allocator<CMemorySingleRaw>},
};

const SCoreClass* find_class(uint32_t class_id) {
    for (const SCoreClass& c : kOwnClasses) {
        if (c.class_id == class_id) return &c;
    }
#if defined(OXALIB_HAVE_FILE_CLASSES)
    for (size_t i = 0; i < kFileClassCount; ++i) {
        if (kFileClasses[i].class_id == class_id) return &kFileClasses[i];
    }
#endif
    return nullptr;
}

}  // namespace

uint32_t CreateInstance(const SIdRecord* id, void** out) {
    if (out == nullptr) return result::missing_out;
    if (id == nullptr) return result::bad_argument;
    const SCoreClass* c = find_class(id->class_id);
    if (c == nullptr || id->version != 1 || id->module_id != kModuleId) return result::failed;
    void* object = nullptr;
    const uint32_t code = c->create(&object);
    if (code == result::ok) *out = object;
    return code;
}

}  // namespace ovix::ovixcore
