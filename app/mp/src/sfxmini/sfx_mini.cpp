/*
 * Binds one of the linked sound engine builds by name and drives it through one process-wide
 * System object, which picks an output device, opens back-ends on it and creates sounds and
 * mixers. LoadLibrary fills a table of entry points, and CreateObject makes engine objects through
 * that table. The path runs from InitializeBegin to LookupDriver, which stores the chosen device
 * in `device`, then AcceptSampleRate to adjust its format, then InitializeEnd or OpenBackend,
 * which copy it into `masterArgs`. A back-end is a master mix fed by one sub-mix. Shutdown
 * releases the objects, closes the engine and clears the table, in that order.
 */
#include "sfxmini/sfx_mini.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "oxalib/file.h"
#include "oxalib/text.h"
#include "sfx/driver.h"
#include "sfx/engine_builds.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"
#include "sfxmini/sound_events_bridge.h"

namespace ovix::sfx::mini {

// The order must be that of the fields in SBoundEntries: LoadLibrary resolves name i and writes
// the address to slot i of that struct. A name moved on its own would put a function under the
// wrong field, and the casts keep the compiler from noticing.
const char* const kBoundEntryNames[kBoundEntryCount] = {
    "ILibrary::Initialize",
    "ILibrary::Close",
    "ILibrary::ThreadCleanup",
    "ILibrary::QueryDescription",
    "ILibrary::QuerySetup",
    "ILibrary::QueryInterface",
    "IUtil::SleepThread",
    "IUtil::ConvertMsecToTimeFormat",
    "IUtil::GetID3GenreName",
    "IUtil::GetID3GenreNameListSize",
    "IUtil::ReadTags",
    "IUtil::TagAddStringC",
    "IUtil::TagAddStringW16",
    "IUtil::TagAddStringW32",
    "IUtil::TagAddNumber",
    "IUtil::ConvertDataEndianness",
    "IUtil::GetFramesFromGranularity",
    "IUtil::GetFilterSetupFromFrequencyRange",
    "IUtil::GetFilter",
    "IUtil::GetFilterFrequencyResponse",
    "IUtil::IsFilterActive",
    "IMapMgr2D::Create",
    "IMapMgr2D::Destroy",
    "IMapMgr2D::DestroyForDevice",
    "IMapMgr2D::AddSound",
    "IMapMgr2D::RemoveSound",
    "IMapMgr2D::AddListener",
    "IMapMgr2D::RemoveListener",
};

namespace {

// One table for the process, filled by LoadLibrary and emptied by Shutdown. A zeroed table means
// that no engine is bound.
SBoundEntries g_entries{};

constexpr uint32_t kSystemId = 0x7d6e5738;
constexpr uint32_t kDeviceListId = 0x0e37b6eb;
constexpr uint32_t kSoundId = 0xbeca3c86;

// Output sample formats by index 1 to 22; from index 3 on, each odd index
// and the even one after it name the same format.
constexpr SFormatIndexRow kFormatRows[22] = {
    {0, 8, 0},   {1, 8, 0},   {0, 16, 0},  {0, 16, 0},  {1, 16, 0}, {1, 16, 0},
    {0, 32, 24}, {0, 32, 24}, {1, 32, 24}, {1, 32, 24}, {0, 24, 0}, {0, 24, 0},
    {1, 24, 0},  {1, 24, 0},  {0, 32, 0},  {0, 32, 0},  {1, 32, 0}, {1, 32, 0},
    {2, 32, 0},  {2, 32, 0},  {2, 64, 0},  {2, 64, 0},
};

// Views the table as an array of pointers so that LoadLibrary can fill it by index. This needs
// SBoundEntries to hold exactly kBoundEntryCount function pointers and nothing else.
void** EntrySlots() { return reinterpret_cast<void**>(&g_entries); }

// Calls through the table without a check, so the engine must be bound first: the public methods
// test IsBound, and InitializeBegin comes here only after LoadLibrary succeeded. `out` is cleared
// before the call, so a failure that writes nothing leaves null. On success the caller owns the
// new object.
uint32_t CreateObject(uint32_t id, void** out) {
    *out = nullptr;
    const ovix::SIdRecord record{id, 1, kEngineFamily};
    return g_entries.query_interface(&record, out);
}

// Releases a counted engine object held in a field and clears the field.
template <class T>
void ReleaseField(T*& field) {
    if (field != nullptr) field->Release();
    field = nullptr;
}

// Bytes per frame, counted with the stored sample width and not with validBits: two channels of 24
// valid bits in 32 give 2 * 32 / 8 = 8. It has to run after every change of channels or
// bitsPerSample, or the block size no longer fits the format.
void RecomputeBlockAlign(SAudioDeviceInfo& device) {
    device.format.blockAlign = device.format.channels * device.format.bitsPerSample / 8;
}

}  // namespace

const SBoundEntries& Entries() { return g_entries; }

// Indexes count from 1, so index 7 reads kFormatRows[6], which is {0, 32, 24}. Index 0 and
// anything above 22 give null, which callers must test.
const SFormatIndexRow* FormatIndexRow(uint32_t index) {
    return index >= 1 && index <= 22 ? &kFormatRows[index - 1] : nullptr;
}

// The result is in blocks per 1000 seconds, lowered until a block holds a whole number of frames.
// At 48000 Hz, 8 ms gives 125000, which divides 48000000 into 384 frames a block, so it stays. At
// 44100 Hz the search goes down from 125000 to 122500, with 360 frames a block. The answer is 0
// for a period of 0 or above 1000000.
uint64_t BlockRateForPeriod(uint32_t period_ms, uint32_t sample_rate) {
    if (period_ms > 1000000) return 0;
    if (period_ms == 0) return 0;
    const uint64_t frames_per_1000s = static_cast<uint64_t>(sample_rate) * 1000;
    // At least 1 here, because longer periods have left already. The loop stops at 1 at the
    // latest, so the remainder is never taken by zero.
    uint64_t rate = 1000000 / period_ms;
    while (rate > 1 && frames_per_1000s % rate != 0) --rate;
    return rate;
}

// 0xFFFFFFFF means that no latency was asked for: kinds 4, 6, 8 and 10 then get 40, kind 15 gets
// 46 and the others 64. Kinds 1 and 3 have a floor instead, so a request of 20 becomes 50 while 80
// stays 80.
uint32_t LatencyForDriverKind(uint32_t requested, uint32_t kind) {
    // For these kinds every value from -1 (the value is signed) to 50 becomes 50.
    if ((kind == 1 || kind == 3) && static_cast<int32_t>(requested) <= 50) return 50;
    if (requested != 0xFFFFFFFF) return requested;
    return (kind == 4 || kind == 6 || kind == 8 || kind == 10) ? 40 : kind == 15 ? 46 : 64;
}

// Starting values only: InitializeBackend replaces the format, block rate and device index before
// a master mix is opened, and resolves the latency.
SMasterMixArgs DefaultMasterArgs() {
    SMasterMixArgs args{};
    args.format.sampleKind = kSampleKindUnknown;
    args.blockRate = 200000;
    args.speedOfSound = 343.5f;
    args.deviceIndex = -1;
    args.latency = 0xFFFFFFFF;  // chosen by driver kind when a back-end opens
    return args;
}

SSystemInit DefaultSystemArgs() {
    SSystemInit init{};
    init.api_index = 0xFFFFFFFF;
    init.distance_model = 1;
    init.distance_scale = 1.0f;
    init.doppler_factor = 1.0f;
    return init;
}

System::System()
    : device(MakeEmptyDeviceInfo()),
      masterArgs(DefaultMasterArgs()),
      systemArgs(DefaultSystemArgs()) {}

// Covers the three handle tables, last slot first. After ReleaseAll their fields are null and
// nothing is left to do here.
System::~System() {
    for (uint32_t i = kCaptureHandleCount; i-- > 0;) ReleaseField(captureHandles[i].object);
    for (uint32_t i = kSubMixHandleCount; i-- > 0;) ReleaseField(subMixHandles[i].object);
    for (uint32_t i = kSoundHandleCount; i-- > 0;) ReleaseField(soundHandles[i].object);
}

System& System::Instance() {
    static System instance;
    return instance;
}

// Looks at the close entry alone. Shutdown clears the whole table, so from then on the device and
// creation methods that test this leave early and do not call through null entries.
bool System::IsBound() const { return g_entries.close != nullptr; }

// Without a callback the message is dropped before any formatting. The prefix takes 9 of the 501
// characters, which leaves 492 for the message. The callback gets this System as its last
// argument.
void System::Log(uint32_t level, const char* format, ...) const {
    if (logCallback == nullptr) return;
    char line[512];
    const int prefix = std::snprintf(line, sizeof line, "sfxmini: ");
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + prefix, sizeof line - prefix, format, args);
    va_end(args);
    line[501] = '\0';  // a line is cut to 501 characters
    logCallback(level, line, const_cast<System*>(this));
}

