/*
 * Serves encoded audio as a byte stream paced to real time: a live read makes the encoder render
 * chunks, and Write puts the resulting bytes into that read's buffer. The mutex is held for a
 * whole read, so Write and Seek work inside it without locking, while Unbind only clears a flag
 * that the read loop polls. Bind comes first and resets the stream state. Readers carry rising
 * numbers that decide who gets live data, and the start of the stream is kept up to a limit to be
 * replayed to later ones.
 */
#include "upnp/stream_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "util/steady_ms.h"

namespace ovix::mp::upnp {

int64_t CUpnpFile::NowMs() { return util::SteadyMs(); }

// A read in progress holds the mutex, so this waits until it returns; after an Unbind that read
// ends early.
void CUpnpFile::Bind(const SBinding& binding) {
    std::lock_guard<std::mutex> lock(mutex_);
    binding_ = binding;
    position_ = 0;
    prebuffer_ = 0;
    credit_ = 0.0;
    started_ = false;
    carry_.clear();
    delivered_ = 0;
    kept_.clear();
    kept_all_ = true;
    // A response still open from the last stream reads nothing of this one.
    generation_.store(numbers_.fetch_add(1) + 1);
    taken_ = false;
    open_.store(1);
}

CUpnpFile::SReader CUpnpFile::OpenReader() {
    SReader reader;
    reader.generation = numbers_.fetch_add(1) + 1;
    return reader;
}

// delivered_ counts on even when nothing is kept. Past the limit, or when memory runs out, the
// whole copy is dropped, because a replay must start at the first byte and have no gap.
void CUpnpFile::Keep(const uint8_t* bytes, uint32_t length) {
    delivered_ += length;
    if (!kept_all_ || length == 0) return;
    if (kept_.size() + length > kReplayLimit) {
        kept_all_ = false;
        kept_.clear();
        kept_.shrink_to_fit();
        return;
    }
    try {
        kept_.insert(kept_.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        kept_all_ = false;
        kept_.clear();
        kept_.shrink_to_fit();
    }
}

// Example: 10000 bytes are delivered and kept, and a newcomer reads 4096 at a time. Its first read
// copies bytes 0 to 4095 and leaves the holder alone. Its second takes the stream over, so the
// older reader gets 0 from then on. If nothing more was delivered meanwhile, the third read
// returns the last 1808 kept bytes and the fourth renders live.
uint32_t CUpnpFile::ReadFor(SReader& reader, void* buffer, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_.load() == 0 || buffer == nullptr) return 0;
    if (reader.generation < generation_.load()) return 0;
    const bool replayable = kept_all_ && static_cast<int64_t>(kept_.size()) == delivered_;
    if (reader.generation > generation_.load()) {
        if (taken_ && reader.reads == 0 && replayable && reader.cursor < delivered_) {
            // A newcomer's first response: what was kept, while the reader
            // that holds the stream goes on.
            const uint32_t n =
                static_cast<uint32_t>(std::min<int64_t>(length, delivered_ - reader.cursor));
            std::memcpy(buffer, kept_.data() + reader.cursor, n);
            reader.cursor += n;
            ++reader.reads;
            return n;
        }
        generation_.store(reader.generation);
    }
    taken_ = true;
    ++reader.reads;
    if (reader.cursor < delivered_) {
        if (replayable) {
            const uint32_t n =
                static_cast<uint32_t>(std::min<int64_t>(length, delivered_ - reader.cursor));
            std::memcpy(buffer, kept_.data() + reader.cursor, n);
            reader.cursor += n;
            return n;
        }
        // Too late for the start: the stream goes on where it is.
        reader.cursor = delivered_;
    }
    const uint32_t placed = ReadLocked(buffer, length, reader.generation);
    reader.cursor = delivered_;
    return placed;
}

// Takes no lock, so it can stop a read that is waiting inside its loop.
void CUpnpFile::Unbind() { open_.exchange(0); }

uint32_t CUpnpFile::Open(const void*, const char*, uint32_t) { return IsBound() ? 0 : 8; }

int32_t CUpnpFile::Close() { return 0; }

uint32_t CUpnpFile::GetMemory(void**, int64_t*) { return 7; }

uint64_t CUpnpFile::BufferFrames() const {
    return static_cast<uint64_t>(binding_.buffer_ms) * binding_.format.sampleRate / 1000;
}

// Credit is counted in frames that may be rendered by now: 20 ms at 48000 Hz adds 960. It is a
// double so that fractions, such as 44.1 frames for 1 ms at 44100 Hz, are not lost.
void CUpnpFile::UpdateCredit(int64_t now) {
    const int64_t since = std::max<int64_t>(0, now - last_time_);
    credit_ += static_cast<double>(since) * binding_.format.sampleRate / 1000.0;
    elapsed_ = static_cast<uint32_t>(std::min<int64_t>(since, UINT32_MAX));
    last_time_ = now;
}

uint32_t CUpnpFile::Read(void* buffer, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ReadLocked(buffer, length, generation_.load());
}

uint32_t CUpnpFile::ReadLocked(void* buffer, uint32_t length, uint64_t generation) {
    if (open_.load() == 0 || buffer == nullptr) return 0;
    const int64_t began = NowMs();
    const uint32_t block = binding_.format.blockAlign;
    const uint32_t chunk = binding_.chunk;
    const uint32_t rate = binding_.format.sampleRate;
    if (block == 0 || chunk == 0 || rate == 0) return 0;
    // Rounded down to whole chunks: 10000 bytes with 4-byte blocks and 1024-frame chunks give
    // 8192. A buffer smaller than one chunk gives a request of 0.
    const uint32_t request =
        static_cast<uint32_t>(static_cast<uint64_t>(length / block / chunk) * chunk * block);
    pending_ = static_cast<uint8_t*>(buffer);
    remainder_ = request;
    // Bytes are swapped before Keep stores them, so a replay copies them as they are. Those in
    // carry_ are still unswapped and get their turn in the read that hands them out.
    auto finish = [&]() -> uint32_t {
        const uint32_t placed = request - remainder_;
        if (binding_.swap_bits == 16 || binding_.swap_bits == 24) {
            // Raw PCM goes out big-endian, as the L16 and L24 types define.
            const uint32_t width = binding_.swap_bits / 8;
            uint8_t* bytes = static_cast<uint8_t*>(buffer);
            for (uint32_t i = 0; i + width <= placed; i += width) {
                std::reverse(bytes + i, bytes + i + width);
            }
        }
        read_time_ = began;
        pending_ = nullptr;
        remainder_ = 0;
        Keep(static_cast<const uint8_t*>(buffer), placed);
        return placed;
    };
    auto fail = [&]() -> uint32_t {
        pending_ = nullptr;
        remainder_ = 0;
        return 0;
    };

    // Bytes the encoder wrote beyond the last request go out first, to keep the stream in order.
    // Write did not add them to position_, so they are counted here.
    if (!carry_.empty()) {
        const uint32_t moved = static_cast<uint32_t>(std::min<size_t>(carry_.size(), remainder_));
        std::memcpy(pending_, carry_.data(), moved);
        carry_.erase(carry_.begin(), carry_.begin() + moved);
        pending_ += moved;
        remainder_ -= moved;
        position_ += moved;
        if (remainder_ == 0) return finish();
    }

    const bool was_started = started_;
    uint32_t threshold = 0;
    const uint64_t buffer_frames = BufferFrames();
    if (started_) {
        // A client that paused long gets one buffer time at once, not all
        // the time it missed.
        const double credit_ms = std::floor(credit_ * 1000.0 / rate);
        if (credit_ms > 1.5 * binding_.buffer_ms) credit_ = static_cast<double>(buffer_frames);
    } else {
        // pending_ is already set here because the encoder may write its header while starting. A
        // failed start closes the stream until the next Bind.
        if (binding_.encoder == nullptr || binding_.encoder->StartEncoder() != 0) {
            open_.store(0);
            return fail();
        }
        if (binding_.swap_bits != 0) {
            // The encoder's container header is not part of a raw stream.
            pending_ = static_cast<uint8_t*>(buffer);
            remainder_ = request;
            position_ = 0;
            carry_.clear();
        }
        // The clock starts after the encoder has, so its start-up time earns no credit.
        last_time_ = NowMs();
        read_time_ = last_time_;
        elapsed_ = 0;
        started_ = true;
        threshold = binding_.first_threshold;
        // One buffer time, rounded up to whole chunks, is credited in advance and rendered without
        // waiting: 500 ms at 44100 Hz is 22050 frames, or 22528 with chunks of 1024.
        prebuffer_ = static_cast<uint32_t>((buffer_frames + chunk - 1) / chunk * chunk);
        credit_ += prebuffer_;
    }

    // Taken after any header was written, so a change of remainder_ from here on means that
    // rendering produced output.
    const uint32_t at_start = remainder_;
    uint64_t rendered = 0;
    bool idle_toggle = false;
    while (remainder_ != 0 && carry_.empty()) {
        if (open_.load() == 0) return fail();
        // A newer reader took the stream over: this one's response ends with
        // what it has (the newcomer is given it again).
        if (generation != generation_.load()) return finish();
        UpdateCredit(NowMs());
        const uint64_t whole = credit_ > 0 ? static_cast<uint64_t>(credit_) : 0;
        if (whole < chunk) {
            // Later reads return short once the credit is used up and there is output. The first
            // read waits on instead, until the conditions at the end of the loop hold.
            if (was_started && prebuffer_ == 0 && rendered != 0 && remainder_ != at_start) {
                break;
            }
            // With 100 of 1024 frames credited at 44100 Hz, the missing 924 take 20 ms. The cap of
            // 50 ms keeps the loop looking at open_ often enough to notice an Unbind.
            const uint64_t wait_ms = (chunk - whole) * 1000 / rate;
            if (wait_ms != 0) {
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::min<uint64_t>(wait_ms, 50)));
            } else {
                if (idle_toggle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                idle_toggle = !idle_toggle;
            }
            continue;
        }
        // Taken before the subtraction so that the chunk which uses up the prebuffer can already
        // end the read. In the example of 22528 frames that is the 22nd chunk.
        const uint32_t prebuffer_before = prebuffer_;
        if (binding_.encoder == nullptr || !binding_.encoder->RenderChunk()) return fail();
        credit_ -= chunk;
        prebuffer_ = prebuffer_ > chunk ? prebuffer_ - chunk : 0;
        rendered += chunk;
        const uint32_t placed = request - remainder_;
        if (remainder_ != at_start && placed >= threshold && prebuffer_before <= chunk &&
            rendered >= buffer_frames) {
            break;
        }
    }
    if (open_.load() == 0) return fail();
    return finish();
}

