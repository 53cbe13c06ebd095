// The internet-radio directory service: the table of the two public radio
// directories (Icecast and Shoutcast) whose station lists the radio category
// of the library browser offers. One instance lives with the global services.
//
// No directory address is built in: each is a setting, empty until the user
// sets it, so nothing is asked of any site until then, and a directory
// without an address is not offered.
//
// Threads: the main thread only. A provider object's Refresh runs on the
// task processor's thread and touches nothing but that object.
#pragma once

#include <cstdint>
#include <string>

#include "oxalib/interfaces.h"
#include "services/global_services.h"

namespace ovix::mp {

class CPlayList;

namespace radio {

struct SRadioProviderInfo;

// One directory's downloaded documents and the lists built from them.
class IRadioProvider : public ovix::IRefCounted {
public:
    // Its entry of the table.
    virtual const SRadioProviderInfo& GetProviderInfo() const = 0;
    // A new list (kind 8) of the documents: sub id 0 the whole directory, -1
    // every station of the open whole list, else one genre of it; null
    // without documents.
    virtual CPlayList* BuildPlayList(int32_t sub_id) = 0;
    // Downloads and parses the documents (the task processor's thread).
    virtual void Refresh() = 0;
    virtual bool HasFailed() const = 0;
    // The logo address of a station entry; false when it has none.
    virtual bool GetLogoUrl(uint64_t entry_id, std::string& out) const = 0;
};

// What a provider is made from: its table entry and the settings read when
// it is made.
struct SRadioProviderSettings {
    std::string tuneInHost;  // Shoutcast: the host of the station links
    std::string apiKey;      // Shoutcast: the API key
};

using ProviderFactory = IRadioProvider* (*)(const SRadioProviderInfo& info,
                                            const SRadioProviderSettings& settings);

// One directory of the table.
struct SRadioProviderInfo {
    uint32_t id = 0;  // low 32 bits of the CRC-64 of the site address
    std::string name;
    std::string organisation;
    std::string siteAddress;  // empty: the directory is not offered
    ProviderFactory factory = nullptr;
    IRadioProvider* provider = nullptr;  // one reference, none until first needed
    bool busy = false;                   // a download is queued or running
    bool enabled = true;
};

}  // namespace radio

class CRadioDirectory final : public util::IGlobalService {
public:
    static constexpr uint32_t kIcecast = 0;
    static constexpr uint32_t kShoutcast = 1;

    CRadioDirectory(const char* icecast_site = "", const char* shoutcast_site = "");
    ~CRadioDirectory() override;

    const radio::SRadioProviderInfo& GetProvider(uint32_t index) const {
        return providers_[index & 1];
    }
    radio::SRadioProviderInfo& Provider(uint32_t index) { return providers_[index & 1]; }
    // Offered: enabled and with a site address.
    bool IsOffered(uint32_t index) const {
        const radio::SRadioProviderInfo& p = providers_[index & 1];
        return p.enabled && !p.siteAddress.empty();
    }

    // A new site address (a setting): the id follows it; a held provider
    // object is dropped (the caller releases its lists first).
    void SetSiteAddress(uint32_t index, const std::string& address);
    radio::SRadioProviderSettings& Settings() { return settings_; }
    const radio::SRadioProviderSettings& Settings() const { return settings_; }

    uint32_t GetFailureCount() const { return failure_count_; }
    uint32_t& FailureCount() { return failure_count_; }
    uint32_t GetPendingProviderId() const { return pending_id_; }
    const std::string& GetPendingPosition() const { return pending_position_; }
    void SetPending(uint32_t id, const std::string& position) {
        pending_id_ = id;
        pending_position_ = position;
    }

    // Drops the provider object of the entry (one reference).
    void DropProvider(uint32_t index);

private:
    radio::SRadioProviderInfo providers_[2];
    radio::SRadioProviderSettings settings_;
    uint32_t failure_count_ = 0;  // shared by both providers
    uint32_t pending_id_ = 0;
    std::string pending_position_;  // browser position to restore
};

}  // namespace ovix::mp