// The function name and line are literals given by the call sites, so they do not follow the code
// when it moves. AcquireDeviceList passes on those of its caller.
void System::Report(uint32_t code, const char* function, int line) const {
    Log(2, "sfx-mini: failed with error %u:\nfunction: %s\nline: %d\n", code, function, line);
}

namespace {

// Any linked build (the 32-bit one first): both carry the same float
// transform, so it does not matter which one the client is bound to.
void* ResolveHostEntry(const char* name) {
    for (const char* library : {"", "_64"}) {
        if (void* entry = ovix::sfx::core::ResolveEngineEntry(library, name)) return entry;
    }
    return nullptr;
}

}  // namespace

// Resolved on the first call and kept for the life of the process, a null result included. It goes
// to the linked builds directly and not through the entry table, so it also works before
// InitializeBegin and after Shutdown. Callers must be ready for null.
RealDftFloatFn RealDftFloat() {
    static const RealDftFloatFn fn =
        reinterpret_cast<RealDftFloatFn>(ResolveHostEntry("IUtil::RealDFTFloat"));
    return fn;
}

int32_t RealDftWorkIndexCount(int32_t n) {
    using CountFn = int32_t (*)(int32_t);
    static const CountFn fn =
        reinterpret_cast<CountFn>(ResolveHostEntry("IUtil::RealDFTWorkIndexCount"));
    return fn != nullptr ? fn(n) : 0;
}

// Every slot is written on each call, even after one name has failed, so nothing of an earlier
// binding stays in the table; an unknown library name sets all slots to null. A single missing
// entry makes the load fail.
bool System::LoadLibrary(const char* library_name) {
    const ovix::sfx::core::SEngineBuild* build = ovix::sfx::core::FindEngineBuild(library_name);
    void* (*resolve)(const char*) = build != nullptr ? build->resolve : nullptr;
    bool complete = resolve != nullptr;
    for (uint32_t i = 0; i < kBoundEntryCount; ++i) {
        EntrySlots()[i] = resolve != nullptr ? resolve(kBoundEntryNames[i]) : nullptr;
        if (EntrySlots()[i] == nullptr) complete = false;
    }
    // SetSoundEvents reads this to choose the callback bridge of the matching build.
    boundBits = complete ? build->bits : 0;
    if (complete) {
        Log(0, "loaded library: entry[%p]", reinterpret_cast<void*>(resolve));
        return true;
    }
    Log(2, "failed loading library: entry[%p]", reinterpret_cast<void*>(resolve));
    return false;
}

