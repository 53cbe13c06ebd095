// The stream-file classes the core module's create entry makes by class id.

#include <new>

#include "oxalib/file.h"
#include "oxalib/module.h"

namespace ovix::ovixcore {

namespace {

// Stores a new T as the interface I the class id implies; 2 when it could not be allocated.
template <class T, class I>
uint32_t make(void** out) {
    T* object = new (std::nothrow) T();
    if (object == nullptr) return result::out_of_memory;
    *out = static_cast<I*>(object);
    return result::ok;
}

}  // namespace

const SCoreClass kFileClasses[] = {
    {kClassFileFactory, &make<CFileFactory, IFileFactory>},
    {kClassFileLowLevelFactory, &make<CFileLowLevelFactory, IFileFactory>},
    {kClassFileMemoryFactory, &make<CFileMemoryFactory, IFileFactory>},
    {kClassFileWrapperFactory, &make<CFileWrapperFactory, IFileFactory>},
    {kClassFile, &make<CFile, IFile>},
    {kClassFileLowLevel, &make<CFileLowLevel, IFile>},
    {kClassFileMemoryStatic, &make<CFileMemoryStatic, IFile>},
    {kClassFileWrapper, &make<CFileWrapper, IFile>},
};

const size_t kFileClassCount = sizeof kFileClasses / sizeof kFileClasses[0];

}  // namespace ovix::ovixcore
