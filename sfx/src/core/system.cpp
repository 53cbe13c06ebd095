// The system object: initialisation, information, speaker layouts, the base
// path, the voice tables and the tear-down.
#include <cmath>
#include <cstring>
#include <new>

#include "core/builtins_table.h"
#include "core/library_state.h"
#include "core/services.h"
#include "core/system_impl.h"
#include "core/system_workers.h"
#include "oxalib/fs.h"
#include "oxalib/thread.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// The built-in layouts, in the order they are added; azimuths in degrees.
constexpr SSpeakerPosition kMono[] = {{0, -90}, {1, 90}};
// The pairs hold a channel index and an azimuth, and each table ascends by azimuth. Channel 3,
// where present, comes last at 360 degrees, which AddSpeakerLayout wraps to about 0.
constexpr SSpeakerPosition kStereo[] = {{0, -90}, {1, 90}};
constexpr SSpeakerPosition k2_1[] = {{0, -90}, {1, 90}, {3, 360}};
constexpr SSpeakerPosition kLcrs[] = {{0, -90}, {2, 0}, {1, 90}, {8, 180}};
constexpr SSpeakerPosition kQuad[] = {{4, -165}, {0, -95}, {1, 95}, {5, 165}};
constexpr SSpeakerPosition kQuadLfe[] = {{4, -165}, {0, -95}, {1, 95}, {5, 165}, {3, 360}};
constexpr SSpeakerPosition k5_1[] = {{4, -110}, {0, -30}, {2, 0}, {1, 30}, {5, 110}, {3, 360}};
constexpr SSpeakerPosition k5_1Side[] = {{9, -60}, {0, -30}, {2, 0}, {1, 30}, {10, 60}, {3, 360}};
constexpr SSpeakerPosition k6_1[] = {{4, -120}, {0, -30}, {2, 0},  {1, 30},
                                     {5, 120},  {8, 180}, {3, 360}};
constexpr SSpeakerPosition k6_1Side[] = {{9, -90}, {0, -30}, {2, 0},  {1, 30},
                                         {10, 90}, {8, 180}, {3, 360}};
constexpr SSpeakerPosition k7_1Wide[] = {{4, -150}, {0, -60}, {6, -30}, {2, 0},
                                         {7, 30},   {1, 60},  {5, 150}, {3, 360}};
constexpr SSpeakerPosition k7_1[] = {{4, -150}, {9, -90}, {0, -45}, {2, 0},
                                     {1, 45},   {10, 90}, {5, 150}, {3, 360}};

// Takes the speaker count from the array's type, so count and table cannot drift apart. The result
// only points at the table, which has to outlive it.
template <size_t N>
constexpr SSpeakerLayout Layout(uint32_t mask, const SSpeakerPosition (&speakers)[N]) {
    return SSpeakerLayout{mask, speakers, static_cast<uint32_t>(N)};
}

// Apart from kMono, a mask has one bit for each channel index in its table: k5_1Side lists 9, 0,
// 2, 1, 10 and 3, which gives 0x200 + 0x1 + 0x4 + 0x2 + 0x400 + 0x8 = 0x60f.
constexpr SSpeakerLayout kBuiltinLayouts[] = {
    Layout(0x1, kMono),  Layout(0x3, kStereo),    Layout(0xb, k2_1),      Layout(0x107, kLcrs),
    Layout(0x33, kQuad), Layout(0x3b, kQuadLfe),  Layout(0x3f, k5_1),     Layout(0x60f, k5_1Side),
    Layout(0x13f, k6_1), Layout(0x70f, k6_1Side), Layout(0xff, k7_1Wide), Layout(0x63f, k7_1),
};

// Stands for "no slot chosen". Initialize turns it into slot 0 ahead of its range check.
constexpr uint32_t kApiIndexDefault = ~0u;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

CSystem::CSystem() {
    init_.api_index = kApiIndexDefault;
    init_.distance_model = 1;
    init_.distance_scale = 1.0f;
    init_.doppler_factor = 1.0f;
    // Added here so that GetSpeakerLayout knows the built-in masks before Initialize runs. The
    // host's extra layouts come later and replace a built-in one of the same mask.
    for (const SSpeakerLayout& layout : kBuiltinLayouts) AddSpeakerLayout(layout);
}