// First half of the start: binds the library, initializes it, then creates and initializes the
// system. A device is chosen after this and before InitializeEnd or OpenBackend. Only a failed
// load drops the callback again; after a later failure the library stays bound and the callback
// set, and Shutdown undoes both.
uint32_t System::InitializeBegin(const char* name, const char* library_name, ClientLogCallback log,
                                 ErrorCallback error, void* user) {
    logCallback = log;
    Log(0, "System::Initialize: begin");
    Log(0, "System::Initialize: - load lib");
    if (!LoadLibrary(library_name)) {
        logCallback = nullptr;
        return result::kNotFound;
    }
    Log(0, "System::Initialize: - init library");
    SLibraryInit init{};
    // The player hands both callbacks only when its engine logging is on.
    init.log = log;
    init.error = error;
    init.opaque = user;
    init.api_flags = kApiNative;
    // An empty folder is passed as null, not as an empty path.
    init.plugin_folders = libraryFolder[0] != '\0' ? libraryFolder : nullptr;
    init.name = name;
    init.reserved2 = libraryExtra[0];
    init.reserved3 = libraryExtra[1];
    uint32_t r = g_entries.initialize(&init, sizeof init);
    if (r != result::kOk) {
        Report(r, "InitializeBegin", 955);
        return r;
    }
    system = nullptr;
    void* object = nullptr;
    r = CreateObject(kSystemId, &object);
    if (r != result::kOk) {
        Report(r, "InitializeBegin", 959);
        return r;
    }
    // Stored before Initialize is called, so that after a failure there Shutdown still finds the
    // object and destroys it.
    system = static_cast<ISystem*>(object);
    Log(0, "System::Initialize: - init system");
    r = system->Initialize(&systemArgs, sizeof systemArgs);
    if (r != result::kOk) {
        Report(r, "InitializeBegin", 964);
        return r;
    }
    // Borrowed from the system: Shutdown only clears the pointer and does not release it.
    listener = system->GetListener();
    Log(0, "System::InitializeBegin: ok");
    return result::kOk;
}

void System::ReleaseDriverOptions() { ReleaseField(masterArgs.tags); }

// `last_backend` is the last index to open, not a count: 1 opens back-ends 0 and 1, and -1 opens
// none and still answers ok. The first failure ends the loop, and back-ends opened before it stay
// open.
uint32_t System::InitializeEnd(int32_t last_backend, bool start) {
    // Widened before adding, so the largest int32_t value does not overflow. The next line then
    // limits the count to the table's size.
    int64_t n = static_cast<int64_t>(last_backend) + 1;
    if (n > static_cast<int64_t>(kBackendCount)) n = kBackendCount;
    for (int64_t i = 0; i < n; ++i) {
        // The answer for a slot that is already in use; a free slot overwrites it with the result
        // of the open.
        uint32_t r = result::kNameExists;
        if (masters[i] == nullptr) {
            r = InitializeBackend(static_cast<uint32_t>(i), start);
            // Clears masterArgs.tags after each attempt, so driver options set beforehand reach
            // the first back-end opened here and not the ones after it.
            ReleaseDriverOptions();
        }
        if (r != result::kOk) {
            Report(r, "InitializeEnd", 986);
            return r;
        }
    }
    Log(0, "System::InitializeEnd: ok");
    return result::kOk;
}

// Opens one back-end with its own latency and period, where 0 keeps the current setting. Both
// settings are put back afterwards because InitializeBackend writes the resolved latency into
// masterArgs. With 0xFFFFFFFF stored and a device of kind 4, the open uses 40 and the field then
// returns to 0xFFFFFFFF, so the next open chooses by its own driver kind.
uint32_t System::OpenBackend(uint32_t index, uint32_t latency, uint32_t period, bool start) {
    if (index >= kBackendCount) return result::kBadArgument;
    if (masters[index] != nullptr) return result::kNameExists;
    const uint32_t saved_latency = masterArgs.latency;
    const uint32_t saved_period = periodMs;
    if (latency != 0) masterArgs.latency = latency;
    if (period != 0) periodMs = period;
    const uint32_t r = InitializeBackend(index, start);
    masterArgs.latency = saved_latency;
    periodMs = saved_period;
    ReleaseDriverOptions();
    return r;
}

