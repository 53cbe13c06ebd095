// The factory's tables: formats with their extensions and signatures, sources,
// codecs, drivers and class descriptors.
#include <cstring>
#include <string_view>
#include <utility>

#include "core/builtins_table.h"
#include "core/cfactory.h"
#include "core/registry_keys.h"
#include "core/services.h"
#include "oxalib/byte_order.h"
#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/module.h"
#include "oxalib/oxacrypt/crc.h"
#include "sfx/result.h"

namespace sfxcore = ::ovix::sfx::core;

namespace ovix::OVIX_SFX_NS {
namespace {

using sfxcore::ExtensionKey;
using sfxcore::NameKey;

// The class store's key: the CRC-64 of the three ids, each as 4 little-endian
// bytes, in the order interface id, version, family.
uint64_t ClassKey(uint32_t interface_id, uint32_t version, uint32_t family) {
    uint8_t bytes[12];
    const uint32_t ids[3] = {interface_id, version, family};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(ids[i] >> (8 * b));
    oxacrypt::CRC64 crc(~uint64_t{0});
    crc.update(bytes, sizeof(bytes));
    uint8_t digest[8];
    crc.finalize(digest);
    uint64_t key = 0;
    for (int b = 7; b >= 0; --b) key = (key << 8) | digest[b];
    return key;
}

// Releases collected references once the tables are consistent again, so a
// factory whose destructor calls back into the registry finds sound tables.
class ReleaseList {
public:
    ~ReleaseList() {
        for (ovix::IRefCounted* object : objects_) object->Release();
    }
    void Add(ovix::IRefCounted* object) {
        if (object != nullptr) objects_.push_back(object);
    }

private:
    std::vector<ovix::IRefCounted*> objects_;
};

ovix::IFileFactory* CreateFileFactory(uint32_t class_id) {
    const ovix::SIdRecord id{class_id, 1, ovix::ovixcore::kModuleId};
    void* out = nullptr;
    if (ovix::ovixcore::CreateInstance(&id, &out) != 0) return nullptr;
    return static_cast<ovix::IFileFactory*>(out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Built-in driver factories

IDriver* CIOSOutputDriverFactory::Create() {
    auto create = Builtins().create_platform_driver;
    return create != nullptr ? create(true) : nullptr;
}

IDriver* CIOSInputDriverFactory::Create() {
    auto create = Builtins().create_platform_driver;
    return create != nullptr ? create(false) : nullptr;
}

IDriver* CFileOutputDriverFactory::Create() {
    auto create = Builtins().create_file_driver;
    return create != nullptr ? create() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Construction and tear-down

CFactory::CFactory(const char* folder_list) {
    try {
        if (folder_list != nullptr) {
            // Empty pieces are kept (they name no folder and are skipped later); a
            // trailing ";" adds no folder.
            std::string_view rest(folder_list);
            while (!rest.empty()) {
                const size_t cut = rest.find(';');
                folders_.emplace_back(rest.substr(0, cut));
                if (cut == std::string_view::npos) break;
                rest.remove_prefix(cut + 1);
            }
        } else {
            folders_.push_back(oxa::fs::current_dir() + "/plugins");
            default_folder_ = true;
        }
        for (const std::string& folder : folders_) {
            folder_text_ += folder;
            folder_text_ += ';';
        }
    } catch (...) {
        // Without memory the factory starts without plug-in folders.
        folders_.clear();
        folder_text_.clear();
    }
}

CFactory::~CFactory() { Teardown(); }

void CFactory::Start(const SLibraryDescription& description, const SLibrarySetup& setup) {
    RegisterBuiltins();
    StartPlugins(description, setup);
}

void CFactory::RegisterBuiltins() {
    static constexpr struct {
        const char* key;
        uint32_t class_id;
    } kSources[] = {
        {"SRC<file>", ovix::ovixcore::kClassFileFactory},
        {"SRC<IFile>", ovix::ovixcore::kClassFileFactory},
        {"SRC<filell>", ovix::ovixcore::kClassFileLowLevelFactory},
    };
    for (const auto& s : kSources)
        if (ovix::IFileFactory* source = CreateFileFactory(s.class_id))
            if (RegisterSource(s.key, source) != result::kOk) source->Release();

    const SEngineBuiltins& b = Builtins();
    const std::pair<const char*, IStreamFormatFactory* (*)()> kFormats[] = {
        {"FMT<null>", b.create_null_format},
        {"FMT<mempcm>", b.create_memory_format},
        {"FMT<wav>", b.create_wav_format},
        {"FMT<au>", b.create_au_format},
    };
    for (const auto& [key, create] : kFormats) {
        if (create == nullptr) continue;
        if (IStreamFormatFactory* format = create())
            if (RegisterFormat(key, format) != result::kOk) format->Release();
    }

    const std::pair<uint32_t, IDriverFactory*> kDrivers[] = {
        {kDriverOutput, new (std::nothrow) CIOSOutputDriverFactory()},
        {kDriverInput, new (std::nothrow) CIOSInputDriverFactory()},
        {kDriverOutput, new (std::nothrow) CFileOutputDriverFactory()},
    };
    const char* const kDriverKeys[] = {"DRV<default>", "DRV<default>", "DRV<file>"};
    for (size_t i = 0; i < 3; ++i) {
        IDriverFactory* driver = kDrivers[i].second;
        if (driver != nullptr &&
            RegisterDriver(kDriverKeys[i], driver, kDrivers[i].first) != result::kOk)
            driver->Release();
    }
}

void CFactory::Teardown() {
    std::vector<ICodecFactory*> codecs;
    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
        if (torn_down_) return;
        torn_down_ = true;
        ReleaseList releases;
        // Move every table out first: a factory released below may call back.
        FormatTable extensions = std::move(extensions_), signatures = std::move(signatures_),
                    formats = std::move(formats_);
        extensions_.clear();
        signatures_.clear();
        formats_.clear();
        for (auto& [key, f] : extensions) releases.Add(f);
        for (auto& [key, f] : signatures) releases.Add(f);
        for (auto& [key, f] : formats) releases.Add(f);
        auto sources = std::move(sources_);
        sources_.clear();
        for (auto& [key, s] : sources) releases.Add(s);
        auto outputs = std::move(output_drivers_), inputs = std::move(input_drivers_);
        output_drivers_.clear();
        input_drivers_.clear();
        for (auto& d : outputs) releases.Add(d.factory);
        for (auto& d : inputs) releases.Add(d.factory);
        for (auto& [key, by_id] : codecs_)
            for (auto& [id, codec] : by_id) codecs.push_back(codec);
        codecs_.clear();
        auto classes = std::move(classes_);
        classes_.clear();
        for (auto& [key, d] : classes) releases.Add(d.class_object);
    }
    for (ICodecFactory* codec : codecs) codec->Destroy();
    ClosePlugins();
}

// ---------------------------------------------------------------------------------------------
// Formats, extensions and signatures

uint32_t CFactory::RegisterFormat(const char* name, IStreamFormatFactory* factory) {
    if (name == nullptr || factory == nullptr) return result::kBadArgument;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    const uint32_t key = NameKey(name);
    if (formats_.count(key) != 0) {
        const uint32_t answer = UnregisterFormat(name, nullptr);
        if (answer != result::kOk) return answer;
    }
    try {
        formats_[key] = factory;
    } catch (...) {
        return result::kNoMemory;
    }
    return result::kOk;
}

uint32_t CFactory::UnregisterFormat(const char* name, IStreamFormatFactory* factory) {
    if (name == nullptr && factory == nullptr) return result::kBadArgument;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    FormatTable::iterator named = formats_.end();
    if (name != nullptr) {
        named = formats_.find(NameKey(name));
        if (named == formats_.end()) return result::kNotFound;
        if (factory == nullptr) {
            factory = named->second;
            if (factory == nullptr) return result::kOk;
        } else if (factory != named->second) {
            return result::kBadArgument;
        }
    }
    ReleaseList releases;
    for (FormatTable* table : {&extensions_, &signatures_}) {
        for (auto it = table->begin(); it != table->end();) {
            if (it->second == factory) {
                releases.Add(it->second);
                it = table->erase(it);
            } else {
                ++it;
            }
        }
    }
    // A factory may stand under several names: with a name, exactly that entry goes.
    if (named == formats_.end()) {
        for (auto it = formats_.begin(); it != formats_.end(); ++it)
            if (it->second == factory) {
                named = it;
                break;
            }
    }
    if (named != formats_.end()) {
        releases.Add(named->second);
        formats_.erase(named);
    }
    return result::kOk;
}

IStreamFormatFactory* CFactory::Lookup(FormatTable& table, uint32_t key) {
    auto it = table.find(key);
    return it != table.end() ? it->second : nullptr;
}

IStreamFormatFactory* CFactory::FindFormat(const char* name) {
    if (name == nullptr) return nullptr;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    return Lookup(formats_, NameKey(name));
}

uint32_t CFactory::RegisterFormatKeyed(FormatTable& table, uint32_t key,
                                       IStreamFormatFactory* factory) {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    ReleaseList releases;
    factory->AddRef();
    try {
        auto [it, added] = table.try_emplace(key, factory);
        if (!added) {
            releases.Add(it->second);
            it->second = factory;
        }
    } catch (...) {
        releases.Add(factory);
        return result::kNoMemory;
    }
    return result::kOk;
}

uint32_t CFactory::RegisterExtension(const char* extension, IStreamFormatFactory* factory) {
    if (extension == nullptr || factory == nullptr) return result::kBadArgument;
    return RegisterFormatKeyed(extensions_, ExtensionKey(extension), factory);
}

IStreamFormatFactory* CFactory::FindFormatByExtension(const char* extension) {
    if (extension == nullptr) return nullptr;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    return Lookup(extensions_, ExtensionKey(extension));
}

uint32_t CFactory::RegisterFormatId(const uint32_t* id, IStreamFormatFactory* factory) {
    if (id == nullptr || factory == nullptr) return result::kBadArgument;
    return RegisterFormatKeyed(signatures_, *id, factory);
}

IStreamFormatFactory* CFactory::FindFormatById(const uint32_t* id) {
    if (id == nullptr) return nullptr;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    return Lookup(signatures_, *id);
}

IStreamFormatFactory* CFactory::FindFormatForFile(ovix::IFile* file, uint32_t flags) {
    if (file == nullptr) return nullptr;
    const char* name = file->GetName();
    if (name != nullptr) {
        const uint32_t length = file->GetNameLength();
        const std::string_view extension = sfxcore::FileExtension(
            length != 0 ? std::string_view(name, length) : std::string_view(name));
        if (!extension.empty()) {
            oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
            if (IStreamFormatFactory* found = Lookup(extensions_, ExtensionKey(extension)))
                return found;
        }
    }
    if ((flags & 1) != 0) return nullptr;

    // The file is read outside the lock: a remote file may take its time.
    const int64_t position = file->Tell();
    if (position < 0 || !file->Seek(0, ovix::kSeekBegin)) return nullptr;
    uint8_t head[4] = {};
    const uint32_t got = file->Read(head, sizeof(head));
    file->Seek(position, ovix::kSeekBegin);
    if (got != sizeof(head)) return nullptr;
    const uint32_t id = oxa::os::load_le32(head);
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    for (uint32_t mask : {0xFFFFFFFFu, 0x00FFFFFFu, 0x0000FFFFu})
        if (IStreamFormatFactory* found = Lookup(signatures_, id & mask)) return found;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Sources and codecs

uint32_t CFactory::RegisterSource(const char* name, ovix::IFileFactory* source) {
    if (name == nullptr || source == nullptr) return result::kBadArgument;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    ReleaseList releases;
    try {
        auto [it, added] = sources_.try_emplace(NameKey(name), source);
        if (!added) {
            // The caller handed in a reference of its own, so this is safe
            // even when the same source is registered again.
            releases.Add(it->second);
            it->second = source;
        }
    } catch (...) {
        return result::kNoMemory;
    }
    return result::kOk;
}

ovix::IFileFactory* CFactory::FindSource(const char* name) {
    if (name == nullptr) return nullptr;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    auto it = sources_.find(NameKey(name));
    return it != sources_.end() ? it->second : nullptr;
}

uint32_t CFactory::RegisterCodec(ICodecFactory* codec) {
    if (codec == nullptr) return result::kBadArgument;
    const char* container = codec->GetContainer();
    if (container == nullptr) return result::kBadArgument;
    const uint32_t codec_id = codec->GetCodecId();
    ICodecFactory* replaced = nullptr;
    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
        try {
            auto [it, added] = codecs_[NameKey(container)].try_emplace(codec_id, codec);
            if (!added) {
                if (it->second != codec) replaced = it->second;
                it->second = codec;
            }
        } catch (...) {
            return result::kNoMemory;
        }
    }
    if (replaced != nullptr) replaced->Destroy();
    return result::kOk;
}

ICodecFactory* CFactory::FindCodec(const char* container, uint32_t codec_id) {
    if (container == nullptr) return nullptr;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    auto by_container = codecs_.find(NameKey(container));
    if (by_container == codecs_.end()) return nullptr;
    auto it = by_container->second.find(codec_id);
    return it != by_container->second.end() ? it->second : nullptr;
}

ICodec* CFactory::CreateCodec(const char* container, uint32_t codec_id, const SCodecSetup* setup) {
    if (setup == nullptr) return nullptr;
    // Codec factories carry no count: keep the lock while one is used.
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    ICodecFactory* factory = FindCodec(container, codec_id);
    if (factory == nullptr) return nullptr;
    ICodec* codec = factory->CreateCodec();
    if (codec == nullptr) return nullptr;
    if (codec->Setup(setup, 48) != result::kOk) {
        codec->Destroy();
        return nullptr;
    }
    return codec;
}

// ---------------------------------------------------------------------------------------------
// Drivers

uint32_t CFactory::RegisterDriver(const char* name, IDriverFactory* factory, uint32_t direction) {
    if (name == nullptr || factory == nullptr || direction > kDriverOutput)
        return result::kBadArgument;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    ReleaseList releases;
    std::vector<DriverEntry>& list = Drivers(direction);
    try {
        std::string copy(name);
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->name == copy) {
                releases.Add(it->factory);
                list.erase(it);
                break;
            }
        }
        list.push_back(DriverEntry{std::move(copy), factory});
    } catch (...) {
        return result::kNoMemory;
    }
    return result::kOk;
}

IDriverFactory* CFactory::FindDriver(const char* name, uint32_t direction) {
    if (name == nullptr || direction > kDriverOutput) return nullptr;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    for (const DriverEntry& entry : Drivers(direction))
        if (std::strcmp(entry.name.c_str(), name) == 0) return entry.factory;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Objects and class descriptors

uint32_t CFactory::QueryInterface(const ovix::SIdRecord* id, void** out) {
    return ILibrary::QueryInterface(id, out);
}

uint32_t CFactory::RegisterDescriptor(const SClassDescriptor* descriptor, uint32_t size) {
    if (descriptor == nullptr || size != sizeof(SClassDescriptor) ||
        (descriptor->interface_id == 0 && descriptor->version == 0 && descriptor->family == 0) ||
        descriptor->class_object == nullptr)
        return result::kBadArgument;
    const uint64_t key =
        ClassKey(descriptor->interface_id, descriptor->version, descriptor->family);
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    try {
        if (!classes_.try_emplace(key, *descriptor).second) return result::kAlreadyRegistered;
    } catch (...) {
        return result::kNoMemory;
    }
    return result::kOk;
}

uint32_t CFactory::UnregisterDescriptor(const SClassDescriptor* descriptor) {
    if (descriptor == nullptr ||
        (descriptor->interface_id == 0 && descriptor->version == 0 && descriptor->family == 0))
        return result::kBadArgument;
    const uint64_t key =
        ClassKey(descriptor->interface_id, descriptor->version, descriptor->family);
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
    ReleaseList releases;
    auto it = classes_.find(key);
    if (it == classes_.end()) return result::kNotFound;
    releases.Add(it->second.class_object);
    classes_.erase(it);
    return result::kOk;
}

uint32_t CFactory::EnumerateDescriptors(DescriptorCallback callback, void* user) {
    if (callback == nullptr) return 0;
    std::vector<SClassDescriptor> copies;
    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
        try {
            copies.reserve(classes_.size());
            for (const auto& [key, d] : classes_) copies.push_back(d);
        } catch (...) {
            return 0;
        }
    }
    // Copies: a callback may register or unregister while the walk goes on.
    uint32_t count = 0;
    for (const SClassDescriptor& d : copies) {
        if (callback(&d, sizeof(d), user) == 0) break;
        ++count;
    }
    return count;
}

uint32_t CFactory::FindClass(const ovix::SIdRecord* id, void** out) {
    if (id == nullptr) return result::kBadArgument;
    if (out == nullptr) return result::kInvalidHandle;
    IClassObject* object = nullptr;
    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(*this);
        auto it = classes_.find(ClassKey(id->class_id, id->version, id->module_id));
        if (it == classes_.end()) return result::kNotFound;
        object = it->second.class_object;
        object->AddRef();  // stays alive if it is unregistered meanwhile
    }
    const uint32_t answer = object->CreateInstance(id, out);
    object->Release();
    return answer;
}

}  // namespace ovix::OVIX_SFX_NS
