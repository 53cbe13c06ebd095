// The engine library as its host sees it: the table of named entry points, the
// start block, the description and set-up records handed to the host and to
// plug-ins, object creation by interface id, and the system back-end through
// which plug-ins write into the engine log.
//
// A host binds the entries by name (GetLibraryEntry, or through the build
// registry in sfx/engine_builds.h) and never relies on their C++ names. Each
// engine build has its own table, resolver and library state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxalib/file.h"
#include "oxalib/interfaces.h"
#include "sfx/build.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {

class IFactory;
class ITagCollection;
struct SAudioFormat;
struct STagGainInfo;
struct STagGaplessInfo;
struct SFilterParams;
struct SFilterCoefficients;
struct SFloatArray;
struct SFilterResponseRequest;

// Family of every engine object id record; a request naming the foundation's
// module id is passed on to the foundation.
inline constexpr uint32_t kEngineFamily = 0x7c3ee14a;

// Interface ids that ILibrary::QueryInterface creates or hands out (version 1).
inline constexpr uint32_t kIdFactory = 0x0733e901;               // the library's factory (borrowed)
inline constexpr uint32_t kIdDeviceInfoCollection = 0x0e37b6eb;  // new device list
inline constexpr uint32_t kIdExportTable = 0x15b9b072;           // the export table itself
inline constexpr uint32_t kIdNamedCollection = 0x1d656e2e;       // new named collection
inline constexpr uint32_t kIdSubMix = 0x4398a2e5;
inline constexpr uint32_t kIdTagCollection = 0x66b7d7ef;
inline constexpr uint32_t kIdSystem = 0x7d6e5738;
inline constexpr uint32_t kIdSound = 0xbeca3c86;
inline constexpr uint32_t kIdMasterMix = 0xc6334cb1;
inline constexpr uint32_t kIdEffect = 0xd83875fa;  // the request is the effect descriptor
inline constexpr uint32_t kIdSystemBackend = 0xd927577c;
inline constexpr uint32_t kIdCapture = 0xfaa84d7d;

// Host callbacks. They run on whatever engine or host thread logs or reports.
// Log levels: 0 information, 1 warning, 2 error, 4 passed on; level 3 (progress
// notes) never reaches the host.
using LogCallback = void (*)(uint32_t level, const char* text, void* user_data);
using ErrorCallback = void (*)(uint32_t code, const char* text, void* user_data);

// Option flags of the start block.
inline constexpr uint32_t kOptionTrapReports = 0x1;  // enables the debugger-trap report
// Audio-API flags of the start block (0 counts as kApiNative).
inline constexpr uint32_t kApiNative = 0x1;   // "API<ovixsfx>"
inline constexpr uint32_t kApiOpenAL = 0x2;   // "API<openal>", not in this build
inline constexpr uint32_t kApiXAudio2 = 0x4;  // "API<xaudio2>", not in this build

// Start block of ILibrary::Initialize, passed with its size (80). The library
// copies it; the texts are read during the start only (the name is copied).
struct SLibraryInit {
    uint32_t options;  // kOption* bits; other bits are kept and carry no behaviour
    uint32_t reserved0;
    LogCallback log;      // null: the engine writes no log at all
    ErrorCallback error;  // null: errors are only recorded
    void* opaque;         // kept while the library runs, not interpreted
    void* user_data;      // handed to both callbacks
    uint32_t api_flags;   // kApi* bits
    uint32_t reserved1;
    const char* plugin_folders;  // ";"-separated absolute folders, or null
    const char* name;            // kept as a copy, not interpreted
    uint64_t reserved2;
    uint64_t reserved3;
};
static_assert(sizeof(SLibraryInit) == 80);
static_assert(offsetof(SLibraryInit, api_flags) == 40);
static_assert(offsetof(SLibraryInit, plugin_folders) == 48);

// Version record (ILibrary::QueryDescription). Its texts are constants.
struct SLibraryDescription {
    uint32_t major;  // 4
    uint32_t minor;  // 4
    uint32_t build;  // 7224
    uint32_t reserved;
    const char* version;       // "4.4.7224"
    const char* full_version;  // "4.4.7224-arm64-gcc-ios-release"
    const char* banner;
};
static_assert(sizeof(SLibraryDescription) == 40);

// Set-up record (ILibrary::QuerySetup). The folder text lives in the library
// state and is valid while the library runs.
struct SLibrarySetup {
    uint32_t api_flags;          // as taken at start, 0 stored as 1
    uint32_t options;            // option flags of the start block
    const char* plugin_folders;  // every plug-in folder followed by ";"
    // Three fixed values, each the build's bus sample width (64 or 32),
    // reported to the host and to plug-ins; a plug-in that renders floats for
    // the engine's own mixer takes [1] as their width.
    uint32_t widths[3];
    uint32_t reserved;
};
static_assert(sizeof(SLibrarySetup) == 32);