// Creates and opens the master mix on `device`, reads back its format, opens a sub-mix in that
// format, links the two and starts the master when asked. The order is fixed, since each step uses
// the result of the one before. Both callers check that the slot is empty, because it is
// overwritten here without a release.
uint32_t System::InitializeBackend(uint32_t index, bool start) {
    if (!IsBound()) return result::kNotPrepared;
    Log(0, "System: - init backend[%u]", index);
    Log(0, "System: backend - create IMasterMix handle");
    masters[index] = nullptr;
    void* object = nullptr;
    uint32_t r = CreateObject(kMasterMixClassId, &object);
    if (r != result::kOk) {
        Report(r, "_InitializeBackend", 1102);
        return r;
    }
    IMasterMix* master = static_cast<IMasterMix*>(object);
    // Stored before Open, so a master mix that fails later stays in its slot until CloseBackend or
    // ReleaseAll releases it. Until then OpenBackend answers kNameExists for this index.
    masters[index] = master;

    Log(0, "System: backend - fill args");
    masterArgs.format = device.format;
    masterArgs.system = system;
    masterArgs.driverKey = device.driverKey;
    masterArgs.deviceIndex = device.driverIndex;
    // A forced name takes precedence over the index of the chosen device; -1 leaves the index
    // unset.
    if (forcedDeviceName[0] != '\0') {
        masterArgs.deviceName = forcedDeviceName;
        masterArgs.deviceIndex = -1;
    }

    Log(0, "System::Initialize: backend - select latency");
    const uint32_t kind = device.driverKind;
    // Written back into masterArgs, so in InitializeEnd the value resolved for one back-end is the
    // request for the next. OpenBackend restores the old one.
    masterArgs.latency = LatencyForDriverKind(masterArgs.latency, kind);

    Log(0, "System::Initialize: backend - select granularity");
    // Without a set period, kind 12 gets 33 ms and the others 8 ms. At 48000 Hz, 33 ms starts at
    // 30303 and settles at 30000, which is 1600 frames a block.
    masterArgs.blockRate = BlockRateForPeriod(periodMs != 0 ? periodMs : (kind == 12 ? 33 : 8),
                                              device.format.sampleRate);

    if (masterArgs.tags != nullptr) masterArgs.tags->AddRef();
    Log(0, "System: requested backend:");
    Log(0, "- drv uid   | %s", masterArgs.driverKey != nullptr ? masterArgs.driverKey : "-");
    Log(0, "- drv index | %lld", static_cast<long long>(masterArgs.deviceIndex));
    Log(0, "- drv name  | %s", masterArgs.deviceName != nullptr ? masterArgs.deviceName : "-");
    Log(0, "- channels  | %d", static_cast<int>(device.format.channels));
    Log(0, "- bits      | %d", static_cast<int>(device.format.bitsPerSample));
    Log(0, "- smpl.type | %d", static_cast<int>(device.format.sampleKind));
    Log(0, "- rate (Hz) | %d", static_cast<int>(device.format.sampleRate));
    Log(0, "System::Initialize: backend - init master-mixer");
    r = master->Open(&masterArgs, sizeof masterArgs);
    if (r != result::kOk) {
        Report(r, "_InitializeBackend", 1169);
        ReleaseDriverOptions();
        return r;
    }
    SAudioFormat format{};
    // The sub-mix is opened with the format the master mix reports after opening, which need not
    // be the one requested in masterArgs.
    r = master->GetFormat(&format);
    if (r != result::kOk) {
        Report(r, "_InitializeBackend", 1178);
        return r;
    }

    Log(0, "System: backend - create ISubMix handle");
    subMixes[index] = nullptr;
    r = CreateObject(kSubMixClassId, &object);
    if (r != result::kOk) {
        Report(r, "_InitializeBackend", 1183);
        return r;
    }
    subMixes[index] = static_cast<ISubMix*>(object);
    Log(0, "System::Initialize: backend - init sub-mixer");
    r = subMixes[index]->Open(system, &format);
    if (r != result::kOk) {
        Report(r, "_InitializeBackend", 1188);
        ReleaseField(subMixes[index]);
        return r;
    }
    Log(0, "System::Initialize: backend - link sub-mixer to master-mixer");
    // SetOutputs takes an array of IVoice pointers, so the master is first converted into a local
    // variable of that type whose address can be passed.
    IVoice* bus = master;
    r = subMixes[index]->SetOutputs(&bus, 1);
    if (r != result::kOk) {
        Report(r, "_InitializeBackend", 1197);
        ReleaseField(subMixes[index]);
        return r;
    }
    if (start) {
        Log(0, "System::Initialize: backend - start master-mixer");
        r = master->Start(8);
        if (r != result::kOk) {
            Report(r, "_InitializeBackend", 1207);
            ReleaseField(subMixes[index]);
            return r;
        }
    }
    Log(0, "System::Initialize: backend - ok");
    return result::kOk;
}

// Takes a back-end down against the signal flow: the master stops, the sub-mix is unlinked from
// it, then both are released, the sub-mix first. Null fields are skipped, so this also clears a
// back-end that opened only in part, and a second call does nothing.
void System::CloseBackend(uint32_t index) {
    if (index >= kBackendCount) return;
    if (masters[index] != nullptr) masters[index]->Stop();
    if (subMixes[index] != nullptr) {
        subMixes[index]->SetOutputs(nullptr, 0);
        ReleaseField(subMixes[index]);
    }
    ReleaseField(masters[index]);
}

// Drops the references System holds in its back-end and handle tables but leaves the library bound
// and the system object alive, so the releases still run against a working engine. The serials in
// the handle tables stay, so a handle given out earlier does not match a later object in the same
// slot.
void System::ReleaseAll() {
    if (ownedObject != nullptr) ownedObject->Destroy();
    ownedObject = nullptr;
    Log(0, "release Top-level Master-mixer entries");
    for (IMasterMix*& m : masters) ReleaseField(m);
    Log(0, "release Top-level Sub-mixer entries");
    for (ISubMix*& s : subMixes) ReleaseField(s);
    Log(0, "release Capture entries");
    for (auto& e : captureHandles) ReleaseField(e.object);
    Log(0, "release Sub-mixer entries");
    for (auto& e : subMixHandles) ReleaseField(e.object);
    Log(0, "release Sound entries");
    for (auto& e : soundHandles) ReleaseField(e.object);
}

// The order matters: the objects go before the system that made them, the system before the
// library is closed, and the entry table is cleared only after its close entry was called. A
// second call finds null fields and an empty table and closes nothing.
void System::Shutdown() {
    Log(0, "System::Shutdown:");
    ReleaseAll();
    Log(0, "release System");
    ReleaseCachedDeviceList();
    ReleaseDriverOptions();
    if (system != nullptr) system->Destroy();
    system = nullptr;
    listener = nullptr;
    if (g_entries.close != nullptr) {
        Log(0, "close Library");
        g_entries.close();
    }
    Log(0, "unload shared libs");
    g_entries = SBoundEntries{};
    Log(0, "System::Shutdown - done");
    for (auto& m : masters) m = nullptr;
    for (auto& s : subMixes) s = nullptr;
    periodMs = 0;
    device = MakeEmptyDeviceInfo();
    // Cleared after the last Log call, so the whole shutdown can still be logged.
    logCallback = nullptr;
    ownedObject = nullptr;
    cachedDeviceList = nullptr;
    // The latency is the one field of masterArgs that outlives a shutdown, including a value
    // InitializeBackend filled in by driver kind.
    const uint32_t latency = masterArgs.latency;
    masterArgs = DefaultMasterArgs();
    masterArgs.latency = latency;
}

// ---------------------------------------------------------------------------
// Devices

void System::ReleaseCachedDeviceList() { ReleaseField(cachedDeviceList); }

// Creates a collection that AcquireDeviceList then shares among later queries, in place of a new
// one for each. It is not loaded here; the queries call Load themselves. An older cached list is
// released first.
void System::AddCachedDeviceList() {
    if (!IsBound()) return;
    ReleaseCachedDeviceList();
    void* object = nullptr;
    const uint32_t r = CreateObject(kDeviceListId, &object);
    if (r != result::kOk) {
        Report(r, "AddCachedDeviceList", 589);
        return;
    }
    cachedDeviceList = static_cast<IDeviceInfoCollection*>(object);
}

