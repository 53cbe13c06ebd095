#include "player/player_lists_host.h"

#include "db/db.h"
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

    // ---- Loading by list kind.

    // ---- The folder scan and the source jobs.

    // ---- Removing songs and entries.

private:
    [[maybe_unused]] CPlayer& player_;
};

}  // namespace

std::unique_ptr<IListsHost> MakePlayerListsHost(CPlayer& player) {
    return std::make_unique<CPlayerListsHost>(player);
}

}  // namespace ovix::mp
