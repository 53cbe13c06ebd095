// The state of a started engine library: one instance per build, created by
// the first start and deleted by the last stop, reached through LibraryState().
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "oxalib/os.h"
#include "sfx/build.h"
#include "sfx/library.h"

namespace ovix::OVIX_SFX_NS {

class CFactory;
class IOSApi;

inline constexpr uint32_t kApiSlotCount = 3;
// The names of the audio APIs, indexed like the API flag bits and the slots.
inline constexpr const char* kApiNames[kApiSlotCount] = {"API<ovixsfx>", "API<openal>",
                                                         "API<xaudio2>"};

class CLibraryState {
public:
    CLibraryState() = default;
    // Runs the clean-up list once more (empty by then, unless the stop failed half way).
    ~CLibraryState();
    CLibraryState(const CLibraryState&) = delete;
    CLibraryState& operator=(const CLibraryState&) = delete;

    std::atomic<uint32_t> error_lock{0};  // spin word guarding last_error
    int32_t last_error = 0;
    std::string name;                  // copy of the start block's name
    IOSApi* apis[kApiSlotCount] = {};  // owned; slots 1 and 2 stay empty in this build
    SLibrarySetup setup{};
    // Callbacks that engine modules register; run once at the stop with an
    // oxa::os::exit_record {1, last system error}.
    oxa::os::callback_registry cleanup;
    CFactory* factory = nullptr;          // owned
    std::atomic<uint32_t> stamp_lock{0};  // spin word guarding change_stamp
    uint64_t change_stamp = 0;
    std::string plugin_folder_text;            // the set-up record points at it
    std::atomic<uint32_t> master_mix_lock{0};  // spin word guarding master_mix_number
    uint32_t master_mix_number = 0;
    std::atomic<uint32_t> object_ids[6] = {};
};

// The build's state, null while the library is stopped.
CLibraryState* LibraryState();

// The library's record of the last error (for diagnostics and tests).
int32_t LastErrorCode();

}  // namespace ovix::OVIX_SFX_NS