// Returns one reference that the caller must release, whether the list is the cached one or new. A
// cached list is shared, so a selection made on it is still there for the next user. The engine
// must be bound, which both callers check.
IDeviceInfoCollection* System::AcquireDeviceList(const char* function, int line) {
    if (cachedDeviceList != nullptr) {
        cachedDeviceList->AddRef();
        return cachedDeviceList;
    }
    void* object = nullptr;
    const uint32_t r = CreateObject(kDeviceListId, &object);
    if (r != result::kOk) {
        Report(r, function, line);
        return nullptr;
    }
    return static_cast<IDeviceInfoCollection*>(object);
}

// All conditions must hold. Kind and port filters count only with their flag set and a value other
// than 0, while the exclusion mask applies without a flag. For capabilities one common bit is
// enough, so a mask of 0 with the flag set matches no device.
bool System::MatchDevice(const SDeviceMatch& filter, const SAudioDeviceInfo* d) const {
    if (d == nullptr) return false;
    if ((filter.excludedKinds >> (d->driverKind % 64)) & 1) return false;
    if ((filter.flags & kMatchDriverKind) && filter.driverKind != 0 &&
        filter.driverKind != d->driverKind)
        return false;
    if ((filter.flags & kMatchPortKind) && filter.portKind != 0 && filter.portKind != d->portKind)
        return false;
    if ((filter.flags & kMatchCapability) && (filter.capabilityMask & d->capabilities) == 0)
        return false;
    if (filter.flags & kMatchFormatIndex) {
        // Two ways to match: the device lists the index in its format mask, or its present format
        // equals the table row. For index 7 that is bit 7 of the mask, or sample kind 0 with 32
        // bits of which 24 are valid. The remainder keeps the shift in range.
        if ((d->formatMask >> (filter.formatIndex % 32)) & 1) return true;
        const SFormatIndexRow* row = FormatIndexRow(filter.formatIndex);
        return row != nullptr && d->format.sampleKind == row->sampleKind &&
               d->format.bitsPerSample == row->bits && d->format.validBits == row->validBits;
    }
    return true;
}

// `result.count` is read as the capacity of the array and then set to the number of entries
// written, so callers must set it again before each call. Not bound, no capacity and a failed load
// all give 0.
uint32_t System::GetDevicesByMatch(const SDeviceMatch& filter, SDeviceList& result) {
    const uint32_t capacity = result.count;
    result.count = 0;
    if (!IsBound() || capacity == 0) return 0;
    const ovix::auto_deref_ptr<IDeviceInfoCollection> list(
        AcquireDeviceList("GetDevicesByMatch", 662));
    if (!list) return 0;
    Log(0, "get device list for device match");
    const uint32_t r = list->Load(filter.apiKey, masterArgs.tags);
    if (r != result::kOk) {
        Report(r, "GetDevicesByMatch", 672);
        return 0;
    }
    uint32_t n = 0;
    // The default devices come first when they match, so they get a place even if the array is too
    // small for all. The entries are copies, because the list may be gone once its reference is
    // dropped at the end.
    SAudioDeviceInfo* out_default = list->GetDefaultOutput();
    SAudioDeviceInfo* in_default = list->GetDefaultInput();
    if (MatchDevice(filter, out_default)) result.devices[n++] = *out_default;
    if (n < capacity && MatchDevice(filter, in_default)) result.devices[n++] = *in_default;
    for (bool more = list->First(); more && n < capacity; more = list->Next()) {
        SAudioDeviceInfo* d = list->Current();
        // Compared by address: the defaults were handled above and must not appear twice.
        if (d == out_default || d == in_default) continue;
        if (MatchDevice(filter, d)) result.devices[n++] = *d;
    }
    result.count = n;
    return n;
}

bool System::LookupDriver(uint32_t rate) {
    if (system == nullptr) return true;
    if (!IsBound()) return false;
    Log(0, "System: - lookup driver");
    SLibrarySetup setup{};
    setup.api_flags = 0xFFFFFFFF;
    g_entries.query_setup(&setup, sizeof setup);
    // The native interface is preferred; OpenAL is tried only when the native flag is missing from
    // the answer.
    if (setup.api_flags & kApiNative) return GetDefaultOutputDevice("API<ovixsfx>", rate);
    if (setup.api_flags & kApiOpenAL) return GetDefaultOutputDevice("API<openal>", rate);
    Log(2, "failed locating default playback device");
    return false;
}

namespace {

// The first selected device holding capability bits 0 and 1, else the first selected one.
SAudioDeviceInfo* FindFirstDeviceWithFlags(IDeviceInfoCollection* list) {
    SAudioDeviceInfo* first = nullptr;
    for (bool more = list->First(); more; more = list->Next()) {
        SAudioDeviceInfo* d = list->Current();
        if (first == nullptr) first = d;
        if ((d->capabilities & 0x3) == 0x3) return d;
    }
    // Null when the selection is empty. Both callers use the result without a test, which holds
    // because they first see Match report more than zero devices.
    return first;
}

}  // namespace

