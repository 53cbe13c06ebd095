// A reply's body as a libcurl write callback collects it: its bytes are
// appended up to a limit, past which the transfer ends (the callback's short
// count makes libcurl answer CURLE_WRITE_ERROR) and the body is marked cut,
// so that a server cannot make the player hold more than it would read.
//
// Threads: the transfer's own (one body a transfer).
#pragma once

#include <cstddef>
#include <string>

namespace ovix::mp::util {

struct SCurlBody {
    explicit SCurlBody(size_t limit_in) : limit(limit_in) {}

    // CURLOPT_WRITEFUNCTION, with the body as CURLOPT_WRITEDATA.
    static size_t Collect(char* data, size_t size, size_t count, void* user) {
        auto* body = static_cast<SCurlBody*>(user);
        const size_t bytes = size * count;
        if (body->text.size() + bytes > body->limit) {
            body->cut = true;
            return 0;  // ends the transfer
        }
        body->text.append(data, bytes);
        return bytes;
    }

    std::string text;
    size_t limit;
    bool cut = false;
};

}  // namespace ovix::mp::util
