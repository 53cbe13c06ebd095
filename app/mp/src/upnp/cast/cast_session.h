// The sender side of one Cast v2 channel to a Chromecast receiver: a TLS
// connection with a thread of its own ("mp:ccast_cli") that reads the
// receiver's frames, the device authentication, the platform connection and
// application start, the media commands and the volume and play-state
// synchronisation. At most one session exists at a time (the Chromecast
// front owns it); a closed session is not reused.
//
// Threads: Connect, Handshake, Load, MediaCommand, Stop, SetVolume, GetVolume,
// SendConnection and the destructor come from one caller thread at a time
// (the output driver's loader, or the main thread when the front stops);
// Cancel from any thread. RunOnce and the status handling run on the session
// thread, whose sends never wait.
// Every TLS call is made under one mutex; the reader polls the socket first
// and reads only when data is ready, so a writer is never held up by it.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "deps/libcastmessage/cast_message.h"
#include "ovixnet/address.h"
#include "services/worker_thread.h"
#include "upnp/cast/cast_host.h"

// OpenSSL's session and context, kept out of the users' includes.
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace oxa::threads {
class manual_event;
}

namespace ovix::mp::cast {

// Answers are awaited this long.
inline constexpr int32_t kAnswerTimeoutMs = 15000;
// The TCP connect and the whole TLS handshake each get this long.
inline constexpr int32_t kConnectTimeoutMs = 10000;
inline constexpr uint16_t kDefaultCastPort = 8009;
inline constexpr const char* kSenderId = "kestrov-0";
inline constexpr const char* kPlatformReceiverId = "receiver-0";
inline constexpr const char* kMediaAppId = "CC1AD845";

class SDevice final : public util::thread::CThread {
public:
    // The media-status handler: (session, player state, idle reason or null).
    using StatusCallback = void (*)(SDevice* session, int32_t state, const char* idle_reason);

    SDevice();
    ~SDevice() override;

    // TCP (10 s) and TLS (10 s) to `address` (port 0: 8009), then the session
    // thread. False on any failure; nothing is reported to the player.
    bool Connect(const net::Address& address);
    // Authentication, platform connection, application start. True when
    // ready for media.
    bool Handshake();
    // LOAD of the stream; true when the answer says PLAYING or BUFFERING
    // (with no_wait: when the message went out).
    bool Load(const std::string& url, const std::string& content_type, bool autoplay, bool no_wait);
    // "PLAY" or "STOP" for the current media session: the answer's player
    // state, or -1 (always -1 with no_wait).
    int32_t MediaCommand(const char* type, bool no_wait);
    // Stops the media session: 1 stopped (or already idle), 0 not.
    int32_t Stop(bool no_wait);
    bool SetVolume(float level);
    float GetVolume();
    // The receiver's level as its statuses last said or SetVolume last set,
    // without asking it (any thread).
    float LastVolume();
    // "CONNECT" or "CLOSE" on the connection namespace.
    bool SendConnection(const char* type);
    // From any thread: ends every wait of the caller's (the TCP connect,
    // the TLS handshake, an answer) and the reader within one poll slice;
    // the session is marked closed (no output switch) and answers nothing
    // more.
    void Cancel();

    // One frame read and handled (session thread).
    bool RunOnce() override;

    const net::Address& GetAddress() const { return address_; }
    bool HasSocket() const { return fd_ >= 0; }
    bool IsClosed() const { return closed_.load(std::memory_order_acquire); }
    uint32_t GetMediaSessionId();
    int32_t GetPlayerState();
    void ClearPlayPending() { play_pending_.store(false, std::memory_order_release); }
    std::string GetDestinationId();
    std::string GetSessionId();

private:
    struct SPending {
        oxa::threads::manual_event* event = nullptr;
        Json::Value answer;
        bool answered = false;
    };

    enum class EIo { kOk, kFailed, kStopped };

    bool ConnectTcp(int fd, const sockaddr* address, socklen_t length);
    bool HandshakeTls();
    bool WaitSocket(short events, int64_t deadline_ms);
    EIo ReadExact(uint8_t* out, size_t size);
    bool WriteAll(const std::string& frame);
    // Builds and writes one frame; on a JSON namespace `message` is written
    // compactly.
    bool SendFrame(int name_space, const std::string& payload, bool binary);
    bool SendJson(int name_space, const Json::Value& message);
    // A request with "requestId": awaits the answer unless no_wait.
    bool Request(int name_space, Json::Value& message, bool no_wait, Json::Value* answer);
    Json::Value NewRequest(const char* type);
    void Complete(uint32_t id, const Json::Value& message);
    void FailPending();
    void MarkClosed(bool switch_output);
    bool CheckAuthResponse(const SAuthResponse& response);
    void OnMediaStatus(const Json::Value& message);
    void SyncVolume(const Json::Value& message, bool first);
    static void HandleStatus(SDevice* session, int32_t state, const char* idle_reason);

    net::Address address_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string peer_certificate_;  // DER of the receiver's TLS certificate
    int fd_ = -1;
    std::mutex ssl_mutex_;    // guards every call on ssl_ (reads, writes, shutdown)
    std::mutex write_mutex_;  // keeps whole frames apart when two threads write

    // Guards the four fields below, the status callback and the destination
    // and session ids (the reader answers PINGs to the destination).
    std::recursive_mutex state_mutex_;
    uint32_t media_session_id_ = 0;
    int32_t player_state_ = kStateUnknown;
    float last_volume_ = 1.0f;
    int64_t last_volume_time_ = 0;

    StatusCallback status_callback_ = nullptr;
    std::mutex pending_mutex_;  // guards pending_ (map changes only, never held while waiting)
    std::map<uint32_t, SPending*> pending_;

    std::string destination_id_ = kPlatformReceiverId;
    std::string session_id_;
    std::atomic<uint32_t> request_counter_{0};
    std::atomic<bool> first_status_{true};
    std::atomic<bool> closed_{false};
    std::atomic<bool> play_pending_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> auth_pending_{false};
};

// The device-authentication check on its own: the signature over the
// receiver's TLS certificate (DER) under the response's client certificate,
// which must chain through the response's intermediates to a root in
// `roots_pem_file`. Algorithm 1 checks RSASSA-PKCS1-v1_5 over SHA-256 and then
// SHA-1, 2 RSASSA-PSS over SHA-256; any other fails. On failure `why` says why.
bool VerifyDeviceAuth(const SAuthResponse& response, const std::string& peer_certificate_der,
                      const std::string& roots_pem_file, std::string* why);

}  // namespace ovix::mp::cast
