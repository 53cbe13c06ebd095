// The effect-chain manager: the installed effect plug-ins, which of them are
// in the player's effect chain, and their saved states. One instance lives
// with the global services; it holds nothing until the plug-in list loads.
//
// Each plug-in's opaque state blob lasts across runs in "effects.xml" in the
// product-data folder; which plug-ins are on is part of the DSP profile (the
// JSON array under the profile's "vst"."state"), written and read here.
// Plug-in libraries themselves are loaded by the engine, only from the
// product data's "plugins" folder.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "services/global_services.h"
#include "sfx/effect.h"
#include "sfx/effect_types.h"

class TiXmlElement;

namespace ovix::mp {

class CVstMgr final : public util::IGlobalService {
public:
    static constexpr const char* kFileName = "effects.xml";

    // One plug-in module of the engine's registry and the effects it offered.
    struct SModule {
        uint64_t id = 0;
        uint32_t id2 = 0;
        std::vector<sfx::SEffectDescriptor> effects;
    };

    struct EffectState;
    // Registered with the effect; when the effect goes away the state keeps
    // its blob and forgets the effect.
    class EffectEventListener final : public sfx::IEffect::IEventListener {
    public:
        explicit EffectEventListener(EffectState& state) : state_(state) {}
        void Destroy() override;

    private:
        EffectState& state_;
    };

    struct EffectState {
        EffectState() : listener(*this) {}
        EffectState(const EffectState&) = delete;
        EffectState& operator=(const EffectState&) = delete;

        sfx::SEffectDescriptor descriptor{};
        sfx::IEffect* effect = nullptr;  // while in the player's chain
        std::vector<uint8_t> blob;       // the plug-in's opaque state
        bool installed = false;          // offered by the last enumeration
        bool enabled = false;            // in the player's chain
        bool changed = false;            // the blob differs from the file
        bool editorWasOpen = false;
        EffectEventListener listener;
    };

    // The descriptive data of a plug-in module's registry entry (the first
    // bytes of the class descriptor's data): its module name and category,
    // zero-padded. Reload lists the entries whose module name holds "VST3"
    // and whose category is "ICAT<dsp-efx>" (in any case).
    struct SModuleData {
        char module[64];
        char category[64];
    };
    // Where the module list comes from: the engine's registry (when none is
    // set); tests may install their own.
    using ModuleEnumerator = std::function<std::vector<SModule>()>;
    void SetModuleEnumerator(ModuleEnumerator enumerator) { enumerator_ = std::move(enumerator); }
    // The folder of "effects.xml" (empty: the bare name).
    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    std::string FilePath() const;

    ~CVstMgr() override;

    // Enumerates the modules again (without force only when none are
    // listed), marks the offered effects installed and reads the file.
    void Reload(bool force);
    // Switches every enabled plug-in off (their blobs refreshed) before
    // freeing their states, then Reload with force.
    void ResetAndReload();
    bool SetEffectEnabled(const sfx::SEffectDescriptor& descriptor, bool on);
    void EnableIfAbsent(const sfx::SEffectDescriptor& descriptor);
    bool IsEffectEnabled(const sfx::SEffectDescriptor& descriptor) const;
    // Switches every enabled plug-in off (keeping its blob), then WriteFile.
    void Commit();
    void WriteFile();
    void ReadFile();
    // The profile's array of the enabled plug-ins (a JSON text; the entries
    // of plug-ins not installed now are kept), and back.
    bool WriteEffectStates(std::string& json);
    void ReadEffectStates(const std::string& json);

    const std::vector<SModule>& modules() const { return modules_; }
    const std::map<uint64_t, EffectState>& states() const { return states_; }
    EffectState* FindState(uint64_t key);

private:
    // The blob from the effect's state interface (none in this engine: the
    // blob stays as it was).
    void SaveEffectState(EffectState& state);
    void DropEffect(EffectState& state);
    // A descriptor from an "effect" element; false when it does not parse.
    static bool ParseEffectElement(const TiXmlElement& element, sfx::SEffectDescriptor& out);

    std::vector<SModule> modules_;
    std::map<uint64_t, EffectState> states_;
    ModuleEnumerator enumerator_;
    std::string folder_;
};

}  // namespace ovix::mp
