// Musepack version 8 packets and the check of those before the audio.
#include "formats/musepack/musepack_packets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/base/file_adapter.h"
#include "formats/base/stream_end.h"

namespace ovix::OVIX_SFX_NS::plugin {
namespace {

// Packets walked before the first audio packet (a few; the bound keeps a
// damaged row short).
constexpr int kMaxHeaderPackets = 64;
// The stream header's payload: a checksum and a version byte before its sizes.
constexpr uint64_t kStreamHeaderSizesBit = 5 * 8;

bool IsKeyLetter(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// Whether the file ends with the stream-end packet (before any tags): it was
// not cut short.
bool EndsWithStreamEnd(ovix::IFile* file) {
    // A stream-end packet has no payload, so it is three bytes long: the letters S and E, then a
    // size byte of 3 that counts all three.
    const int64_t end = StreamDataEnd(file);
    if (end < 3) return false;
    const std::vector<uint8_t> tail = MpcBytesAt(file, end - 3, 3);
    return tail.size() == 3 && tail[0] == 'S' && tail[1] == 'E' && tail[2] == 3;
}

// Hops from packet to packet by their sizes and returns the refusal text, or an empty string when
// there is nothing to refuse. Where a file merely ends early the result is empty too. Each read
// moves the file position, so MpcHeaderDamage runs this through LookKeepingPosition.
std::string Damage(ovix::IFile* file) {
    const int64_t size = file_adapter::Size(file);
    const int64_t start = MpcStreamStart(file);
    const std::vector<uint8_t> magic = MpcBytesAt(file, start, 4);
    if (size <= 0 || magic.size() != 4 || std::memcmp(magic.data(), "MPCK", 4) != 0) return {};
    char text[192];
    SMpcPacket before;  // the packet walked last
    int64_t at = start + 4;
    for (int count = 0; count < kMaxHeaderPackets; ++count) {
        // Eleven bytes hold the longest header: two key letters and nine size groups.
        const std::vector<uint8_t> head = MpcBytesAt(file, at, 11);
        if (head.size() < 2) return {};  // cut at a packet's start
        // A wrong size shows only at the place it leads to, so the text blames the packet before
        // this one. If that packet at byte 4 gives 20 bytes, byte 24 must hold two capital
        // letters.
        if (!IsKeyLetter(head[0]) || !IsKeyLetter(head[1])) {
            // No packet has been passed yet, so there is no size to blame.
            if (before.at < 0) return {};  // not a stream of packets
            std::snprintf(text, sizeof(text),
                          "the %.2s packet at byte %lld gives a size of %llu bytes, after "
                          "which no packet starts",
                          before.key, static_cast<long long>(before.at),
                          static_cast<unsigned long long>(before.size));
            return text;
        }
        SMpcPacket packet;
        uint64_t bit = 16;
        if (!MpcSizeField(head, &bit, &packet.size)) {
            // With all eleven bytes present, the size field can fail only because its ninth group
            // still has the top bit set.
            if (head.size() < 11) return {};  // cut inside the size field
            std::snprintf(text, sizeof(text),
                          "the %.2s packet at byte %lld has a size field of more than nine "
                          "groups",
                          reinterpret_cast<const char*>(head.data()), static_cast<long long>(at));
            return text;
        }
        packet.at = at;
        packet.key[0] = static_cast<char>(head[0]);
        packet.key[1] = static_cast<char>(head[1]);
        packet.header = static_cast<uint32_t>(bit / 8);
        // Later steps rely on this check: the payload length below is size minus header in
        // unsigned arithmetic, and a size of 0 would keep the walk on the same packet.
        if (packet.size < packet.header) {
            std::snprintf(text, sizeof(text),
                          "the %.2s packet at byte %lld gives a size of %llu bytes, less than "
                          "its own key and size field",
                          packet.key, static_cast<long long>(at),
                          static_cast<unsigned long long>(packet.size));
            return text;
        }
        if (std::memcmp(packet.key, "SH", 2) == 0) {
            // Thirty-two bytes are enough, since five bytes and two size fields of at most nine
            // bytes make 23. Taking the minimum in 64 bits keeps a huge size from being cut by the
            // cast.
            const std::vector<uint8_t> payload = MpcBytesAt(
                file, at + packet.header,
                static_cast<uint32_t>(std::min<uint64_t>(packet.size - packet.header, 32)));
            uint64_t field = kStreamHeaderSizesBit, samples = 0, silence = 0;
            if (MpcSizeField(payload, &field, &samples) &&
                MpcSizeField(payload, &field, &silence) && silence > samples) {
                std::snprintf(text, sizeof(text),
                              "the stream header gives %llu samples of leading silence, more "
                              "than its %llu samples",
                              static_cast<unsigned long long>(silence),
                              static_cast<unsigned long long>(samples));
                return text;
            }
        }
        // Tested before the size is held against the file's end, so an audio packet that runs past
        // it is not refused here.
        if (std::memcmp(packet.key, "AP", 2) == 0) return {};
        if (packet.size > static_cast<uint64_t>(size - at)) {
            if (!EndsWithStreamEnd(file)) return {};  // cut short
            std::snprintf(text, sizeof(text),
                          "the %.2s packet at byte %lld gives a size of %llu bytes, past the "
                          "end of the file",
                          packet.key, static_cast<long long>(at),
                          static_cast<unsigned long long>(packet.size));
            return text;
        }
        before = packet;
        // The size is now known to fit in the file, so the cast keeps its value and the walk goes
        // no further than the end.
        at += static_cast<int64_t>(packet.size);
    }
    return {};
}

}  // namespace

std::vector<uint8_t> MpcBytesAt(ovix::IFile* file, int64_t at, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    if (at < 0 || !file_adapter::Seek(file, at, SEEK_SET)) return {};
    // Shrinks the buffer to what was read, so callers learn of a short read from size().
    bytes.resize(file_adapter::Read(file, bytes.data(), count));
    return bytes;
}

bool MpcSizeField(const std::vector<uint8_t>& bytes, uint64_t* bit, uint64_t* value) {
    *value = 0;
    // Bytes 0x81 0x02 give 1, then 1 << 7 | 2 = 130. Nine groups carry 63 bits, so the value also
    // fits a signed 64-bit integer.
    for (int group = 0; group < 9; ++group) {
        if (*bit + 8 > uint64_t{bytes.size()} * 8) return false;
        uint32_t byte = 0;
        for (int k = 0; k < 8; ++k, ++*bit)
            byte = byte << 1 | ((bytes[*bit / 8] >> (7 - *bit % 8)) & 1u);
        *value = *value << 7 | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) return true;
    }
    return false;
}

bool MpcPacketAt(ovix::IFile* file, int64_t at, int64_t fileSize, SMpcPacket* packet) {
    const std::vector<uint8_t> head = MpcBytesAt(file, at, 11);
    // The shortest header is two letters and one size byte.
    if (head.size() < 3 || !IsKeyLetter(head[0]) || !IsKeyLetter(head[1])) return false;
    uint64_t bit = 16;
    if (!MpcSizeField(head, &bit, &packet->size)) return false;
    packet->at = at;
    packet->key[0] = static_cast<char>(head[0]);
    packet->key[1] = static_cast<char>(head[1]);
    packet->header = static_cast<uint32_t>(bit / 8);
    // `at` must not lie past `fileSize`: the difference is made unsigned, and a negative one would
    // let any size through. On false, the packet may already be partly filled.
    return packet->size >= packet->header && packet->size <= static_cast<uint64_t>(fileSize - at);
}

int64_t MpcStreamStart(ovix::IFile* file) {
    const std::vector<uint8_t> head = MpcBytesAt(file, 0, 10);
    if (head.size() != 10 || std::memcmp(head.data(), "ID3", 3) != 0) return 0;
    // The tag's size is four 7-bit groups and leaves out the 10-byte header and the optional
    // 10-byte footer that flag 0x10 announces. Size bytes 0 0 2 1 give 257, so the stream starts
    // at 267, or at 277 with a footer.
    return 10 +
           (int64_t{head[6] & 0x7F} << 21 | int64_t{head[7] & 0x7F} << 14 |
            int64_t{head[8] & 0x7F} << 7 | int64_t{head[9] & 0x7F}) +
           ((head[5] & 0x10) != 0 ? 10 : 0);
}

std::string MpcHeaderDamage(ovix::IFile* file) {
    return file_adapter::LookKeepingPosition(file, Damage);
}

}  // namespace ovix::OVIX_SFX_NS::plugin