// The order matters: the threads stop while the workers still exist, the leftover work is then
// handled on this thread, and the voices are detached before the listener goes. The final loader
// pass still uses loader_ and tasks_, so the resets come last.
CSystem::~CSystem() {
    oxa::threads::sleep(10);
    // Stop the workers: wake them all so they see the stop, then join and drop
    // the threads one by one.
    if (loader_) loader_->request_stop();
    if (tasks_) tasks_->request_stop();
    if (updater_) updater_->request_stop();
    loader_thread_.Stop();
    tasks_thread_.Stop();
    updater_thread_.Stop();
    // Writes to the sounds of the queued tasks, so it has to run ahead of the releases in the
    // final loader pass.
    if (tasks_) tasks_->DropPending();
    // Releases the deferred voices that have become collectable and drops waiting load requests
    // without a result.
    RunLoaderPass(true);
    ClearObjects();

    if (listener_ != nullptr && Builtins().destroy_listener != nullptr)
        Builtins().destroy_listener(listener_);
    listener_ = nullptr;
    loader_.reset();
    tasks_.reset();
    updater_.reset();
}

void CSystem::Destroy() { release(); }

// ---------------------------------------------------------------------------------------------
// Initialisation and information

uint32_t CSystem::Initialize(const SSystemInit* init, uint32_t size) {
    // The size has to match exactly, so a host built with another SSystemInit layout is refused
    // before a field is read.
    if (init == nullptr || size != sizeof(SSystemInit)) return result::kBadArgument;
    if (IsInitialized()) return result::kAlreadyRegistered;

    SSystemInit copy = *init;
    if (copy.api_index == kApiIndexDefault) copy.api_index = 0;
    uint32_t flags = copy.flags;
    if (copy.api_index >= kApiSlotCount) return result::kBadArgument;
    // The slot is bound before the flag is looked at: an empty slot answers "bad argument"
    // whatever the flags say, so a host asking for an API this build lacks learns that first.
    IOSApi* api = LibraryApi(copy.api_index);
    if (api == nullptr) return result::kBadArgument;
    // A non-native API works only with software mixing.
    if (copy.api_index != 0 && (flags & kSystemSoftwareMixing) == 0) return result::kNotSupported;
    // Slot 0 mixes in software whatever the host asked for, so the bit is forced into flags_,
    // which is what StartWorkers and Flags() read.
    if (copy.api_index == 0) flags |= kSystemSoftwareMixing;

    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
        init_ = copy;
        flags_ = flags;
        api_ = api;
    }
    // Made before the distance scale is set below, because SetDistanceScale can pass the scale on
    // only to a listener that exists.
    if (listener_ == nullptr && Builtins().create_listener != nullptr)
        listener_ = Builtins().create_listener(copy.coordinate_convention);
    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
        distance_model_ = copy.distance_model;
        SetDistanceScale(copy.distance_scale);
        doppler_factor_ = copy.doppler_factor;
    }
    {
        // Fetched before the lock is taken, so the lock covers just the move. The working
        // directory serves as base path until SetBasePath replaces it.
        std::string current = oxa::fs::current_dir();
        oxa::threads::unique_lock<oxa::threads::mutex> g(base_path_lock_);
        base_path_ = std::move(current);
    }
    // Chooses the workers by flags_, so it has to follow the assignment above.
    StartWorkers();
    // AddSpeakerLayout copies the speakers, so the host's list need only last for this call and
    // the kept pointer is nulled afterwards. A refused layout is skipped without failing the
    // initialisation.
    if (copy.extra_layouts != nullptr) {
        const SSpeakerLayoutList& extra = *copy.extra_layouts;
        for (uint64_t i = 0; extra.layouts != nullptr && i < extra.count; ++i)
            AddSpeakerLayout(extra.layouts[i]);
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
        init_.extra_layouts = nullptr;
        init_.opaque_value = 0;
    }
    // Stored last and with release order, so a thread that sees IsInitialized answer true also
    // sees the fields written above.
    initialized_.store(true, std::memory_order_release);
    return result::kOk;
}

