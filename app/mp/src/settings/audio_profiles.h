// The audio-profiles store: the DSP profiles, which one is current, which is
// the default, and which profile each output kind is bound to. One instance
// lives with the global services; it starts empty until the profiles load.
//
// The records live in two stores: the system profiles (negative ids, among
// them the built-in "recorder__playback" and "recorder__record") in the
// library database's `profiles` table, the user's profiles (ids from 1001)
// in "profles.xml" in the product-data folder, which is their store and not
// an export.
//
// Where the list must reach up (the player applies a profile, forgets the
// record it holds, the localised texts, the database), it goes through
// settings::ISettingsHost.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "services/global_services.h"
#include "settings/dsp_state.h"
#include "util/text.h"

namespace ovix::sql {
class IDevice;
class INamedTransaction;
}  // namespace ovix::sql

namespace ovix::mp {

class CAudioProfiles final : public util::IGlobalService {
public:
    // User profiles are numbered from 1001, so an empty store stands at 1000.
    static constexpr int64_t kFirstUserId = 1001;
    // Output kinds 0 speaker, 1 line out, 2 Bluetooth A2DP, 3 digital, 4 USB,
    // 5 network renderers.
    static constexpr uint32_t kOutputKinds = 6;
    // The top bit marks a system profile.
    static constexpr uint64_t kSystemBit = 0x8000000000000000ull;
    static constexpr int64_t kPlaybackProfileId = static_cast<int64_t>(kSystemBit | 1);
    static constexpr int64_t kRecordProfileId = static_cast<int64_t>(kSystemBit | 2);
    static constexpr const char* kPlaybackProfileName = "recorder__playback";
    static constexpr const char* kRecordProfileName = "recorder__record";
    static constexpr const char* kFileName = "profles.xml";

    CAudioProfiles();
    ~CAudioProfiles() override;
    CAudioProfiles(const CAudioProfiles&) = delete;
    CAudioProfiles& operator=(const CAudioProfiles&) = delete;

    int64_t currentId = 0;  // the profile applied now; 0 until one is chosen
    int64_t defaultId = 0;  // used when no binding chooses one; 0 none
    // A profile chosen in the profile list while a sound played: it waits for
    // the next sound, which applies it; 0 none.
    int64_t pendingId = 0;
    int64_t highestUserId = kFirstUserId - 1;
    int64_t outputBindings[kOutputKinds] = {};  // profile per output kind, 0 none

    using Records = std::list<std::unique_ptr<SDspState>>;
    const Records& records() const { return records_; }
    size_t size() const { return records_.size(); }

    static bool IsSystemId(int64_t id) { return id < 0; }

    // Deletes every record (the player forgets the one it applied first;
    // current, default and bindings naming a record that goes become 0), then
    // adds the two recorder profiles with default settings.
    void ResetToBuiltIns();
    // Appends a record with default settings; an empty name becomes the
    // localised "LBL__PROFILE", "_" and the id; `system` sets the top bit.
    SDspState* Add(const std::string& name, int64_t id, bool system);
    // A new user profile with the next user id, named by MakeName.
    SDspState* Create();
    static std::string MakeName(int64_t n);
    // Takes ownership of an existing record (a duplicated profile).
    void push_back(std::unique_ptr<SDspState> record);

    SDspState* Find(int64_t id) const;
    // The name, empty when absent.
    util::WString GetName(int64_t id) const;
    // The first profile (list order) bound to the output device; 0 none.
    int64_t FindForDevice(int64_t deviceId) const;
    // Bit i set when output-kind slot i holds the id; false when none does.
    bool GetOutputKinds(int64_t id, uint32_t& mask) const;

    // Makes the profile current (and the default when asked) and has the
    // player apply it; false when absent.
    bool Select(int64_t id, bool makeDefault);
    // Default settings; id, name and bound devices stay.
    static void ResetRecord(SDspState& record);
    // Resets that profile; the current one is applied again (forced) and
    // becomes the default.
    void Reset(int64_t id);
    // Removes a user profile; false for a system profile or an absent id.
    bool Delete(int64_t id);
    void SetDevices(SDspState& record, const std::set<int64_t>& devices);
    void UnbindDevice(int64_t deviceId);

    // The table's rows, then "profles.xml" (after the settings rows).
    void Load();
    // Every system row in the named transaction "profiles", then the file.
    void SaveAll();
    // A system profile's row (in the transaction when given); a user
    // profile: the whole file. Nothing for an absent id. True when written.
    bool Save(int64_t id, sql::INamedTransaction* transaction);
    bool SaveRow(const SDspState& record, sql::INamedTransaction* transaction);
    bool WriteFile();

    // The profile data text (compact JSON) of a record, and back. A text
    // that does not parse keeps the record; a value of the wrong type ends
    // the reading, the fields read before keep their new values.
    static std::string WriteData(const SDspState& record);
    static bool ReadData(const std::string& text, SDspState& record);

    // Where the stores are: the table's connection and the file's folder
    // (empty folder: the bare file name). Set by the player before a load;
    // tests point them at their own. The connection is asked for at each
    // use: a backup or restore closes the library database and opens a new
    // connection, which a pointer kept from the load would outlive.
    using ConnectionSource = std::function<sql::IDevice*()>;
    void SetStores(ConnectionSource connection, std::string folder);
    void SetStores(sql::IDevice* connection, std::string folder);
    std::string FilePath() const;

private:
    // Clears current, default and bindings naming `id`, after the player let
    // go of it.
    void ForgetId(int64_t id);
    void ReadTable();
    void ReadFile();

    Records records_;
    sql::IDevice* Connection() const { return connection_ ? connection_() : nullptr; }

    ConnectionSource connection_;  // the table's connection, asked for at each use
    std::string folder_;
    bool foldersSet_ = false;
};

// The name the profile dialogs and rows use for the list.
using ProfileList = CAudioProfiles;

}  // namespace ovix::mp

namespace ovix::mp::settings {

// The profiles' bit of the changed-areas mask: the save writes the current
// profile (its row, or the file for a user profile).
void InstallProfileSettingArea();

}  // namespace ovix::mp::settings
