// The export table of this build and its resolver; hosts bind the entries by
// name. Linking this unit also installs the build's built-in parts (see
// core/builtins_table.h) and announces the build to the build registry.
#include <cstring>

#include "core/builtins_table.h"
#include "resample/real_fft.h"
#include "sfx/engine_builds.h"
#include "sfx/library.h"

namespace sfxcore = ::ovix::sfx::core;

namespace ovix::OVIX_SFX_NS {

// The built-in parts of every area (builtins.cpp).
SEngineBuiltins& EngineBuiltins();

namespace {

template <class F>
void* EntryAddress(F function) {
    return reinterpret_cast<void*>(function);
}

// The export table, in this order; hosts bind it by name.
const SLibraryEntry kEntries[kLibraryEntryCount + 1] = {
    {"ILibrary::Initialize", EntryAddress(&ILibrary::Initialize)},
    {"ILibrary::Close", EntryAddress(&ILibrary::Close)},
    {"ILibrary::ThreadCleanup", EntryAddress(&ILibrary::ThreadCleanup)},
    {"ILibrary::QueryInterface", EntryAddress(&ILibrary::QueryInterface)},
    {"ILibrary::QueryDescription", EntryAddress(&ILibrary::QueryDescription)},
    {"ILibrary::QuerySetup", EntryAddress(&ILibrary::QuerySetup)},
    {"IUtil::SleepThread", EntryAddress(&IUtil::SleepThread)},
    {"IUtil::ConvertMsecToTimeFormat", EntryAddress(&IUtil::ConvertMsecToTimeFormat)},
    {"IUtil::GetID3GenreName", EntryAddress(&IUtil::GetID3GenreName)},
    {"IUtil::GetID3GenreNameListSize", EntryAddress(&IUtil::GetID3GenreNameListSize)},
    {"IUtil::ReadTags", EntryAddress(&IUtil::ReadTags)},
    {"IUtil::TagAddStringC", EntryAddress(&IUtil::TagAddStringC)},
    {"IUtil::TagAddStringW16", EntryAddress(&IUtil::TagAddStringW16)},
    {"IUtil::TagAddStringW32", EntryAddress(&IUtil::TagAddStringW32)},
    {"IUtil::TagAddNumber", EntryAddress(&IUtil::TagAddNumber)},
    {"IUtil::ConvertDataEndianness", EntryAddress(&IUtil::ConvertDataEndianness)},
    {"IUtil::GetFramesFromGranularity", EntryAddress(&IUtil::GetFramesFromGranularity)},
    {"IUtil::GetFilterSetupFromFrequencyRange",
     EntryAddress(&IUtil::GetFilterSetupFromFrequencyRange)},
    {"IUtil::GetFilter", EntryAddress(&IUtil::GetFilter)},
    {"IUtil::GetFilterFrequencyResponse", EntryAddress(&IUtil::GetFilterFrequencyResponse)},
    {"IUtil::IsFilterActive", EntryAddress(&IUtil::IsFilterActive)},
    {"IMapMgr2D::Create", EntryAddress(&IMapMgr2D::Create)},
    {"IMapMgr2D::Destroy", EntryAddress(&IMapMgr2D::Destroy)},
    {"IMapMgr2D::DestroyForDevice", EntryAddress(&IMapMgr2D::DestroyForDevice)},
    {"IMapMgr2D::AddSound", EntryAddress(&IMapMgr2D::AddSound)},
    {"IMapMgr2D::RemoveSound", EntryAddress(&IMapMgr2D::RemoveSound)},
    {"IMapMgr2D::AddListener", EntryAddress(&IMapMgr2D::AddListener)},
    {"IMapMgr2D::RemoveListener", EntryAddress(&IMapMgr2D::RemoveListener)},
    {nullptr, nullptr},
};

// Announces this build to the build registry when its library code is linked.
[[maybe_unused]] const bool g_build_registered =
    sfxcore::RegisterEngineBuild(sfxcore::SEngineBuild{kBusSampleBits, &GetLibraryEntry, kEntries});

// Entries for the host's own use, found by name but outside the export
// table that plug-ins see: the player's analyser takes the engine's real DFT
// rather than carrying a second transform.
const SLibraryEntry kHostEntries[] = {
    {"IUtil::RealDFTFloat", EntryAddress(&r8b::RealDFT<float>)},
    {"IUtil::RealDFTWorkIndexCount", EntryAddress(&r8b::RealFFTWorkIndexCount)},
    {nullptr, nullptr},
};

}  // namespace

const SLibraryEntry* GetLibraryEntries() { return kEntries; }

void* GetLibraryEntry(const char* name) {
    if (name == nullptr) return nullptr;
    for (const SLibraryEntry* table : {kEntries, kHostEntries})
        for (const SLibraryEntry* e = table; e->name != nullptr; ++e)
            if (std::strcmp(e->name, name) == 0) return e->address;
    return nullptr;
}

// Run once at static initialisation of every program that links the entry:
// from then on the services find the built-in parts.
bool InstallEngineBuiltins() {
    EngineBuiltins().export_table = kEntries;
    InstallBuiltins(EngineBuiltins());
    return true;
}
[[maybe_unused]] const bool g_builtins_installed = InstallEngineBuiltins();

}  // namespace ovix::OVIX_SFX_NS
