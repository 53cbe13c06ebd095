// The player's side of the hosts through which the areas below it call back
// up: the library database (folders, identity, the new-database mark), its
// localisation table (string folders, saved locale, language), its data
// fix-ups (settings values), the settings store (changed-areas mask, saved
// list texts) and the media sources (product-data folder, the platform's
// media-store connections) and the play lists (playlists/lists_host.h). Each
// answers from the player object it was installed with.
//
// Threads: install, uninstall and the database setter run on the thread that
// starts and stops the player, while no other thread uses the areas. The
// hosts are then called on the main thread (the database's open, the
// settings load) and the settings version check on the task processor's.
#pragma once

#include <cstdint>

namespace ovix::mp {

class CDb;
class CPlayer;

// Installs the hosts into the database, localisation, data-fix, settings and
// media-source areas. The start calls it once the player exists and before it makes the
// database object (which takes its localisation host when constructed).
void InstallPlayerHosts(CPlayer& player);
// Restores every area's defaults; the stop calls it after the database object
// is deleted, which is after the player is gone: until then the hosts answer
// as without a player. Safe when nothing is installed.
void UninstallPlayerHosts();

// The database object the hosts and the start-up pass read settings from:
// set by the start right after it made the object (before its Open, whose
// language and fix-up steps read settings), cleared before the stop deletes
// it. Null: settings reads answer "none".
void SetPlayerDatabase(CDb* db);
CDb* GetPlayerDatabase();

// The host's miscellaneous items (APP_AddMiscSetting) over the settings the
// start-up pass loaded; the row is marked for saving when there are any.
void ApplyHostMiscItems(CPlayer& player);

// The library's rating of a track as the database's rating cache holds it;
// 0 when it has none or no database is set.
std::int32_t FindLibraryEntry(std::uint64_t trackId);

}  // namespace ovix::mp
