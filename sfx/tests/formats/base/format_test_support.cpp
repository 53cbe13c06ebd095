#include "format_test_support.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "sfx/tag_reader.h"

namespace format_test {
namespace {

class FakeBackend final : public ISystemBackend {
public:
    explicit FakeBackend(FakeRegistry* registry) : registry_(registry) {}
    void Destroy() override {
        ++registry_->backendsDestroyed;
        delete this;
    }
    void Log(uint32_t level, const char* text) override {
        registry_->lines.push_back({level, text != nullptr ? text : ""});
    }
    void ReportException(int32_t, const char*, int32_t) override {}

private:
    FakeRegistry* registry_;
};

}  // namespace

ovix::IFile* OpenPath(const std::string& path, const char* mode) {
    ovix::CFileFactory factory;
    return factory.Open(path.c_str(), mode, ovix::kFileSeekable);
}

uint32_t OpenStream(IStreamFormat* stream, const std::string& path, uint32_t flags,
                    ovix::IFile* file) {
    SStreamFormatRequest request{};
    request.source = file != nullptr ? kSourceStreamFile : nullptr;
    request.fileOrPath = file != nullptr ? static_cast<const void*>(file) : path.c_str();
    request.flags = flags;
    if (file != nullptr) file->AddRef();
    const uint32_t answer = stream->Open(&request, sizeof(request));
    if (answer != 0 && file != nullptr) file->Release();
    return answer;
}

ovix::IFile* OpenMemory(std::vector<uint8_t>& bytes) {
    ovix::CFileMemoryFactory factory;
    ovix::SFileMemoryArgs args = {};
    args.size = sizeof(args);
    args.data = bytes.data();
    args.length = bytes.size();
    return factory.Open(&args, "rb", ovix::kFileSeekable);
}

FakeRegistry::FakeRegistry() = default;

FakeRegistry::~FakeRegistry() {
    for (IStreamFormatFactory* f : held) f->Release();
    if (source != nullptr) source->Release();
}

uint32_t FakeRegistry::RegisterFormat(const char* name, IStreamFormatFactory* factory) {
    calls.push_back({"format", name});
    if (formatAnswer != 0) return formatAnswer;
    held.push_back(factory);  // takes over the caller's reference
    return 0;
}

uint32_t FakeRegistry::RegisterExtension(const char* extension, IStreamFormatFactory* factory) {
    calls.push_back({"extension", extension});
    factory->AddRef();
    held.push_back(factory);
    return 0;
}

uint32_t FakeRegistry::RegisterFormatId(const uint32_t* id, IStreamFormatFactory* factory) {
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", *id);
    calls.push_back({"signature", hex});
    factory->AddRef();
    held.push_back(factory);
    return 0;
}

ovix::IFileFactory* FakeRegistry::FindSource(const char* name) {
    return name != nullptr && ::strcasecmp(name, "SRC<file>") == 0 ? source : nullptr;
}

uint32_t FakeRegistry::QueryInterface(const ovix::SIdRecord* id, void** out) {
    if (id == nullptr || out == nullptr) return 3;
    if (id->module_id != kEngineFamily || id->version != 1) return 8;
    switch (id->class_id) {
        case kIdSystemBackend:
            if (!giveBackend) return backendRefusal;
            *out = static_cast<ISystemBackend*>(new FakeBackend(this));
            return 0;
        case kIdTagCollection:
            if (!giveTags) return 7;
            *out = static_cast<ITagCollection*>(new CTagCollection());
            return 0;
        case kIdExportTable:
            if (exportTable == nullptr) return 7;
            *out = const_cast<SLibraryEntry*>(exportTable);
            return 0;
        default:
            return 8;
    }
}

void ExpectPluginRegistration(const SPluginRegistration& expected) {
    static const SLibraryEntry kTable[] = {
        {"IUtil::ReadTags", reinterpret_cast<void*>(&IUtil::ReadTags)}, {nullptr, nullptr}};
    SPluginInit init = expected.init_record;

    FakeRegistry registry;
    registry.exportTable = kTable;
    init.factory = &registry;
    ASSERT_EQ(expected.init(&init, sizeof(init)), 0u);
    std::vector<std::string> calls;
    for (const auto& c : registry.calls) calls.push_back(c.what + ":" + c.key);
    EXPECT_EQ(calls, expected.calls);
    ASSERT_FALSE(registry.lines.empty());
    EXPECT_EQ(registry.lines.back().level, 3u);
    EXPECT_EQ(registry.lines.back().text, expected.startedLine);
    ASSERT_FALSE(registry.held.empty());
    EXPECT_TRUE(registry.held.back()->IsAvailable());
    IStreamFormat* made = registry.held.back()->CreateFormat();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->GetName()), expected.formatName);
    EXPECT_NE(made->GetTags(), nullptr);
    made->Release();
    expected.close();
    EXPECT_EQ(registry.backendsDestroyed, 1);

    FakeRegistry refusing;
    refusing.exportTable = kTable;
    refusing.formatAnswer = 7;
    init.factory = &refusing;
    EXPECT_EQ(expected.init(&init, sizeof(init)), 1u);
    ASSERT_FALSE(refusing.lines.empty());
    EXPECT_EQ(refusing.lines.back().text, expected.failedLine);
    expected.close();

    if (expected.needsReadTags) {
        FakeRegistry bare;
        init.factory = &bare;
        EXPECT_EQ(expected.init(&init, sizeof(init)), 7u);
        ASSERT_FALSE(bare.lines.empty());
        EXPECT_EQ(bare.lines.back().level, 2u);
        EXPECT_EQ(bare.lines.back().text, "IUtil::ReadTags not found in interface");
        expected.close();
    }

    FakeRegistry noBackend;
    noBackend.exportTable = kTable;
    noBackend.giveBackend = false;
    noBackend.backendRefusal = 8;
    init.factory = &noBackend;
    EXPECT_EQ(expected.init(&init, sizeof(init)), 8u);
    expected.close();

    init.factory = nullptr;
    EXPECT_EQ(expected.init(&init, sizeof(init)), 4u);
}

}  // namespace format_test