// Must not lock mutex_: the read that set pending_ holds it, and the lock would never be granted.
// Outside a read pending_ is null and nothing is accepted.
uint32_t CUpnpFile::Write(const void* data, uint32_t length) {
    if (open_.load() == 0 || pending_ == nullptr || data == nullptr) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t copied = std::min(length, remainder_);
    std::memcpy(pending_, bytes, copied);
    pending_ += copied;
    remainder_ -= copied;
    position_ += copied;
    // What does not fit waits for the next read: with room for 100 bytes, a write of 300 copies
    // 100 and carries 200. The non-empty carry_ also ends the render loop.
    if (copied < length) {
        try {
            carry_.insert(carry_.end(), bytes + copied, bytes + length);
        } catch (const std::bad_alloc&) {
            carry_.clear();
            carry_.shrink_to_fit();
        }
    }
    return length;
}

// Works only during a read and only while carry_ is empty, since position_ does not count carried
// bytes. An offset from the beginning becomes a relative move: at position 4096, a seek to 4000
// moves by -96.
bool CUpnpFile::Seek(int64_t offset, int32_t origin) {
    if (open_.load() == 0 || pending_ == nullptr || !carry_.empty()) return false;
    int64_t move = 0;
    if (origin == ovix::kSeekCurrent) {
        move = offset;
    } else if (origin == ovix::kSeekBegin) {
        move = offset - position_.load();
    } else {
        return false;
    }
    if (move == 0) return true;
    if (move < 0) {
        if (-move > remainder_ || -move > position_.load()) return false;
    } else if (move > remainder_) {
        return false;
    }
    // The three change together: a move back by 96 also gives 96 bytes of room back to the
    // request.
    pending_ += move;
    remainder_ = static_cast<uint32_t>(static_cast<int64_t>(remainder_) - move);
    position_ += move;
    return true;
}

}  // namespace ovix::mp::upnp