// Fills `device` by the first rule that fits: the forced name, then the requested driver kind with
// its index, then the list's default output. `rate` narrows the search by kind and can replace the
// default device. False means that `device` was not changed.
bool System::GetDefaultOutputDevice(const char* api_key, uint32_t rate) {
    if (!IsBound()) return false;
    const ovix::auto_deref_ptr<IDeviceInfoCollection> list(
        AcquireDeviceList("_GetDefaultOutputDevice", 713));
    if (!list) return false;
    Log(0, "get device list for default output device");
    const uint32_t r = list->Load(api_key, masterArgs.tags);
    if (r != result::kOk) {
        Report(r, "_GetDefaultOutputDevice", 723);
        return false;
    }
    // A cached list may still carry a narrower selection from earlier use, and the walk below sees
    // only selected devices.
    list->SelectAll();
    bool found = false;
    if (forcedDeviceName[0] != '\0') {
        for (bool more = list->First(); more && !found; more = list->Next()) {
            SAudioDeviceInfo* d = list->Current();
            if (requestedDriverKind != 0 && d->driverKind != requestedDriverKind) continue;
            if (!oxa::strings::equals_nocase(d->name, forcedDeviceName)) continue;
            device = *d;
            Log(0, "force device: %s - ch[%d] bits[%d (%d)] sr[%d]", d->name,
                static_cast<int>(d->format.channels), static_cast<int>(d->format.bitsPerSample),
                static_cast<int>(d->format.validBits), static_cast<int>(d->format.sampleRate));
            found = true;
        }
    }
    SAudioDeviceInfo* def = found ? nullptr : list->GetDefaultOutput();
    if (!found && def != nullptr) {
        Log(0, "default device: %s - ch[%d] sr[%d]", def->name,
            static_cast<int>(def->format.channels), static_cast<int>(def->format.sampleRate));
        if (requestedDriverKind != 0) {
            SAudioFormat filter{};
            filter.sampleKind = kSampleKindUnknown;
            filter.sampleRate = rate;
            const uint32_t kind_mask = 1u << (requestedDriverKind % 32);
            // Match narrows the selection, so First and Next, here and in
            // FindFirstDeviceWithFlags, visit only output devices of this kind that fit the rate.
            if (list->Match(kDeviceCapOutput, kind_mask, &filter) > 0) {
                // -1 asks for the driver's own first choice. Any other index must be found in the
                // list; if it is not, `found` stays false and the default output below is used.
                if (requestedDeviceIndex == -1) {
                    SAudioDeviceInfo* d = FindFirstDeviceWithFlags(list.get());
                    device = *d;
                    Log(1,
                        "requested default device of driver: %s {drv = %d} - ch[%d] sr[%d] "
                        "rates[%08X] cfg[%08X]",
                        d->name, static_cast<int>(d->driverKind),
                        static_cast<int>(d->format.channels),
                        static_cast<int>(d->format.sampleRate), d->rateMask, d->capabilities);
                    found = true;
                } else {
                    for (bool more = list->First(); more && !found; more = list->Next()) {
                        SAudioDeviceInfo* d = list->Current();
                        if (d->driverIndex != requestedDeviceIndex) continue;
                        device = *d;
                        Log(1,
                            "requested device of driver: %s {drv = %d}{index = %d} - ch[%d] sr[%d]",
                            d->name, static_cast<int>(d->driverKind),
                            static_cast<int>(d->driverIndex), static_cast<int>(d->format.channels),
                            static_cast<int>(d->format.sampleRate));
                        found = true;
                    }
                }
            }
        }
        if (!found) {
            device = *def;
            // A default device of kind 4 that runs at another rate than the one asked for gives
            // way to an output of kind 1, if the list has one. Otherwise the default stays.
            if (rate != 0 && def->driverKind == 4 && def->format.sampleRate != rate) {
                SAudioFormat any{};
                any.sampleKind = kSampleKindUnknown;
                if (list->Match(kDeviceCapOutput, 1u << 1, &any) > 0) {
                    SAudioDeviceInfo* d = FindFirstDeviceWithFlags(list.get());
                    device = *d;
                    Log(1, "alternative device: %s - ch[%d] sr[%d]", d->name,
                        static_cast<int>(d->format.channels),
                        static_cast<int>(d->format.sampleRate));
                }
            }
            found = true;
        }
    }
    // Undoes the narrowing by Match, since the list may be the cached one that later queries
    // share.
    list->SelectAll();
    return found;
}

// Adjusts the chosen device's format before a back-end is opened from it; 0 leaves a part as it
// is. The three parts are independent, so a rejected rate does not stop the channel mask or the
// sample format from being applied.
void System::AcceptSampleRate(uint32_t channel_mask, uint32_t rate, uint32_t format_index) {
    if (channel_mask != 0) {
        device.format.channelMask = channel_mask;
        // One channel per set bit: mask 0x3F gives 6 channels.
        device.format.channels = static_cast<uint32_t>(std::popcount(channel_mask));
        RecomputeBlockAlign(device);
    }
    if (rate != 0 && rate != device.format.sampleRate) {
        // A device without a rate takes the requested one unchecked. Otherwise the rate needs its
        // bit in the device's rate mask or a DSD capability from the table below.
        if (device.format.sampleRate == 0) {
            device.format.sampleRate = rate;
        } else if (const uint32_t bit = ovix::mp::util::SampleRateToMask(rate);
                   bit != 0 && (device.rateMask & bit) != 0) {
            device.format.sampleRate = rate;
            Log(0, "System: accepted sample rate: %u", rate);
        } else {
            // DSD rates carried as PCM: accepted when the device says it takes them.
            static constexpr struct {
                uint32_t rate;
                uint32_t capability;
            } kDsdRates[] = {{176400, 1u << 11},
                             {352800, 1u << 12},
                             {705600, 1u << 13},
                             {1411200, 1u << 14},
                             {2822400, 1u << 15}};
            bool accepted = false;
            for (const auto& d : kDsdRates) {
                if (d.rate == rate && (device.capabilities & d.capability) != 0) accepted = true;
            }
            if (accepted) {
                device.format.sampleRate = rate;
                Log(0, "System: accepted DSD sample rate: %u", rate);
            } else {
                Log(1, "System: rejected sample rate: %u", rate);
            }
        }
    }
    if (format_index != 0) {
        // An index outside the table leaves the format as it was. Index 11 sets 24-bit samples,
        // which with two channels makes the block size 6 bytes.
        if (const SFormatIndexRow* row = FormatIndexRow(format_index)) {
            device.format.sampleKind = row->sampleKind;
            device.format.bitsPerSample = row->bits;
            device.format.validBits = row->validBits;
        }
        RecomputeBlockAlign(device);
    }
}

