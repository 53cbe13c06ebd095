// One network output's calls to its UPnP renderer that wait for the
// renderer's answers, made in the output's order on a thread of their own
// ("mp:upnp_rend"): PrepareForConnection, then the volume synchronisation
// (its GetVolume and the subscription to the renderer's volume events),
// then at each start SetAVTransportURI, its answer awaited, and Play; at a
// stop Stop; at the end ConnectionComplete. The engine opens and starts its
// output driver on the player's main thread, and libupnp waits up to half
// a minute for an action's answer: a renderer that answers late holds this
// thread, never the player's.
//
// Threads: the driver calls the session from the engine's threads, one
// call at a time (its own mutex); the steps run on the session's thread,
// which ends by itself once the session is closed and what it must still
// say is said. Close never waits. EndRendererSessions waits for every
// session's thread (the control point's stop, before its client ends).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "services/worker_thread.h"
#include "upnp/renderer.h"

namespace ovix::mp::upnp {

class CRendererSession final : public util::thread::CThread {
public:
    // A session to the renderer of `key` for a stream of `protocol_info`,
    // its connection prepared and its volume synchronised from now on; null
    // when no thread can be had.
    static std::shared_ptr<CRendererSession> Open(uint64_t key, const std::string& protocol_info);

    ~CRendererSession() override;

    // SetAVTransportURI of the stream (awaited), then Play at speed 1, after
    // what was asked before.
    void Play(const std::string& url, const SStreamInfo& info);
    // SetAVTransportURI again with the new tags, not awaited.
    void SendTags(const std::string& url, const SStreamInfo& info);
    // Stop of the transport, not awaited; said also after a Close when the
    // transport was given the stream.
    void StopTransport();
    // The renderer's volume 0..1: sent at once once the volumes are in step,
    // else kept (the latest only) and sent when they are.
    void SetVolume(float volume);
    // The renderer's volume as last heard or set, without asking it; false
    // before the volumes are in step.
    bool KnownVolume(float& out);
    // Ends the session: what was asked and has not begun is dropped, the
    // renderer stops being the output's (its volume events no longer move
    // the player's), and what it was given is taken back on the session's
    // thread (a Stop asked before, ConnectionComplete once its connection
    // is known) unless `say_goodbye` is false (the network went).
    void Close(bool say_goodbye = true);

    bool RunOnce() override;
    void OnStop() override;
    void WaitForWork() override;
    void WakeForWork() override;

private:
    enum class EStep { kPrepare, kStart, kTags, kStop, kComplete };
    struct SStep {
        EStep kind = EStep::kPrepare;
        std::string url;
        SStreamInfo info;
    };

    CRendererSession(uint64_t key, std::string protocol_info);
    void Post(SStep step);
    // Takes the next step; false when none is left.
    bool TakeStep(SStep& out);
    void Run(const SStep& step);
    void Prepare();
    // A line of the log: the renderer (its UDN), then `what`.
    void Log(const std::string& what);

    const uint64_t key_;
    const std::string protocol_;
    util::thread::CWorkSignal work_;
    // Guards everything below; never held across a call that waits.
    std::mutex mutex_;
    std::deque<SStep> steps_;
    bool closed_ = false;
    bool goodbye_ = true;        // the teardown goes to the renderer
    bool started_ = false;       // a SetAVTransportURI was begun
    bool in_step_ = false;       // volumes in step: a volume goes at once
    float pending_volume_ = -1;  // a volume kept until then, -1 none
    int32_t connection_ = -1;    // the renderer's ids from PrepareForConnection
    int32_t transport_ = 0;
    int32_t rendering_ = 0;
    bool ended_ = false;  // the thread ran its last step

    friend void EndRendererSessions();
    friend void ReapRendererSessions();
};

// Closes every session and waits until their threads have said what they
// must and ended (any thread that may wait for peers).
void EndRendererSessions();

}  // namespace ovix::mp::upnp
