// The stream a renderer fetches from the control point's web server: one
// file per control point whose Read pulls the engine's mix through an
// encoder at the pace of real time.
//
// The output binds the file to its encoder (the source of chunks); the first
// Read after binding starts the encoder, which writes its bytes into this
// same file while a Read runs. Each Read renders as many chunks as the time
// since the last one allows (a burst of one buffer time first), so the
// renderer's buffer fills quickly without the stream running ahead of the
// player. Bytes that do not fit a Read wait for the next one.
//
// One HTTP response reads the stream at a time. A renderer may open it again
// (GStreamer's players fetch a new stream twice when the URI before it was
// played: the first response is read for a moment and dropped): the newest
// reader is the stream's one, an older reader reads its end, and while the
// bytes handed out since binding are still kept (kReplayLimit) the newcomer
// gets them again from the start, as it would get a file's, so no header or
// first second of sound is lost to the dropped response.
//
// Threads: Read runs on the web server's thread and holds the file's mutex
// throughout, sleeping inside it while it waits; the encoder's Write and Seek
// come on that thread during Read. Bind and Unbind come from the output's
// thread; an unbind is seen by a running Read at its next check. A newer
// reader takes the stream over under the mutex, once the running Read ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "oxalib/file.h"
#include "oxalib/reference_counted.h"
#include "sfx/audio_format.h"

namespace ovix::mp::upnp {

// The output's side of the stream file.
class IStreamEncoder {
public:
    virtual ~IStreamEncoder() = default;
    // Starts the encoder on the file; 0 on success, else the engine's code.
    virtual int32_t StartEncoder() = 0;
    // Encodes one chunk of the mix (its bytes arrive through Write); false
    // when that failed.
    virtual bool RenderChunk() = 0;
};

class CUpnpFile final : public ovix::IFile, public oxa::pointers::reference_counted {
public:
    struct SBinding {
        IStreamEncoder* encoder = nullptr;
        sfx::SAudioFormat format = sfx::kUnsetAudioFormat;  // rate and block alignment pace it
        uint32_t buffer_ms = 0;
        uint32_t chunk = 0;            // frames per render step
        uint32_t swap_bits = 0;        // 16 or 24 for raw PCM (sent big-endian), else 0
        uint32_t first_threshold = 0;  // bytes the first Read hands out at least
    };

    // One HTTP response's place in the stream.
    struct SReader {
        uint64_t generation = 0;  // the reader it is; an older one reads nothing
        int64_t cursor = 0;       // bytes of the stream it has been given
        uint32_t reads = 0;       // reads it has made
    };
    // The bytes handed out since binding that a new reader is given again
    // from the start; a reader that comes later goes on where the stream is.
    static constexpr uint32_t kReplayLimit = 4u << 20;

    CUpnpFile() = default;
    ~CUpnpFile() override = default;

    // Binds the file to a stream: position 0, nothing carried, not started.
    void Bind(const SBinding& binding);
    // Unbinds: the next check of a running Read ends it with 0.
    void Unbind();
    bool IsBound() const { return open_.load() != 0; }
    // A new reader. It takes the stream over from the one reading it at its
    // second read, once its client has taken a first response (the kept
    // bytes from the start): a request its client dropped before the server
    // came to it (a renderer's first request, given up for a second one
    // that came sooner) ends no reader. The first reader of a binding, or
    // one with nothing kept to be given, takes the stream at once.
    SReader OpenReader();
    // Read for `reader`: 0 for a reader a newer one replaced; the kept
    // bytes the reader has not had yet; then the stream as Read goes on.
    uint32_t ReadFor(SReader& reader, void* buffer, uint32_t length);
    // Bytes handed out since binding.
    int64_t Position() const { return position_.load(); }
    // Steady-clock ms at which the last Read began (0 before the first).
    int64_t ReadTime() const { return read_time_.load(); }

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    uint32_t Open(const void* source, const char* mode, uint32_t flags) override;
    int32_t Close() override;
    uint32_t Read(void* buffer, uint32_t length) override;
    uint32_t Write(const void* buffer, uint32_t length) override;
    uint32_t GetMemory(void** data, int64_t* size) override;
    bool Seek(int64_t offset, int32_t origin) override;
    int64_t Tell() override { return position_.load(); }
    bool Truncate(int64_t) override { return false; }
    int64_t GetSize() override { return -1; }
    const char* GetName() override { return "stream"; }
    uint32_t GetNameLength() override { return 6; }
    void* GetHandle() override { return nullptr; }
    int64_t GetTime() override { return 0; }
    int32_t GetError() override { return 0; }
    void ClearError() override {}
    bool IsOpen() override { return IsBound(); }
    bool IsEof() override { return !IsBound(); }
    bool IsSeekable() override { return false; }
    bool CanWrite() override { return false; }
    bool IsRemote() override { return false; }

private:
    static int64_t NowMs();
    uint32_t ReadLocked(void* buffer, uint32_t length, uint64_t generation);
    void Keep(const uint8_t* bytes, uint32_t length);
    uint64_t BufferFrames() const;
    void UpdateCredit(int64_t now);

    std::mutex mutex_;  // held by Read for its whole run
    std::atomic<int32_t> open_{0};
    SBinding binding_;
    uint32_t prebuffer_ = 0;
    double credit_ = 0.0;
    int64_t last_time_ = 0;
    uint32_t elapsed_ = 0;
    std::atomic<int64_t> read_time_{0};
    std::atomic<int64_t> position_{0};
    bool started_ = false;
    std::vector<uint8_t> carry_;
    // Readers: the number of the one the stream is read for (a bind's own
    // until a reader takes it; readers are numbered above the last bind's),
    // the last number given, whether a reader took the stream since the
    // bind, and the bytes handed out since binding while they fit the
    // replay limit (`kept_all_` false once they did not).
    std::atomic<uint64_t> generation_{0};
    std::atomic<uint64_t> numbers_{0};
    bool taken_ = false;
    int64_t delivered_ = 0;
    std::vector<uint8_t> kept_;
    bool kept_all_ = true;
    // The running Read's buffer: where Write puts bytes, and how many more
    // it takes. Null and 0 outside Read.
    uint8_t* pending_ = nullptr;
    uint32_t remainder_ = 0;
};

}  // namespace ovix::mp::upnp
