#include "player/player_lists_host.h"

#include "db/db.h"
#include "db/db_host.h"
#include "db/library_cache.h"
#include "gfx/image/rtl_text.h"
#include "player/player.h"
#include "player/player_hosts.h"
#include "playlists/lists_host.h"

namespace ovix::mp {

namespace {

class CPlayerListsHost final : public IListsHost {
public:
    explicit CPlayerListsHost(CPlayer& player) : player_(player) {}

    // ---- The model.
    bool GetCategoryItemName(uint32_t kind, uint64_t id, WString& out) override {
        CDb* db = GetPlayerDatabase();
        return db != nullptr && db->GetCategoryItemName({static_cast<int32_t>(kind), id}, out);
    }
    void ReorderToVisual(WString& text) override {
        if (!text.empty()) gfx::ReorderBidiText(text.data, text.length());
    }

    // ---- Shuffle and navigation.

    // ---- Entry texts and sort.
    // The article option, "FNameAsMeta" and the library flag words keep the
    // defaults until the player's options are read from the settings.
    bool GetGroupSortOrder(uint32_t kind, uint64_t list_id, uint32_t& mode,
                           uint32_t& flags) override {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return IListsHost::GetGroupSortOrder(kind, list_id, mode, flags);
        SGroupSort setup;
        if (!db->GetGroupSortOrder(kind, list_id, &setup)) return false;
        mode = setup.sortMode;
        flags = setup.flags;
        return true;
    }
    bool FindAlbumYear(uint64_t album_id, const unsigned short*& year) override {
        CDb* db = CachesOnThisThread();
        const CDb::SAlbumProto* album = db != nullptr ? db->FindAlbum(album_id) : nullptr;
        if (album == nullptr) return false;
        year = album->date.c_str();
        return true;
    }
    bool FindComposerName(uint64_t composer_id, const unsigned short*& name) override {
        CDb* db = CachesOnThisThread();
        const CDb::SArtistProto* composer = db != nullptr ? db->FindComposer(composer_id) : nullptr;
        if (composer == nullptr) return false;
        name = composer->name.c_str();
        return true;
    }
    bool FindTrackTempo(uint64_t track_id, int32_t& bpm) override {
        CDb* db = GetPlayerDatabase();
        const auto record = db != nullptr ? db->FindTrackBpm(track_id) : std::nullopt;
        if (!record) return false;
        bpm = record->bpm;
        return true;
    }
    int32_t GetTrackRating(uint64_t track_id) override {
        CDb* db = GetPlayerDatabase();
        return db != nullptr ? db->GetRating(track_id) : 0;
    }

    // ---- Loading by list kind.

    // ---- The folder scan and the source jobs.

    // ---- Removing songs and entries.

private:
    // The library's caches belong to the main thread (or a holder of the
    // global lock); elsewhere their records count as missing.
    static CDb* CachesOnThisThread() {
        CDb* db = GetPlayerDatabase();
        return db != nullptr && db::Host().IsMainThread() ? db : nullptr;
    }

    [[maybe_unused]] CPlayer& player_;
};

}  // namespace

std::unique_ptr<IListsHost> MakePlayerListsHost(CPlayer& player) {
    return std::make_unique<CPlayerListsHost>(player);
}

}  // namespace ovix::mp
