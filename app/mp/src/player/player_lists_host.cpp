#include "player/player_lists_host.h"

#include "player/player.h"
#include "player/player_hosts.h"
#include "playlists/lists_host.h"

namespace ovix::mp {

namespace {

class CPlayerListsHost final : public IListsHost {
public:
    explicit CPlayerListsHost(CPlayer& player) : player_(player) {}

    // ---- The model.

    // ---- Shuffle and navigation.

    // ---- Entry texts and sort.

    // ---- Loading by list kind.

    // ---- The folder scan and the source jobs.
    std::uint32_t GetScanToken() override { return player_.scanToken.load(); }
    std::uint32_t ExchangeScanToken(std::uint32_t sourceId) override {
        return player_.scanToken.exchange(sourceId);
    }
    void PostSourceScanState(std::uint32_t sourceId, bool refresh, bool on) override {
        player_.PostSourceScanState(sourceId, refresh, on);
    }
    void ReportScanProgress(std::int32_t sourceId, std::int32_t filesAdded,
                            std::int32_t foldersDone, const char* path) override {
        player_.ReportScanProgress(sourceId, filesAdded, foldersDone, path);
    }
    CDb* GetLibraryDatabase() override { return GetPlayerDatabase(); }
    bool GetSourceScanState(uint32_t sourceId, uint8_t* state) override {
        return player_.GetSourceScanState(sourceId, state);
    }
    void StopSourceScan(uint32_t sourceId) override { player_.StopSourceScan(sourceId); }
    void PostSourceModified(uint32_t sourceId, bool added, bool deleted) override {
        player_.PostSourceModified(sourceId, added, deleted);
    }
    void PostDbUpdated(int32_t sourceId, bool unchanged, bool newSource, bool third) override {
        player_.PostDbUpdated(sourceId, unchanged, newSource, third);
    }
    void PostPlatformMessage(const char* name) override {
        player_.PostPlatformMessage(name, false);
    }
    void PostNetStateCheck(bool forced, bool second, bool third) override {
        player_.PostNetStateCheck(forced, second, third);
    }
    void ShowProgressNotice(int32_t kind, const char* text) override {
        player_.ShowProgressNotice(kind, text, 0.0f);
    }
    void HideProgressNotice(int32_t kind) override { player_.HideProgressNotice(kind); }
    void PostRatingStored(uint64_t trackId, int32_t rating) override {
        player_.PostRatingStored(trackId, rating);
    }
    void NotifyMediaServerContent() override { player_.PostMediaServerUpdate(); }
    void RecountExternalPlaylists() override {
        player_.RecountExternalPlaylists();
        player_.PostLibraryJobDone();
    }

    // ---- Removing songs and entries.

private:
    CPlayer& player_;
};

}  // namespace

std::unique_ptr<IListsHost> MakePlayerListsHost(CPlayer& player) {
    return std::make_unique<CPlayerListsHost>(player);
}

}  // namespace ovix::mp
