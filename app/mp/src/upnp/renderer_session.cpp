#include "upnp/renderer_session.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "upnp/install.h"
#include "upnp/upnp.h"

namespace ovix::mp::upnp {

namespace {

// A session with nothing to do looks again this often (a post wakes it at
// once).
constexpr uint64_t kIdleWaitMs = 1000;

std::mutex g_sessions_mutex;  // guards g_sessions
// Every session whose thread has not been joined yet.
std::vector<std::shared_ptr<CRendererSession>> g_sessions;

}  // namespace

// Joins the threads that have ended by themselves (a join that returns at
// once) and lets their sessions go.
void ReapRendererSessions() {
    std::vector<std::shared_ptr<CRendererSession>> ended;
    {
        std::lock_guard<std::mutex> hold(g_sessions_mutex);
        for (auto it = g_sessions.begin(); it != g_sessions.end();) {
            bool done = false;
            {
                std::lock_guard<std::mutex> state((*it)->mutex_);
                done = (*it)->ended_;
            }
            if (done) {
                ended.push_back(std::move(*it));
                it = g_sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::shared_ptr<CRendererSession>& session : ended) session->CThread::Stop();
}

void EndRendererSessions() {
    std::vector<std::shared_ptr<CRendererSession>> sessions;
    {
        std::lock_guard<std::mutex> hold(g_sessions_mutex);
        sessions.swap(g_sessions);
    }
    for (const std::shared_ptr<CRendererSession>& session : sessions) {
        session->Close();
        // A step under way ends first; the rest of what it must say is
        // said on its way out.
        session->CThread::Stop();
    }
}

CRendererSession::CRendererSession(uint64_t key, std::string protocol_info)
    : CThread(0, "mp:upnp_rend"), key_(key), protocol_(std::move(protocol_info)) {}

CRendererSession::~CRendererSession() { CThread::Stop(); }

std::shared_ptr<CRendererSession> CRendererSession::Open(uint64_t key,
                                                         const std::string& protocol_info) {
    ReapRendererSessions();
    std::shared_ptr<CRendererSession> session(new CRendererSession(key, protocol_info));
    session->Post({EStep::kPrepare, {}, {}});
    {
        std::lock_guard<std::mutex> hold(g_sessions_mutex);
        g_sessions.push_back(session);
    }
    session->CThread::Start();
    return session;
}

void CRendererSession::Post(SStep step) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (closed_) return;
        steps_.push_back(std::move(step));
    }
    work_.Post();
}

void CRendererSession::Play(const std::string& url, const SStreamInfo& info) {
    Post({EStep::kStart, url, info});
}

void CRendererSession::SendTags(const std::string& url, const SStreamInfo& info) {
    Post({EStep::kTags, url, info});
}

void CRendererSession::StopTransport() { Post({EStep::kStop, {}, {}}); }

void CRendererSession::SetVolume(float volume) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (closed_) return;
    if (!in_step_) {
        pending_volume_ = volume;
        return;
    }
    // Sent without waiting, under the lock: a kept volume sent meanwhile
    // by the session's thread never goes out after this newer one.
    if (CUPnP* cp = GetUPnP()) cp->SetVolume(key_, static_cast<uint32_t>(rendering_), volume);
}

bool CRendererSession::KnownVolume(float& out) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (closed_ || !in_step_) return false;
    CUPnP* cp = GetUPnP();
    return cp != nullptr && cp->GetKnownVolume(key_, out);
}

void CRendererSession::Close(bool say_goodbye) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (closed_) return;
        closed_ = true;
        goodbye_ = say_goodbye;
        // Under the lock, so that a preparation ending now does not make
        // the renderer the output's again.
        CUPnP* cp = GetUPnP();
        if (cp != nullptr && cp->ActiveRenderer() == key_) cp->SetActiveRenderer(0, 0);
        if (say_goodbye) steps_.push_back({EStep::kComplete, {}, {}});
    }
    work_.Post();
}

bool CRendererSession::TakeStep(SStep& out) {
    std::lock_guard<std::mutex> hold(mutex_);
    while (!steps_.empty()) {
        SStep step = std::move(steps_.front());
        steps_.pop_front();
        // Once closed only the teardown is left: a Stop of a transport that
        // was given the stream, and the connection's end.
        if (closed_ && !(goodbye_ && ((step.kind == EStep::kStop && started_) ||
                                      step.kind == EStep::kComplete)))
            continue;
        if (step.kind == EStep::kStart) started_ = true;
        out = std::move(step);
        return true;
    }
    return false;
}

bool CRendererSession::RunOnce() {
    SStep step;
    if (TakeStep(step)) {
        Run(step);
        return true;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (!closed_) return true;
    ended_ = true;
    return false;
}

void CRendererSession::OnStop() {
    // A stop asked from outside (the control point's end) ends the loop
    // early: the teardown left is run here.
    SStep step;
    while (TakeStep(step)) Run(step);
    std::lock_guard<std::mutex> hold(mutex_);
    ended_ = true;
}

void CRendererSession::WaitForWork() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!steps_.empty() || closed_) return;
    }
    work_.Wait(kIdleWaitMs);
}

void CRendererSession::WakeForWork() { work_.Post(); }

void CRendererSession::Log(const std::string& what) {
    oxalcp::CLog* log = util::GetLogger();
    CUPnP* cp = GetUPnP();
    if (log == nullptr || cp == nullptr) return;
    std::string udn;
    if (!cp->GetDeviceId(key_, udn)) udn = std::to_string(key_);
    log->information("UPNP", "renderer %s: %s", udn.c_str(), what.c_str());
}

void CRendererSession::Prepare() {
    CUPnP* cp = GetUPnP();
    if (cp == nullptr) return;
    Log("preparing the connection");
    int32_t connection = -1;
    int32_t transport = 0;
    int32_t rendering = -1;
    const bool prepared = cp->PrepareForConnection(key_, protocol_, "", -1, "Input", connection,
                                                   transport, rendering);
    uint32_t instance = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (prepared) {
            connection_ = connection > 0 ? connection : -1;
            transport_ = std::max(transport, 0);
            rendering_ = std::max(rendering, 0);
        }
        if (closed_) return;
        instance = static_cast<uint32_t>(rendering_);
        cp->SetActiveRenderer(key_, instance);
    }
    cp->SyncVolume();
    std::lock_guard<std::mutex> hold(mutex_);
    if (closed_) return;
    in_step_ = true;
    if (pending_volume_ >= 0) cp->SetVolume(key_, instance, pending_volume_);
    pending_volume_ = -1;
}

void CRendererSession::Run(const SStep& step) {
    CUPnP* cp = GetUPnP();
    if (cp == nullptr) return;
    // The ids are this thread's to write: read here without the lock.
    const auto transport = static_cast<uint32_t>(transport_);
    switch (step.kind) {
        case EStep::kPrepare:
            Prepare();
            break;
        case EStep::kStart: {
            const bool given = cp->SetAVTransportURI(key_, transport, step.url, step.info, true);
            Log(given ? "given the stream" : "not given the stream");
            {
                std::lock_guard<std::mutex> hold(mutex_);
                if (closed_) break;
            }
            cp->Play(key_, transport, 1, false);
            break;
        }
        case EStep::kTags:
            cp->SetAVTransportURI(key_, transport, step.url, step.info, false);
            break;
        case EStep::kStop:
            cp->StopTransport(key_, transport, false);
            break;
        case EStep::kComplete:
            if (connection_ == -1) break;
            cp->ConnectionComplete(key_, connection_);
            Log("connection " + std::to_string(connection_) + " ended");
            break;
    }
}

}  // namespace ovix::mp::upnp
