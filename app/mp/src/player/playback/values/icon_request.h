// The album-art icon's texture request the player waits for. The playback
// part holds one (playback_part_data.h); the icon callbacks ask it whether
// an answer is the awaited one and have it forgotten.
//
// Threads: the main thread under the global player lock.
#pragma once

namespace ovix::gfx {
class ITexture;
}

namespace ovix::mp::playback {

class CIconRequest {
public:
    // The request the player waits for (its one reference is the caller's to
    // keep or let go), or none: an answer to any other request, or a null
    // one, is not this one's.
    void Await(ovix::gfx::ITexture* request) { request_ = request; }
    bool Awaits(const ovix::gfx::ITexture* request) const {
        return request != nullptr && request == request_;
    }
    void Forget() { request_ = nullptr; }

private:
    ovix::gfx::ITexture* request_ = nullptr;
};

}  // namespace ovix::mp::playback
