// Shared pieces of the stream-format base tests: a private temporary folder,
// running the reference tools, stream files over files and memory, and a
// factory registry stand-in that records what formats ask of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/stream_format.h"
#include "sfx/tag_collection.h"

namespace format_test {

using namespace ovix::OVIX_SFX_NS;

using kestrov::testing::TempDir;

// Runs a program found on PATH with the arguments; true when it exits with 0.
inline bool RunTool(const std::vector<std::string>& args) { return kestrov::testing::Run(args); }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    return kestrov::testing::ReadFile(path);
}
inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return kestrov::testing::WriteFile(path, bytes);
}

// An open seekable stream file over a path (null when it cannot be opened).
ovix::IFile* OpenPath(const std::string& path, const char* mode = "rb");
// An open seekable stream file over bytes (not copied; they must outlive it).
ovix::IFile* OpenMemory(std::vector<uint8_t>& bytes);

// Opens a stream on a path or, with `file` set, on the caller's open file
// ("SRC<IFile>"), with the open flags; the answer of Open. An open stream
// owns the file reference it was handed and gives it back when the open
// fails: the caller keeps a reference of its own either way.
uint32_t OpenStream(IStreamFormat* stream, const std::string& path, uint32_t flags = 0,
                    ovix::IFile* file = nullptr);

// The registry stand-in: sources, registrations, the back-end, the export
// table and tag collections as a test sets them up.
class FakeRegistry final : public IFactory {
public:
    struct Call {
        std::string what;  // "extension", "signature", "format"
        std::string key;   // the text, or the signature as 8 hex digits
    };
    struct LogLine {
        uint32_t level;
        std::string text;
    };

    FakeRegistry();
    ~FakeRegistry() override;

    // What the registry answers.
    ovix::IFileFactory* source = nullptr;  // for "SRC<file>" (owned: released at the end)
    bool giveBackend = true;
    uint32_t backendRefusal = 7;
    bool giveTags = true;
    const SLibraryEntry* exportTable = nullptr;
    uint32_t formatAnswer = 0;  // answer of RegisterFormat

    std::vector<Call> calls;
    std::vector<LogLine> lines;
    std::vector<IStreamFormatFactory*> held;  // references taken by registrations
    int backendsDestroyed = 0;

    uint32_t RegisterFormat(const char* name, IStreamFormatFactory* factory) override;
    uint32_t UnregisterFormat(const char*, IStreamFormatFactory*) override { return 7; }
    IStreamFormatFactory* FindFormat(const char*) override { return nullptr; }
    IStreamFormatFactory* FindFormatForFile(ovix::IFile*, uint32_t) override { return nullptr; }
    uint32_t RegisterExtension(const char* extension, IStreamFormatFactory* factory) override;
    IStreamFormatFactory* FindFormatByExtension(const char*) override { return nullptr; }
    uint32_t RegisterFormatId(const uint32_t* id, IStreamFormatFactory* factory) override;
    IStreamFormatFactory* FindFormatById(const uint32_t*) override { return nullptr; }
    uint32_t RegisterSource(const char*, ovix::IFileFactory*) override { return 7; }
    ovix::IFileFactory* FindSource(const char* name) override;
    uint32_t RegisterCodec(ICodecFactory*) override { return 7; }
    ICodecFactory* FindCodec(const char*, uint32_t) override { return nullptr; }
    uint32_t RegisterDriver(const char*, IDriverFactory*, uint32_t) override { return 7; }
    IDriverFactory* FindDriver(const char*, uint32_t) override { return nullptr; }
    uint32_t QueryInterface(const ovix::SIdRecord* id, void** out) override;
    uint32_t RegisterDescriptor(const SClassDescriptor*, uint32_t) override { return 7; }
    uint32_t UnregisterDescriptor(const SClassDescriptor*) override { return 7; }
    uint32_t EnumerateDescriptors(DescriptorCallback, void*) override { return 0; }
};

// What a format plug-in's registration does: its entries, the registry calls
// in order ("extension:KEY", "signature:hex", "format:FMT<..>"), the log lines,
// and the name of the formats its factory makes. `needsReadTags`: the plug-in
// refuses to start without the engine's tag reader.
struct SPluginRegistration {
    uint32_t (*init)(const SPluginInit* init, uint32_t size) = nullptr;
    void (*close)() = nullptr;
    std::vector<std::string> calls;
    std::string startedLine;  // level 3
    std::string failedLine;   // when the registry refuses the format
    std::string formatName;
    bool needsReadTags = false;
    SPluginInit init_record{};  // the setup record handed to init (its factory is set here)
};

// Starts and closes the plug-in against fresh registries: one that accepts,
// one that refuses the format (1), one without the tag reader (7, when
// needed), one without a back-end (its refusal code), and none at all (4).
void ExpectPluginRegistration(const SPluginRegistration& expected);

}  // namespace format_test
