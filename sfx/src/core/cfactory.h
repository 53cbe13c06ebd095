// The engine factory: the registry behind IFactory, its built-in entries and
// the plug-in libraries it loads. One instance per started library.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "oxalib/memory.h"
#include "oxalib/mutex.h"
#include "oxalib/reference_counted.h"
#include "sfx/build.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

class CFactory final : public IFactory,
                       public oxa::threads::recursive_mutex,
                       public oxa::memory::class_linker {
public:
    // Splits the ";"-separated folder list (null: the default folder, the
    // current directory's "plugins", which is never searched) and builds the
    // folder list text. The tables start empty.
    explicit CFactory(const char* folder_list);
    ~CFactory() override;

    // Each folder followed by ";".
    const std::string& FolderListText() const { return folder_text_; }
    const std::vector<std::string>& PluginFolders() const { return folders_; }

    // Registers the built-in sources, formats and drivers, then starts the
    // built-in plug-ins and loads the plug-in libraries of the folders.
    void Start(const SLibraryDescription& description, const SLibrarySetup& setup);
    void RegisterBuiltins();
    void StartPlugins(const SLibraryDescription& description, const SLibrarySetup& setup);
    // Empties every table (releasing or destroying what it holds), then closes
    // the plug-ins. The factory is deleted afterwards.
    void Teardown();
    void ClosePlugins();

    // The class store lookup of ILibrary::QueryInterface: 8 when no descriptor
    // has the record's three ids, else the class object's answer.
    uint32_t FindClass(const ovix::SIdRecord* id, void** out);
    ICodec* CreateCodec(const char* container, uint32_t codec_id, const SCodecSetup* setup);
    // Loaded plug-in libraries, in load order (for diagnostics and tests).
    std::vector<std::string> LoadedPluginPaths();

    // IFactory
    uint32_t RegisterFormat(const char* name, IStreamFormatFactory* factory) override;
    uint32_t UnregisterFormat(const char* name, IStreamFormatFactory* factory) override;
    IStreamFormatFactory* FindFormat(const char* name) override;
    IStreamFormatFactory* FindFormatForFile(ovix::IFile* file, uint32_t flags) override;
    uint32_t RegisterExtension(const char* extension, IStreamFormatFactory* factory) override;
    IStreamFormatFactory* FindFormatByExtension(const char* extension) override;
    uint32_t RegisterFormatId(const uint32_t* id, IStreamFormatFactory* factory) override;
    IStreamFormatFactory* FindFormatById(const uint32_t* id) override;
    uint32_t RegisterSource(const char* name, ovix::IFileFactory* source) override;
    ovix::IFileFactory* FindSource(const char* name) override;
    uint32_t RegisterCodec(ICodecFactory* codec) override;
    ICodecFactory* FindCodec(const char* container, uint32_t codec_id) override;
    uint32_t RegisterDriver(const char* name, IDriverFactory* factory, uint32_t direction) override;
    IDriverFactory* FindDriver(const char* name, uint32_t direction) override;
    uint32_t QueryInterface(const ovix::SIdRecord* id, void** out) override;
    uint32_t RegisterDescriptor(const SClassDescriptor* descriptor, uint32_t size) override;
    uint32_t UnregisterDescriptor(const SClassDescriptor* descriptor) override;
    uint32_t EnumerateDescriptors(DescriptorCallback callback, void* user) override;

private:
    using FormatTable = std::unordered_map<uint32_t, IStreamFormatFactory*>;
    struct DriverEntry {
        std::string name;
        IDriverFactory* factory;
    };
    struct LoadedPlugin {
        std::string path;
        void* handle;
        PluginInitFn init;
        PluginCloseFn close;
    };
    struct FolderId {
        uint64_t device;
        uint64_t inode;
        bool operator==(const FolderId&) const = default;
    };
    struct FolderIdHash {
        size_t operator()(const FolderId& f) const noexcept { return f.device * 31 + f.inode; }
    };

    uint32_t RegisterFormatKeyed(FormatTable& table, uint32_t key, IStreamFormatFactory* factory);
    IStreamFormatFactory* Lookup(FormatTable& table, uint32_t key);
    std::vector<DriverEntry>& Drivers(uint32_t direction) {
        return direction == kDriverOutput ? output_drivers_ : input_drivers_;
    }
    void LoadPlugins(const std::string& folder, const SPluginInit& block,
                     std::unordered_set<FolderId, FolderIdHash>& visited);

    // Everything below is guarded by the factory's recursive mutex (this).
    FormatTable formats_;     // name key -> factory (holds the caller's reference)
    FormatTable extensions_;  // extension key -> factory (own reference)
    FormatTable signatures_;  // signature id -> factory (own reference)
    std::unordered_map<uint32_t, ovix::IFileFactory*> sources_;  // name key -> source
    std::unordered_map<uint64_t, SClassDescriptor> classes_;     // id key -> descriptor copy
    std::vector<DriverEntry> output_drivers_;
    std::vector<DriverEntry> input_drivers_;
    std::vector<std::string> folders_;
    bool default_folder_ = false;
    bool torn_down_ = false;  // no list was given: the default folder is not searched
    std::string folder_text_;
    std::vector<LoadedPlugin> plugins_;
    // Container key -> codec id -> codec factory (owned).
    std::unordered_map<uint32_t, std::unordered_map<uint32_t, ICodecFactory*>> codecs_;
};

// The factories behind "DRV<default>" (output and input) and "DRV<file>".
// Their drivers come from the platform and file drivers (builtins_table.h); without
// them Create answers null.
class CBuiltinDriverFactory : public IDriverFactory,
                              public oxa::pointers::reference_counted,
                              public oxa::memory::class_linker {
public:
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    void* GetExtension() override { return nullptr; }
    uint32_t Configure(const void*, uint32_t) override { return result::kNotSupported; }
};

class CIOSOutputDriverFactory final : public CBuiltinDriverFactory {
public:
    IDriver* Create() override;
};

class CIOSInputDriverFactory final : public CBuiltinDriverFactory {
public:
    IDriver* Create() override;
};

class CFileOutputDriverFactory final : public CBuiltinDriverFactory {
public:
    IDriver* Create() override;
};

}  // namespace ovix::OVIX_SFX_NS