// Open flag bits 4 to 8 stand for 64, 128, 256, 512 and 1024. The lowest set bit wins, so 0x20
// gives 128, and 0 means that none is set.
uint32_t System::GetOutputDSDMultiple() const {
    const uint32_t flags = masterArgs.openFlags;
    for (uint32_t bit = 4, multiple = 64; bit <= 8; ++bit, multiple *= 2) {
        if (flags & (1u << bit)) return multiple;
    }
    return 0;
}

// Finds the driver behind an open back-end for the volume methods below. It answers false unless
// the driver's class is the kind asked for, so a volume meant for one kind of device is not
// applied to another. The driver is borrowed from the status and must not be released.
bool System::VolumeDriver(uint32_t backend, uint32_t device_kind, IDriver** driver,
                          uint32_t* caps) {
    if (backend >= kBackendCount || masters[backend] == nullptr) return false;
    SMasterMixStatus status{};
    if (masters[backend]->GetStatus(&status, sizeof status) != result::kOk) return false;
    if (status.driver == nullptr || status.driverInfo == nullptr) return false;
    if (status.driverInfo->device.driverClass != device_kind) return false;
    *driver = status.driver;
    // A driver that does not answer the query (the file and ALSA drivers)
    // has no volume of its own: the callers then use the master mix's gain.
    uint32_t length = sizeof *caps;
    if (status.driver->Control(kDriverControlVolumeCaps, caps, &length) != result::kOk) *caps = 0;
    return true;
}

// 0 is also the answer for an index out of range or a back-end that is not open, so it does not
// prove that output is running.
uint32_t System::OutputStatus(uint32_t backend) const {
    if (backend >= kBackendCount || masters[backend] == nullptr) return 0;
    return (masters[backend]->GetState() & kMasterStateOutputFailed) != 0 ? kOutputStatusFailed : 0;
}

// Tries a real read and does not rely on the capability bit alone. The master mix's gain does not
// count here.
bool System::CanReadDeviceVolume(uint32_t backend, uint32_t device_kind) {
    IDriver* driver = nullptr;
    uint32_t caps = 0;
    if (!VolumeDriver(backend, device_kind, &driver, &caps) || (caps & 1) == 0) return false;
    float volume = 0;
    uint32_t length = sizeof volume;
    return driver->Control(kDriverControlGetVolume, &volume, &length) == result::kOk;
}

// With capability bit 0 the driver's answer is final: a failed read returns false even when
// `fallback` is set. The master mix's gain is used only for a driver without that bit.
bool System::GetDeviceVolume(uint32_t backend, uint32_t device_kind, float* volume, bool fallback) {
    IDriver* driver = nullptr;
    uint32_t caps = 0;
    if (!VolumeDriver(backend, device_kind, &driver, &caps)) return false;
    if (caps & 1) {
        uint32_t length = sizeof *volume;
        return driver->Control(kDriverControlGetVolume, volume, &length) == result::kOk;
    }
    if (!fallback) return false;
    *volume = masters[backend]->GetVolume();
    return true;
}

// Follows the same choice as GetDeviceVolume, so with equal arguments both work on the driver's
// volume or both on the master mix's gain.
bool System::SetDeviceVolume(uint32_t backend, uint32_t device_kind, bool fallback, float volume) {
    IDriver* driver = nullptr;
    uint32_t caps = 0;
    if (!VolumeDriver(backend, device_kind, &driver, &caps)) return false;
    if (caps & 1) {
        uint32_t length = sizeof volume;
        return driver->Control(kDriverControlSetVolume, &volume, &length) == result::kOk;
    }
    if (!fallback) return false;
    masters[backend]->SetVolume(volume);
    return true;
}

// Needs both low capability bits: 3 is enough, 1 or 2 alone is not.
bool System::HasDeviceVolumeControl(uint32_t backend, uint32_t device_kind) {
    IDriver* driver = nullptr;
    uint32_t caps = 0;
    return VolumeDriver(backend, device_kind, &driver, &caps) && (caps & 3) == 3;
}

// ---------------------------------------------------------------------------
// Sounds and handles

ISound* System::CreateSound2D(const void* source, uint32_t open_flags, uint32_t format_open_flags,
                              const char* source_key, int32_t buffer_ms, const char* format_key) {
    if (!IsBound()) return nullptr;
    // The key decides what `source` points to: a stream file object for this key, a C string for
    // the others.
    const bool is_file = oxa::strings::equals_nocase(source_key, "SRC<IFile>");
    // The caller's reference to a stream file handed in goes when the call
    // leaves: a sound that opens has taken its own.
    const ovix::auto_deref_ptr<ovix::IFile> file(
        is_file ? static_cast<ovix::IFile*>(const_cast<void*>(source)) : nullptr);
    void* object = nullptr;
    if (CreateObject(kSoundId, &object) != result::kOk) return nullptr;
    // Releases the sound if Open fails; detach at the end hands the single reference to the
    // caller.
    ovix::auto_deref_ptr<ISound> sound(static_cast<ISound*>(object));
    SSoundDesc desc{};
    desc.name = is_file ? file->GetName() : static_cast<const char*>(source);
    desc.sourceKey = source_key;
    desc.pathOrFile = source;
    desc.memoryFormat.sampleKind = kSampleKindUnknown;
    desc.system = system;
    // 0 stands for the default of 2, so a caller cannot pass a true 0 through this method.
    desc.openFlags = open_flags != 0 ? open_flags : 2;
    desc.formatOpenFlags = format_open_flags;
    desc.deviceInfo = &device;
    desc.formatKey = format_key;
    desc.bufferMilliseconds = buffer_ms;
    const uint32_t r = sound->Open(&desc, sizeof desc);
    if (r != result::kOk) {
        Report(r, "CreateSound2D", 2045);
        return nullptr;
    }
    return sound.detach();
}

