// The internet-radio directory service: the table of the two public radio
// directories (Icecast and Shoutcast) whose station lists the radio category
// of the library browser offers. One instance lives with the global services.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "services/global_services.h"

namespace ovix::mp {

namespace radio {

// One directory of the table.
struct SRadioProviderInfo {
    uint32_t id = 0;  // low 32 bits of the CRC-64 of the site address
    std::string name;
    std::string organisation;
    std::string siteAddress;
    bool busy = false;  // a download is queued or running
    bool enabled = true;
};

// The built-in site addresses; settings may replace them.
inline constexpr const char* kIcecastSite = "http://dir.xiph.org";
inline constexpr const char* kShoutcastSite = "http://www.shoutcast.com";

}  // namespace radio

class CRadioDirectory final : public util::IGlobalService {
public:
    static constexpr uint32_t kIcecast = 0;
    static constexpr uint32_t kShoutcast = 1;

    CRadioDirectory(const char* icecast_site = radio::kIcecastSite,
                    const char* shoutcast_site = radio::kShoutcastSite);

    const radio::SRadioProviderInfo& GetProvider(uint32_t index) const {
        return providers_[index & 1];
    }
    uint32_t GetFailureCount() const { return failure_count_; }
    uint32_t GetPendingProviderId() const { return pending_id_; }
    const std::string& GetPendingPosition() const { return pending_position_; }

private:
    radio::SRadioProviderInfo providers_[2];
    uint32_t failure_count_ = 0;  // shared by both providers
    uint32_t pending_id_ = 0;
    std::string pending_position_;  // browser position to restore
};

}  // namespace ovix::mp