// A null path clears the base path, which makes GetBasePathPrefix answer an empty string. If the
// assignment runs out of memory, the old path stays.
uint32_t CSystem::SetBasePath(const char* path) {
    oxa::threads::unique_lock<oxa::threads::mutex> g(base_path_lock_);
    try {
        if (path != nullptr)
            base_path_ = path;
        else
            base_path_.clear();
    } catch (...) {
        return result::kNoMemory;
    }
    return result::kOk;
}

uint32_t CSystem::GetInfo(void* destination, uint32_t length) {
    if (destination == nullptr || length == 0) return result::kBadArgument;
    SSystemInfo info{};
    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
        info.api_index = init_.api_index;
        info.opaque = init_.opaque != nullptr ? static_cast<uint8_t*>(init_.opaque) + 16 : nullptr;
        info.flags = init_.flags;
        info.coordinate_convention = init_.coordinate_convention;
        info.opaque_value = init_.opaque_value;
        std::memcpy(info.reserved, reserved_, sizeof(info.reserved));
    }
    // Cut to the caller's length: 4 gives just the first 4 bytes, and a length above sizeof(info)
    // leaves the rest of the destination untouched.
    std::memcpy(destination, &info, length < sizeof(info) ? length : sizeof(info));
    return result::kOk;
}

uint32_t CSystem::DistanceModel() { return distance_model_.load(std::memory_order_acquire); }

float CSystem::DistanceScale() { return distance_scale_.load(std::memory_order_acquire); }

float CSystem::DopplerFactor() { return doppler_factor_.load(std::memory_order_acquire); }

