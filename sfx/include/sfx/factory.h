// The engine's registry of everything that can be plugged in: stream formats
// (with their file extensions and signatures), sources (file factories), codecs
// inside container formats, output and input drivers, and class descriptors of
// extra classes that plug-ins offer. Entries are found by key texts such as
// "FMT<flac>", "SRC<file>" or "DRV<default>".
//
// Keys of formats, sources, extensions and codec containers match without
// regard to ASCII letter case, through the hash of their first 64 characters
// (16 for extensions); driver keys match exactly.
//
// One factory exists per started library; hosts get it from
// ILibrary::QueryInterface (kIdFactory) as a borrowed pointer. Every operation
// may be called from any thread: one recursive lock serialises them all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/file.h"
#include "oxalib/interfaces.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

class IStreamFormat;
class IDriver;
struct SAudioFormat;
struct SCodecSetup;

// Makes stream formats of one kind. Reference counted; the factory's tables
// hold references.
class IStreamFormatFactory : public ovix::IRefCounted {
public:
    // A new unopened stream format of the factory's kind, null when memory runs out.
    virtual IStreamFormat* CreateFormat() = 0;
    // The availability flag (a format whose library could not be set up is not available).
    virtual bool IsAvailable() = 0;
};

// Makes drivers of one kind. Reference counted; the driver lists hold references.
class IDriverFactory : public ovix::IRefCounted {
public:
    // A new driver owned by the caller, null when it could not be made.
    virtual IDriver* Create() = 0;
    // Not used by the engine: the built-in factories answer null and 7.
    virtual void* GetExtension() = 0;
    virtual uint32_t Configure(const void* data, uint32_t size) = 0;
};

// Direction of a driver registration.
inline constexpr uint32_t kDriverInput = 0;
inline constexpr uint32_t kDriverOutput = 1;

class ICodec;

// Makes sample codecs of one coding inside one container. Single owner: the
// codec table owns a registered factory and destroys it when it is replaced or
// the library stops.
class ICodecFactory : public ovix::IDestroyable {
public:
    // The container name the factory is registered for ("WAV", "WAVE", "AU").
    virtual const char* GetContainer() = 0;
    // The coding's number inside that container.
    virtual uint32_t GetCodecId() = 0;
    // A new codec, not yet set up, owned by the caller; null when memory runs out.
    virtual ICodec* CreateCodec() = 0;
};

// A sample codec: converts whole blocks between coded bytes and interleaved
// 16-bit PCM. Single owner; one thread at a time.
class ICodec : public ovix::IDestroyable {
public:
    // Sets the codec up from a 48-byte record; 0 when ready.
    virtual uint32_t Setup(const SCodecSetup* setup, uint32_t size) = 0;
    virtual uint32_t IsFormatSupported(const SAudioFormat* pcm, SAudioFormat* closest) = 0;
    virtual uint32_t GetInfo(void* out, uint32_t size) = 0;
    // Bytes of 16-bit PCM written.
    virtual uint32_t Decode(void* pcm_out, const void* coded, uint32_t coded_bytes) = 0;
    // Coded bytes written.
    virtual uint32_t Encode(void* coded_out, const void* pcm_in, uint32_t coded_bytes) = 0;
};

// The class object of a class descriptor: makes objects for id records, with
// the arguments and results of ILibrary::QueryInterface.
class IClassObject : public ovix::IRefCounted {
public:
    virtual uint32_t CreateInstance(const ovix::SIdRecord* id, void** out) = 0;
};

// Descriptor of an extra class, registered with its size (216). The store
// keeps a copy and takes over the class object's reference.
struct SClassDescriptor {
    uint32_t interface_id;
    uint32_t version;
    uint32_t family;
    uint8_t data[196];  // descriptive data, stored and handed out unchanged
    IClassObject* class_object;
};
static_assert(sizeof(SClassDescriptor) == 216);
static_assert(offsetof(SClassDescriptor, class_object) == 208);

// Called for each stored descriptor with a copy, its size and the user value;
// answering 0 ends the enumeration.
using DescriptorCallback = uint32_t (*)(const SClassDescriptor* descriptor, uint32_t size,
                                        void* user);

// Lookups answer borrowed pointers that stay valid while the entry stays
// registered. Registrations take over the reference the caller hands in.
class IFactory {
public:
    virtual ~IFactory() = default;

    // 3 when either is null. An entry with the same key is unregistered first
    // (its answer is passed on when not 0).
    virtual uint32_t RegisterFormat(const char* name, IStreamFormatFactory* factory) = 0;
    // Removes a format with its extensions and signatures: 3 when both are
    // null or a given factory is not the named entry's, 8 for an unknown name.
    virtual uint32_t UnregisterFormat(const char* name, IStreamFormatFactory* factory) = 0;
    virtual IStreamFormatFactory* FindFormat(const char* name) = 0;
    // The format that fits an open file: by its name's extension, then (unless
    // flag bit 0 is set) by its first 4 bytes. The file position is kept.
    virtual IStreamFormatFactory* FindFormatForFile(ovix::IFile* file, uint32_t flags) = 0;
    // Extension without the dot. The table adds a reference of its own.
    virtual uint32_t RegisterExtension(const char* extension, IStreamFormatFactory* factory) = 0;
    virtual IStreamFormatFactory* FindFormatByExtension(const char* extension) = 0;
    // A 4-byte signature read as a little-endian u32. The table adds a reference of its own.
    virtual uint32_t RegisterFormatId(const uint32_t* id, IStreamFormatFactory* factory) = 0;
    virtual IStreamFormatFactory* FindFormatById(const uint32_t* id) = 0;
    virtual uint32_t RegisterSource(const char* name, ovix::IFileFactory* source) = 0;
    virtual ovix::IFileFactory* FindSource(const char* name) = 0;
    // Keyed by the codec factory's container name and codec id; the table owns it.
    virtual uint32_t RegisterCodec(ICodecFactory* codec) = 0;
    virtual ICodecFactory* FindCodec(const char* container, uint32_t codec_id) = 0;
    // direction: kDriverOutput or kDriverInput (anything else: 3).
    virtual uint32_t RegisterDriver(const char* name, IDriverFactory* factory,
                                    uint32_t direction) = 0;
    virtual IDriverFactory* FindDriver(const char* name, uint32_t direction) = 0;
    // Exactly ILibrary::QueryInterface.
    virtual uint32_t QueryInterface(const ovix::SIdRecord* id, void** out) = 0;
    // 3 for a bad descriptor or size, 5 when its three ids are already stored.
    virtual uint32_t RegisterDescriptor(const SClassDescriptor* descriptor, uint32_t size) = 0;
    // Uses the descriptor's first three ids: 3 when all are 0, 8 when unknown.
    virtual uint32_t UnregisterDescriptor(const SClassDescriptor* descriptor) = 0;
    // Answers the number of callback calls that answered non-zero.
    virtual uint32_t EnumerateDescriptors(DescriptorCallback callback, void* user) = 0;
};

}  // namespace ovix::OVIX_SFX_NS
