// Plug-in libraries: the built-in format plug-ins and the libraries found in
// the plug-in folders.
//
// Libraries are loaded only from absolute folders given in the start block's
// list: a relative folder would depend on the process's current directory, so
// neither a relative entry nor the default folder is searched.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/builtins_table.h"
#include "core/cfactory.h"
#include "core/registry_keys.h"
#include "oxalib/fs.h"
#include "sfx/result.h"

namespace sfxcore = ::ovix::sfx::core;

namespace ovix::OVIX_SFX_NS {
namespace {

void* FindEntry(void* handle, const char* name) {
    if (void* entry = oxa::os::dl_sym(handle, name)) return entry;
    std::string underscored = "_";
    underscored += name;
    return oxa::os::dl_sym(handle, underscored.c_str());
}

SPluginInit MakeBlock(IFactory* factory, const SLibraryDescription& description,
                      const SLibrarySetup& setup) {
    SPluginInit block{};
    block.factory = factory;
    block.description = description;
    block.setup.api_flags = ~0u;  // preset, then replaced by the copy
    block.setup = setup;
    return block;
}

// The built-in plug-ins close in their start order, except that the
// multi-format reader closes before the device-library items.
constexpr uint32_t kCloseOrder[kBuiltinPluginCount] = {
    kPluginMpeg,    kPluginFlac,     kPluginVorbis,        kPluginOpus,
    kPluginSpeex,   kPluginMusepack, kPluginWavPack,       kPluginApe,
    kPluginTracker, kPluginMulti,    kPluginDeviceLibrary,
};

}  // namespace

void CFactory::StartPlugins(const SLibraryDescription& description, const SLibrarySetup& setup) {
    const SPluginInit block = MakeBlock(this, description, setup);
    for (const SBuiltinPlugin& plugin : Builtins().plugins) {
        if (plugin.init == nullptr) continue;
        try {
            plugin.init(&block, sizeof(block));  // a failed plug-in stays unregistered
        } catch (...) {
        }
    }
    if (default_folder_) return;
    std::unordered_set<FolderId, FolderIdHash> visited;
    for (const std::string& folder : folders_) {
        if (folder.empty() || folder[0] != '/') continue;
        try {
            LoadPlugins(folder, block, visited);
        } catch (...) {
            // Abandons this folder only.
        }
    }
}

void CFactory::LoadPlugins(const std::string& folder, const SPluginInit& block,
                           std::unordered_set<FolderId, FolderIdHash>& visited) {
    if (!oxa::fs::dir_exists(folder.c_str())) return;
    // Each folder is searched once, so a link back to a parent cannot recurse forever.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return;
    if (!visited
             .insert(FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)})
             .second)
        return;

    oxa::fs::dir_list list;
    list.read(folder.c_str(), 0, 0);
    list.remove_dots();
    for (const oxa::fs::dir_list::entry& entry : list) {
        const std::string path = folder + "/" + entry.name;
        if ((entry.attributes & oxa::fs::kind_directory) != 0) {
            LoadPlugins(path, block, visited);
            continue;
        }
        if (!sfxcore::IsPluginFileName(entry.name)) continue;
        void* handle = oxa::os::dl_open(path.c_str());
        if (handle == nullptr) continue;
        auto init = reinterpret_cast<PluginInitFn>(FindEntry(handle, kPluginInitName));
        auto close = reinterpret_cast<PluginCloseFn>(FindEntry(handle, kPluginCloseName));
        if (init == nullptr || close == nullptr) {
            oxa::os::dl_close(handle);
            continue;
        }
        uint32_t answer = result::kFailed;
        try {
            answer = init(&block, sizeof(block));
        } catch (...) {
            std::fputs("failed while calling oVixSFXPlugin_Init method", stderr);
            answer = result::kFailed;
        }
        if (answer != result::kOk) {
            oxa::os::dl_close(handle);
            continue;
        }
        try {
            oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
            plugins_.push_back(LoadedPlugin{path, handle, init, close});
        } catch (...) {
            // Cannot be recorded: close it again at once.
            try {
                close();
            } catch (...) {
            }
            oxa::os::dl_close(handle);
        }
    }
}

void CFactory::ClosePlugins() {
    std::vector<LoadedPlugin> loaded;
    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
        loaded.swap(plugins_);
    }
    for (LoadedPlugin& plugin : loaded) {
        try {
            plugin.close();
        } catch (...) {
            std::fputs("failed while calling oVixSFXPlugin_Close method", stderr);
        }
        oxa::os::dl_close(plugin.handle);
    }
    for (uint32_t index : kCloseOrder) {
        PluginCloseFn close = Builtins().plugins[index].close;
        if (close == nullptr) continue;
        try {
            close();
        } catch (...) {
        }
    }
}

std::vector<std::string> CFactory::LoadedPluginPaths() {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    std::vector<std::string> paths;
    for (const LoadedPlugin& plugin : plugins_) paths.push_back(plugin.path);
    return paths;
}

}  // namespace ovix::OVIX_SFX_NS