void CSystem::SetDistanceScale(float scale) {
    // Held over both steps, so two callers cannot leave the listener with one scale and
    // distance_scale_ with the other.
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
    // An external audio API would get the scale here; this build has only the
    // engine's own API, which takes nothing.
    if (listener_ != nullptr && Builtins().set_listener_distance_scale != nullptr)
        Builtins().set_listener_distance_scale(listener_, scale);
    distance_scale_.store(scale, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Speaker layouts and the base path

uint32_t CSystem::AddSpeakerLayout(const SSpeakerLayout& layout) {
    // A null array is accepted only with count 0, which stores a layout without speakers.
    if (layout.speakers == nullptr && layout.count != 0) return result::kBadArgument;
    constexpr float kPi = 3.14159265358979323846f;
    try {
        std::vector<SSpeakerPosition> speakers(layout.speakers, layout.speakers + layout.count);
        for (SSpeakerPosition& s : speakers) {
            // Degrees become radians, and only values outside -pi to pi are wrapped: 270 becomes
            // 4.712 and then -1.571, while 90 stays at 1.571.
            float a = s.azimuth * 0.017453292f;
            if (a < -kPi || a > kPi) a = std::atan2(std::sin(a), std::cos(a));
            s.azimuth = a;
        }
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
        StoredLayout& stored = layouts_[layout.channel_mask];
        stored.speakers = std::move(speakers);
        // The layout points into the vector stored beside it, so data() has to be taken after the
        // move.
        stored.layout = SSpeakerLayout{layout.channel_mask, stored.speakers.data(),
                                       static_cast<uint32_t>(stored.speakers.size())};
    } catch (...) {
        return result::kNoMemory;
    }
    return result::kOk;
}

// The answer points into layouts_, whose std::map nodes stay in place when other masks are added.
// An unknown mask writes null and answers "bad argument".
uint32_t CSystem::GetSpeakerLayout(uint32_t channel_mask, const SSpeakerLayout** out) {
    if (out == nullptr) return result::kBadArgument;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
    auto it = layouts_.find(channel_mask);
    *out = it != layouts_.end() ? &it->second.layout : nullptr;
    return *out != nullptr ? result::kOk : result::kBadArgument;
}

// For example "/data/sfx//" gives "/data/sfx/", while "", "/" and "//" all give an empty string.
// The trimming works on a copy, so the lock is held only for reading.
std::string CSystem::GetBasePathPrefix() {
    std::string prefix;
    {
        oxa::threads::unique_lock<oxa::threads::mutex> g(base_path_lock_);
        prefix = base_path_;
    }
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (prefix.empty() || prefix == "/") return {};
    prefix += '/';
    return prefix;
}

// ---------------------------------------------------------------------------------------------
// Voice tables

void CSystem::Enter(VoiceTable& table, ISystemVoice* voice) {
    if (voice == nullptr) return;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
    try {
        // Replaces an entry with the same id. The voice gets its system pointer only after this
        // store, so a failed entry leaves that pointer as it was.
        table[voice->VoiceId()] = voice;
    } catch (...) {
        return;  // not entered: it stays unknown to the system
    }
    voice->SetVoiceSystem(this);
}

void CSystem::Leave(VoiceTable& table, ISystemVoice* voice) {
    if (voice == nullptr) return;
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
    auto it = table.find(voice->VoiceId());
    // The id may by now lead to another voice that Enter put there, so the entry goes only if it
    // holds this very voice. After ClearObjects neither test matches and the call changes nothing.
    if (it != table.end() && it->second == voice) table.erase(it);
    if (voice->VoiceSystem() == this) voice->SetVoiceSystem(nullptr);
}

void CSystem::AddSound(ISystemVoice* sound) { Enter(sounds_, sound); }
void CSystem::RemoveSound(ISystemVoice* sound) { Leave(sounds_, sound); }
void CSystem::AddSubMix(ISystemVoice* sub_mix) { Enter(sub_mixes_, sub_mix); }
void CSystem::RemoveSubMix(ISystemVoice* sub_mix) { Leave(sub_mixes_, sub_mix); }
void CSystem::AddMasterMix(ISystemVoice* master_mix) { Enter(master_mixes_, master_mix); }
void CSystem::RemoveMasterMix(ISystemVoice* master_mix) { Leave(master_mixes_, master_mix); }

// Master mixes are left alone. The setting is not stored, so a voice entered later is not muted by
// an earlier call.
uint32_t CSystem::MuteAll(bool mute) {
    oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
    for (auto& [id, sub_mix] : sub_mixes_) sub_mix->MuteVoice(mute);
    for (auto& [id, sound] : sounds_) sound->MuteVoice(mute);
    return result::kOk;
}

void CSystem::ClearObjects() {
    // Take the tables out first: stopping a master mix joins its render thread,
    // which must not find the system lock held.
    VoiceTable masters, subs, sounds;
    {
        oxa::threads::unique_lock<oxa::threads::recursive_mutex> g(lock_);
        masters.swap(master_mixes_);
        subs.swap(sub_mixes_);
        sounds.swap(sounds_);
    }
    // Masters go first, so their render threads have ended before sub-mixes and sounds are
    // disconnected. The voices are only detached here, not deleted.
    for (auto& [id, master] : masters) {
        master->StopVoice();
        master->SetVoiceSystem(nullptr);
    }
    // The local table keeps its entries through the loop, so its size is the number of masters
    // that were still registered.
    if (!masters.empty())
        ReportTrap(2, "_Clear", "leaking %d master-mixer objects being still not deleted",
                   static_cast<int>(masters.size()));
    for (auto& [id, sub] : subs) {
        sub->DisconnectOutputs();
        sub->SetVoiceSystem(nullptr);
    }
    if (!subs.empty())
        ReportTrap(2, "_Clear", "leaking %d sub-mixer objects being still not deleted",
                   static_cast<int>(subs.size()));
    for (auto& [id, sound] : sounds) {
        sound->StopVoice();
        sound->DisconnectOutputs();
        sound->SetVoiceSystem(nullptr);
    }
    if (!sounds.empty())
        ReportTrap(2, "_Clear", "leaking %d sound objects being still not deleted",
                   static_cast<int>(sounds.size()));
}

}  // namespace ovix::OVIX_SFX_NS
