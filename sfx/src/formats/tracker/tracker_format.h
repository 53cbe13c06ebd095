// The tracker-module stream format ("FMT<mod>"): IT, XM, S3M, MOD and their
// relatives, rendered by libopenmpt to interleaved stereo float at a fixed
// rate. The module is read whole at Open, its length comes from the library's
// run through the song, and rendering stops where the song would loop (no
// repeats). Read-only.
//
// Threads: one thread at a time runs Open, Read and Seek (the sound's decode
// lock); SetPosition and GetStatus may come from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/base/format_plugin.h"
#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/library.h"
#include "sfx/result.h"

struct openmpt_module;

namespace ovix::OVIX_SFX_NS::plugin {

inline constexpr char kModuleFormatKey[] = "FMT<mod>";
// The rate a module renders at unless the request carries a format with a rate.
inline constexpr uint32_t kModuleDefaultRate = 44100;

// An owned module, destroyed once with its holder (out of line: only the format's source sees
// libopenmpt).
struct ModuleDestroyer {
    void operator()(openmpt_module* module) const;
};
using ModulePtr = std::unique_ptr<openmpt_module, ModuleDestroyer>;

// What an opened format keeps of the module: created by Open, kept until the
// format goes.
struct SModuleState {
    class CStreamFormat_MIDI* owner = nullptr;
    ModulePtr module;
    // Set at creation and when rendering reached the point where the song
    // loops; cleared by Seek. A describe-only Open leaves it set, so its first
    // Read reports the end unless a Seek comes first.
    bool ended = true;
};

class CStreamFormat_MIDI final : public CStreamFormat_Base {
public:
    explicit CStreamFormat_MIDI(IFactory* registry);
    ~CStreamFormat_MIDI() override;

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Create(const SStreamFormatRequest*, uint32_t) override {
        return result::kNotSupported;
    }
    uint32_t Finalize() override { return result::kNotSupported; }
    uint32_t Read(SStreamReadRequest* request) override;
    // Nothing is written.
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t Seek(int64_t frame, int64_t* reached) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;

    const SModuleState* State() const { return state_.get(); }

private:
    uint32_t OpenBody(const SStreamFormatRequest* request);
    void AddModuleTags();

    std::unique_ptr<SModuleState> state_;
};

using CStreamFormatFactory_MIDI = CStreamFormatFactory_For<CStreamFormat_MIDI>;

// The extension of a stream file's name: the text after the last "." when
// that "." is neither the first nor the last character and no "/" follows it;
// names shorter than 2 characters have none. `length` 0: up to the terminator.
// Writes at most `room` - 1 characters and a terminator; false when there is none.
bool ModuleExtension(const char* name, uint32_t length, char* out, size_t room);
// 0 for the extensions of the plain Amiga module kinds ("FST", "M15", "MDZ",
// "MOD", "OCT", "STK", exactly, upper case), whose 15-sample variants carry no
// signature; 1 for any other or no extension: then such a signatureless
// module is refused.
uint32_t ModuleRestrictSwitch(const char* extension);
// The format key after the module's "FORMAT" tag: "FMT<%s>" with the part
// before the first blank, ASCII letters lower-cased. False (and nothing
// written) when the text has no blank.
bool ModuleNameFromFormatTag(const char* format, char* out, size_t room);

// The plug-in's start and close entries (a built-in plug-in).
uint32_t MIDIPlugin_Init(const SPluginInit* init, uint32_t size);
void MIDIPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin
