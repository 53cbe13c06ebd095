// The one-time data fix-ups that older libraries still need, keyed by the
// stored integrity version, and what they ask of the player.
//
// Threads: the thread that opens the database, before anyone else uses the
// connection. The services object is installed before the open and outlives
// it.
#pragma once

#include <cstdint>
#include <string>

#include "ovixsql/sql.h"

namespace ovix::mp::db {

// Whether a service call was served, or reached a part of the player that is
// not there (then what it should have done is still to do).
enum class EServed : uint8_t { kServed, kNotAvailable };

// What the fix-ups ask of the settings store, the library's other writers,
// the theme store and the platform. The player installs the implementation;
// each default answers kNotAvailable and logs once.
class IDataFixServices {
public:
    virtual ~IDataFixServices() = default;

    // The value of `key` in the settings row `row`; `found` false when the row
    // or the key is absent.
    virtual EServed GetSettingValue(const char* row, const char* key, std::string& value,
                                    bool& found);
    // Sets one key of "SETTING__MISC" (nothing when the row is absent).
    virtual EServed SetMiscValue(const char* key, const char* value);
    // Rewrites "SETTING__MISC" without the entries that begin with `prefix`.
    virtual EServed RemoveMiscKey(const char* prefix);
    // Empties the cached content of every external play list.
    virtual EServed ClearAllExtPlaylistData();
    // The full path of a library track; `found` false when it has none.
    virtual EServed GetTrackFilePath(int64_t track_id, std::string& path, bool& found);
    // The platform's rating callback.
    virtual EServed NotifyRatingChanged(int64_t track_id, const std::string& path, int32_t rating);
    // Copies the built-in colour themes into the library folder.
    virtual EServed InstallBuiltinThemes(int32_t previous_version);
};

// Null restores the defaults.
void SetDataFixServices(IDataFixServices* services);
IDataFixServices& DataFixServices();

// Runs the fix-ups the stored integrity version still needs, in their order,
// then installs the built-in themes and stores the current version. The
// stored version stays as it was while a fix-up it ran reached a service
// that is not available, so the next open runs them again.
void ApplyDataFixes(sql::IDevice* device, IDataFixServices& services);

}  // namespace ovix::mp::db
