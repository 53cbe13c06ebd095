/*
 * Answers the player's network-output calls by putting a short-lived CNetOutputs over the two
 * current fronts, so no front pointer is kept between calls. Start, stop, refresh and idle-drop
 * calls can reach both sides; lookups by key try UPnP and then Chromecast, while lookups by id
 * choose one side from the prefix alone. The session and stream queries near the end skip the
 * router and read a front directly. The hook table is the only state held here, and Start and Stop
 * consult it to tell a shutdown from an ordinary stop.
 */
#include "upnp/net_output.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "upnp/chromecast.h"
#include "upnp/install.h"
#include "upnp/upnp.h"

namespace ovix::mp {

namespace {

SNetOutputPlayerHooks g_hooks;

// With no hook installed this is false, so Stop takes its ordinary path.
bool ShuttingDown() { return g_hooks.shutting_down != nullptr && g_hooks.shutting_down(); }

// Either pointer may be null, which is why the router's methods test each side before using it.
CNetOutputs Fronts() { return CNetOutputs(upnp::GetUPnP(), upnp::GetChromecast()); }

}  // namespace

// Replaces the whole table: a member left null in `hooks` also removes the one installed before.
void SetNetOutputPlayerHooks(const SNetOutputPlayerHooks& hooks) { g_hooks = hooks; }

bool IsCastDeviceId(const char* id) {
    // Six is the prefix length without its terminator, so "ccact:12" matches, while "ccact" fails
    // at its sixth byte. Case counts.
    return id != nullptr && std::strncmp(id, CChromecast::kIdPrefix, 6) == 0;
}

bool CNetOutputs::Start() {
    if (ShuttingDown()) return false;
    // Both sides always start: a receiver is usable without any renderer.
    const bool upnp = upnp_ != nullptr && upnp_->Start();
    // Evaluated in its own statement: inside the || below, a started UPnP side would short-circuit
    // it away.
    const bool cast = cast_ != nullptr && cast_->Start();
    return upnp || cast;
}

void CNetOutputs::Stop(bool detached) {
    // Read before the stops below, since afterwards it could no longer tell whether a control
    // point had been running.
    const bool ran = upnp_ != nullptr && upnp_->IsRunning();
    if (cast_ != nullptr) cast_->Stop();
    if (upnp_ != nullptr) {
        // The end of the UPnP client waits for its peers: off the caller's
        // thread unless the player shuts down, which waits for it anyway.
        if (detached && !ShuttingDown())
            upnp_->StopDetached();
        else
            upnp_->Stop(true);
    }
    if (ShuttingDown()) {
        // Lets the libraries' last callbacks end before the fronts go; with
        // no control point running there are none.
        if (ran) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    } else if (g_hooks.cancel_address_checks != nullptr) {
        g_hooks.cancel_address_checks();
    }
}

// Appends to `rows` without clearing it; the result counts the rows added by this call, not the
// vector's size.
int32_t CNetOutputs::FillDeviceList(std::vector<SNetDeviceRow>& rows, int32_t kind) {
    int32_t count = 0;
    if (upnp_ != nullptr) {
        // Only bit 0 of `kind` matters: 2 lists the same as 0, and 3 the same as 1.
        for (upnp::SDeviceRow& r : upnp_->GetDeviceRows((kind & 1) != 0 ? 1 : 0)) {
            rows.push_back({r.key, kNetDeviceUpnp, std::move(r.title), std::move(r.description),
                            std::move(r.icon_url), r.selected});
            ++count;
        }
    }
    if ((kind & 1) != 0 || cast_ == nullptr) return count;
    for (SCastListEntry& e : cast_->GetDeviceList()) {
        rows.push_back({e.key, kNetDeviceCast, std::move(e.name), std::move(e.description),
                        std::move(e.image), e.selected});
        ++count;
    }
    return count;
}

void CNetOutputs::DropIdleDevices() {
    if (upnp_ != nullptr) upnp_->DropIdleDevices();
    if (cast_ != nullptr) cast_->DropIdleDevices();
}

bool CNetOutputs::GetDeviceId(uint64_t key, std::string& out) {
    if (upnp_ != nullptr && upnp_->GetDeviceId(key, out)) return true;
    return cast_ != nullptr && cast_->GetDeviceId(key, &out);
}

// The kind comes from the id's text, not from which side answered; a key neither side knows gives
// kNetDeviceUnknown.
int32_t CNetOutputs::GetDeviceKind(uint64_t key) {
    std::string id;
    if (!GetDeviceId(key, id)) return kNetDeviceUnknown;
    return IsCastDeviceId(id.c_str()) ? kNetDeviceCast : kNetDeviceUpnp;
}

bool CNetOutputs::GetDeviceName(uint64_t key, std::string& out) {
    if (upnp_ != nullptr && upnp_->GetDeviceName(key, out)) return true;
    return cast_ != nullptr && cast_->GetDeviceName(key, &out);
}

uint64_t CNetOutputs::FindDeviceKey(const char* id) {
    // A prefixed id never falls back to UPnP, and a null id counts as unprefixed. 0 means no
    // device.
    if (IsCastDeviceId(id)) return cast_ != nullptr ? cast_->FindDeviceKey(id) : 0;
    return upnp_ != nullptr ? upnp_->FindDeviceKey(id) : 0;
}

uint64_t CNetOutputs::ParseDeviceKey(const char* id) {
    // Both parsers are static, so this works without either front.
    if (IsCastDeviceId(id)) return CChromecast::ParseDeviceKey(id);
    return CUPnP::ParseDeviceKey(id);
}

uint64_t CNetOutputs::GetCurrentKey() {
    // A Chromecast session stands for itself: the UPnP key is not current
    // while one exists.
    if (cast_ != nullptr && cast_->GetSessionKey() != 0) return 0;
    return upnp_ != nullptr ? upnp_->GetSessionKey() : 0;
}

void CNetOutputs::Refresh(uint32_t kinds, int32_t seconds) {
    if (upnp_ != nullptr) upnp_->Search(true, kinds, seconds);
    // A search for servers alone leaves the receivers out.
    if ((kinds & CUPnP::kSearchRenderers) != 0 && cast_ != nullptr) cast_->Refresh(seconds);
}

bool CNetOutputs::GetDeviceProperties(uint64_t key, std::string& title,
                                      std::vector<SNetPropertyRow>& rows) {
    std::string id;
    if (!GetDeviceId(key, id)) return false;
    if (IsCastDeviceId(id.c_str())) {
        // Collected apart, so `rows` stays as it was when the receiver's query fails.
        std::vector<SCastPropertyRow> cast_rows;
        if (cast_ == nullptr || !cast_->GetDeviceProperties(key, &title, &cast_rows)) return false;
        for (SCastPropertyRow& r : cast_rows) {
            rows.push_back({std::move(r.name), std::move(r.value), false});
        }
        return true;
    }
    return upnp_ != nullptr && upnp_->GetDeviceProperties(key, title, rows);
}

bool NetOutputStart() { return Fronts().Start(); }
void NetOutputStop(bool flag) { Fronts().Stop(flag); }
int32_t NetOutputFillDeviceList(std::vector<SNetDeviceRow>& rows, int32_t kind) {
    return Fronts().FillDeviceList(rows, kind);
}
void NetOutputDropIdleDevices() { Fronts().DropIdleDevices(); }
bool NetOutputGetDeviceId(uint64_t key, std::string& out) { return Fronts().GetDeviceId(key, out); }
int32_t NetOutputGetDeviceKind(uint64_t key) { return Fronts().GetDeviceKind(key); }
// Judges the text alone: unlike NetOutputGetDeviceKind, it answers kNetDeviceUpnp for an unknown
// or null id.
int32_t NetOutputGetIdKind(const char* id) {
    return IsCastDeviceId(id) ? kNetDeviceCast : kNetDeviceUpnp;
}
bool NetOutputGetDeviceName(uint64_t key, std::string& out) {
    return Fronts().GetDeviceName(key, out);
}
uint64_t NetOutputFindDeviceKey(const char* id) { return Fronts().FindDeviceKey(id); }
uint64_t NetOutputParseDeviceKey(const char* id) { return Fronts().ParseDeviceKey(id); }
uint64_t NetOutputGetCurrentKey() { return Fronts().GetCurrentKey(); }
void NetOutputRefresh(uint32_t kinds, int32_t seconds) { Fronts().Refresh(kinds, seconds); }
bool NetOutputStopping() { return CUPnP::IsStopping(); }
bool NetOutputHasAutoConnect() {
    CUPnP* upnp = upnp::GetUPnP();
    return upnp != nullptr && upnp->HasAutoConnect();
}
bool NetOutputGetDeviceProperties(uint64_t key, std::string& title,
                                  std::vector<SNetPropertyRow>& rows) {
    return Fronts().GetDeviceProperties(key, title, rows);
}
bool NetOutputHasRendererSession() {
    if (CChromecast* cast = upnp::GetChromecast(); cast != nullptr && cast->GetSessionKey() != 0)
        return true;
    CUPnP* upnp = upnp::GetUPnP();
    return upnp != nullptr && upnp->HasRendererSession();
}
bool NetOutputHasCastSession() {
    CChromecast* cast = upnp::GetChromecast();
    return cast != nullptr && cast->GetSessionKey() != 0;
}
int NetOutputStreamReaders() {
    CUPnP* upnp = upnp::GetUPnP();
    return upnp != nullptr ? upnp->OpenStreamCount() : 0;
}
bool NetOutputStreamStalled() {
    CUPnP* upnp = upnp::GetUPnP();
    // The limit itself counts: 14999 ms idle is not stalled, 15000 is.
    return upnp != nullptr && upnp->StreamReadIdleMs() >= kStreamStallMs;
}
bool NetOutputCheckControlPoint(bool& exists) {
    CUPnP* upnp = upnp::GetUPnP();
    // Written on every path. False from the function with `exists` true means a control point runs
    // but its address check failed.
    exists = upnp != nullptr && upnp->IsRunning();
    return exists && upnp->CheckAddress();
}

}  // namespace ovix::mp