// Opens a file by path without the output device's description. Unlike CreateSound2D it passes
// open flags of 0 on unchanged and does not log a failed open; null is the only sign. The caller
// owns the returned sound.
ISound* System::CreateOfflineSound(const char* path, uint32_t open_flags,
                                   uint32_t format_open_flags) {
    if (!IsBound() || path == nullptr) return nullptr;
    void* object = nullptr;
    if (CreateObject(kSoundId, &object) != result::kOk) return nullptr;
    ovix::auto_deref_ptr<ISound> sound(static_cast<ISound*>(object));
    SSoundDesc desc{};
    desc.name = path;
    desc.sourceKey = "SRC<file>";
    desc.pathOrFile = path;
    desc.memoryFormat.sampleKind = kSampleKindUnknown;
    desc.system = system;
    desc.openFlags = open_flags;
    desc.formatOpenFlags = format_open_flags;
    if (sound->Open(&desc, sizeof desc) != result::kOk) return nullptr;
    return sound.detach();
}

// The mixer comes back unopened and is not entered in `masters`, so the caller has to open and
// release it.
IMasterMix* System::CreateMasterMix() {
    void* object = nullptr;
    if (!IsBound() || CreateObject(kMasterMixClassId, &object) != result::kOk) return nullptr;
    return static_cast<IMasterMix*>(object);
}

ISubMix* System::CreateSubMix() {
    void* object = nullptr;
    if (!IsBound() || CreateObject(kSubMixClassId, &object) != result::kOk) return nullptr;
    return static_cast<ISubMix*>(object);
}

namespace {

// Puts the object in the first free slot with a reference of the table's own. The handle is the
// slot in the high 16 bits and the slot's serial in the low ones: slot 2 with serial 5 gives
// 131077. The serial rises with each use of a slot, which tells old handles from new ones. A null
// object or a full table gives kNoHandle.
template <class T, size_t N>
uint32_t AddHandle(SHandleEntry<T> (&table)[N], T* object) {
    if (object == nullptr) return kNoHandle;
    for (size_t i = 0; i < N; ++i) {
        if (table[i].object != nullptr) continue;
        table[i].object = object;
        object->AddRef();
        ++table[i].serial;
        return static_cast<uint32_t>(i) * 65536u + table[i].serial;
    }
    return kNoHandle;
}

// Splits the handle again: 131077 is slot 2 and serial 5. If that slot has since been given serial
// 6, the old handle yields null and not the new object. The returned pointer is borrowed; no
// reference is added.
template <class T, size_t N>
T* FromHandle(const SHandleEntry<T> (&table)[N], uint32_t handle) {
    const uint32_t index = handle >> 16;
    if (handle == kNoHandle || index >= N) return nullptr;
    const SHandleEntry<T>& e = table[index];
    return e.object != nullptr && e.serial == (handle & 0xFFFF) ? e.object : nullptr;
}

}  // namespace

// Null `events` removes the callback. Otherwise the bridge must come from the build that
// LoadLibrary bound, as recorded in boundBits, because the engine calls it through that build's
// own type.
uint32_t System::SetSoundEvents(ISound* sound, ISoundEvents* events) {
    if (sound == nullptr) return result::kBadArgument;
    ISoundCallback* callback = nullptr;
    if (events != nullptr) {
        // The bridge is of the bound build's own callback type; the client
        // only passes it on as the one-namespace declaration it knows.
        callback =
            boundBits == 64
                ? reinterpret_cast<ISoundCallback*>(ovix::sfx64::mini::SoundCallbackFor(events))
                : SoundCallbackFor(events);
        if (callback == nullptr) {
            Log(2, "SetSoundEvents: no bridge left for events[%p]", static_cast<void*>(events));
            return result::kNoRoom;
        }
    }
    return sound->SetCallback(callback);
}

uint32_t System::AddSoundHandle(ISound* sound) { return AddHandle(soundHandles, sound); }
uint32_t System::AddSubMixHandle(ISubMix* sub_mix) { return AddHandle(subMixHandles, sub_mix); }
uint32_t System::AddCaptureHandle(ICapture* capture) { return AddHandle(captureHandles, capture); }
ISound* System::SoundFromHandle(uint32_t handle) const { return FromHandle(soundHandles, handle); }
ISubMix* System::SubMixFromHandle(uint32_t handle) const {
    return FromHandle(subMixHandles, handle);
}
// Empties the slot without a release, so the table's reference passes to the caller, who must
// release it. The handle is invalid from then on.
ISound* System::TakeSoundHandle(uint32_t handle) {
    ISound* sound = FromHandle(soundHandles, handle);
    if (sound != nullptr) soundHandles[handle >> 16].object = nullptr;
    return sound;
}

void Sound::SetOutput(IVoice* bus) {
    if (sound_ == nullptr) return;
    // A null bus disconnects the sound from its outputs.
    if (bus != nullptr)
        sound_->SetOutputs(&bus, 1);
    else
        sound_->SetOutputs(nullptr, 0);
}

void Sound::SeekToFraction(double fraction, bool* ok) {
    SSoundPlaybackInfo info{-1, -1, 0, 0};
    bool done = false;
    if (sound_ != nullptr) {
        sound_->GetPlaybackInfo(&info, sizeof info, false);
        // Cut to whole frames: 0.25 of 480000 frames seeks to frame 120000.
        const auto position =
            static_cast<int64_t>(static_cast<double>(info.totalFrames) * fraction);
        done = sound_->Seek(kUnitFrames, 0, position) == result::kOk;
    }
    // `ok` may be null. It receives false when there is no sound or the seek fails.
    if (ok != nullptr) *ok = done;
}

// A failure is only logged; callers can look at GetState afterwards.
void Capture::Start() {
    if (capture_ == nullptr) return;
    if (const uint32_t r = capture_->Start(); r != result::kOk)
        System::Instance().Report(r, "Start", 3025);
}

void Capture::Stop() {
    if (capture_ == nullptr) return;
    if (const uint32_t r = capture_->Stop(); r != result::kOk)
        System::Instance().Report(r, "Stop", 3037);
}

// 0 stands for no capture object and for a failed query as well as for a status without flags.
uint32_t Capture::GetState() const {
    if (capture_ == nullptr) return 0;
    SCaptureStatus status{};
    if (capture_->GetStatus(&status, sizeof status) != result::kOk) return 0;
    return status.flags;
}

}  // namespace ovix::sfx::mini
