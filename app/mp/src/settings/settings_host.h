// What the settings store needs of the layers above it: the player object
// (its changed-areas mask and saved list texts) and the steps the load of all
// rows runs before and after the rows (equaliser bindings, themes, DSP
// profiles, the effect plug-in chain, the preset lists, the news feed, the
// source refresh after a new settings format).
//
// The player core installs its implementation when it starts. Until then the
// defaults answer as a process without those parts: no player, nothing done;
// each default logs one line the first time it runs.
//
// Threads: installed on the main thread before other threads start; called on
// the main thread (the version check on the task processor's thread).
#pragma once

#include <cstdint>
#include <string>

#include "sfx/device_info.h"

namespace ovix::sfx {
class IDriver;
class IEffect;
struct SEffectDescriptor;
struct SEffectParams;
}  // namespace ovix::sfx
namespace ovix::sql {
class IDevice;
class INamedTransaction;
}  // namespace ovix::sql
namespace ovix::mp {
struct SDspState;
}

namespace ovix::mp::settings {

class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;

    // True while the player object exists.
    virtual bool HasPlayer();
    // Sets bit n of the player's changed-areas mask.
    virtual void SetDirtyFlag(uint32_t bit);
    // The saved list reference and position texts (second pass of the load).
    virtual void SetSavedListRef(const std::string& text);
    virtual void SetSavedListPos(const std::string& text);

    // Before the rows: the equaliser bindings of genres, albums and folders,
    // the theme store's installation of the built-in themes, the DSP profile list reset to
    // its two built-in profiles, the effect plug-in chain store.
    virtual void LoadEqBindings();
    virtual void RefreshThemeList();
    virtual void ResetProfileList();
    virtual void ReloadEffectChain();
    // After the rows: the selected theme, the preset lists when empty, the
    // DSP profiles' table, the news feed's row.
    virtual void LoadSelectedTheme();
    virtual void ReloadEqPresetsIfEmpty();
    virtual void ReloadFcPresetsIfEmpty();
    virtual void LoadProfileTable();
    virtual void LoadNewsFeedState();
    // The delayed refresh of every library source.
    virtual void ScheduleSourceRefreshBatch();

    // The player's display name of a device, asked with the open driver when
    // one is given.
    virtual std::string GetOutputDeviceDisplayName(const sfx::SAudioDeviceInfo& device,
                                                   sfx::IDriver* driver);
    // The system volume (0 to 1): the platform's callbacks, else the master
    // mix's bus volume.
    virtual float GetSystemVolume();
    virtual void SetSystemVolume(float volume);

    // The DSP profiles' ties to the player and the library database.
    // The connection of the `profiles` table (null: none open).
    virtual sql::IDevice* GetProfileConnection();
    // The player applies the record (forced: also when it is current).
    virtual void ApplyDspProfile(SDspState* record, bool force);
    // The record is about to be deleted: the player lets go of it when it
    // holds it as applied.
    virtual void ForgetDspProfile(const SDspState* record);
    // The profile chosen for the player's current output, applied again.
    virtual void ReapplyOutputProfile();
    // The recorder applies its profile again while it captures.
    virtual void ReapplyRecorderProfile();
    // Commits a named transaction (on the task processor when called off
    // the main thread).
    virtual void CommitTransaction(sql::INamedTransaction* transaction);

    // The effect plug-in chain: adds (with a block), or removes (without) the
    // plug-in effect of the key in the player's effect chain; `active`
    // follows the result. Answers a newly made effect, else null.
    virtual sfx::IEffect* UpdatePluginEffect(bool& active, uint64_t key,
                                             const sfx::SEffectParams* params,
                                             const sfx::SEffectDescriptor* descriptor);
};

// The installed host (the defaults when none is installed); null restores
// the defaults.
ISettingsHost& Host();
void SetSettingsHost(ISettingsHost* host);

}  // namespace ovix::mp::settings