// Block handed to every plug-in's start entry with its size (80).
struct SPluginInit {
    IFactory* factory;  // borrowed; lives until the plug-in's close entry returned
    SLibraryDescription description;
    SLibrarySetup setup;
};
static_assert(sizeof(SPluginInit) == 80);
static_assert(offsetof(SPluginInit, setup) == 48);

// The two entries of a plug-in library (and of the built-in format plug-ins).
// The start entry answers 0 when the plug-in took up its work.
using PluginInitFn = uint32_t (*)(const SPluginInit* init, uint32_t size);
using PluginCloseFn = void (*)();
inline constexpr const char* kPluginInitName = "oVixSFXPlugin_Init";
inline constexpr const char* kPluginCloseName = "oVixSFXPlugin_Close";

// One pair of the export table; the table ends with a pair of two nulls.
struct SLibraryEntry {
    const char* name;
    void* address;
};

// Result of IUtil::ConvertMsecToTimeFormat.
struct STimeFormat {
    int32_t milliseconds;
    int32_t seconds;
    int32_t minutes;
    int32_t hours;
};

// Stateless object through which plug-ins and stream formats write into the
// engine log. Created by ILibrary::QueryInterface (kIdSystemBackend); any thread.
class ISystemBackend : public ovix::IDestroyable {
public:
    // Writes the text at that level.
    virtual void Log(uint32_t level, const char* text) = 0;
    // Writes "id[%d] throw[%d] %s" at level 2.
    virtual void ReportException(int32_t id, const char* text, int32_t throw_value) = 0;
};

// The export table: 28 pairs and the closing pair of nulls.
inline constexpr uint32_t kLibraryEntryCount = 28;
const SLibraryEntry* GetLibraryEntries();

// The address of the entry named exactly `name` (case matters), or null.
// Any thread, with or without a started library.
void* GetLibraryEntry(const char* name);

// The entries themselves. Unless noted, any thread may call them.
namespace ILibrary {
// Starts the library (counted). 3 for a missing block or a size other than 80;
// 8 when no audio API could be made (the start still counts: close it).
uint32_t Initialize(const SLibraryInit* init, uint32_t size);
// Stops the library (counted): 1 when it is not started, else 0.
uint32_t Close();
// Runs the foundation's exit clean-up for the calling host thread.
void ThreadCleanup();
// Creates or hands out the object an id record names.
uint32_t QueryInterface(const ovix::SIdRecord* id, void** out);
// Copies min(length, 40) bytes of the description record; 3 for a null destination.
uint32_t QueryDescription(void* destination, uint32_t length);
// Copies min(length, 32) bytes of the set-up record; 3 for a null destination,
// 4 without a started library.
uint32_t QuerySetup(void* destination, uint32_t length);
}  // namespace ILibrary

namespace IUtil {
void SleepThread(uint32_t milliseconds);
// Truncating split of a signed millisecond count; answers `out` (null stays null).
STimeFormat* ConvertMsecToTimeFormat(int64_t milliseconds, STimeFormat* out);
const char* GetID3GenreName(uint32_t index);
uint32_t GetID3GenreNameListSize();
// 0 when at least one tag was found, 1 when none was.
uint32_t ReadTags(ITagCollection* tags, ovix::IFile* file, int64_t ape_position, bool no_pictures,
                  STagGainInfo* gain, STagGaplessInfo* gapless, uint64_t* length_ms);
bool TagAddStringC(ITagCollection* tags, const char* name, const char* text, uint32_t length,
                   uint32_t flags);
bool TagAddStringW16(ITagCollection* tags, const char* name, const uint16_t* text, uint32_t length,
                     uint32_t flags);
bool TagAddStringW32(ITagCollection* tags, const char* name, const uint32_t* text, uint32_t length,
                     uint32_t flags);
bool TagAddNumber(ITagCollection* tags, const char* name, uint32_t value);
uint32_t ConvertDataEndianness(const SAudioFormat* format, void* data, uint32_t length,
                               uint32_t swap);
// 0 for granularity 0; else rate x 1000 / granularity rounded up to a multiple of 4.
uint32_t GetFramesFromGranularity(uint64_t granularity, uint64_t rate);
uint32_t GetFilterSetupFromFrequencyRange(SFilterParams* setup, int32_t low, int32_t high);
uint32_t GetFilter(const SFilterParams* setup, uint32_t rate, SFilterCoefficients* out);
uint32_t GetFilterFrequencyResponse(SFloatArray* results, const SFilterResponseRequest* request,
                                    uint32_t rate, const SFloatArray* frequencies, uint32_t add);
bool IsFilterActive(const SFilterParams* setup);
}  // namespace IUtil

// Not implemented: each answers 7 whatever its arguments.
namespace IMapMgr2D {
uint32_t Create(void* a, void* b);
uint32_t Destroy(void* a, void* b);
uint32_t DestroyForDevice(void* a, void* b);
uint32_t AddSound(void* a, void* b);
uint32_t RemoveSound(void* a, void* b);
uint32_t AddListener(void* a, void* b);
uint32_t RemoveListener(void* a, void* b);
}  // namespace IMapMgr2D

}  // namespace ovix::OVIX_SFX_NS
