// The packets of a Musepack stream of version 8, as the format reads them
// besides libmpcdec, and the check of the packets before its audio.
//
// Such a stream is "MPCK" and a row of packets: a two-letter key, the
// packet's size (key and size field included) as a number of 7-bit groups,
// most significant first, with the top bit set on every group but the last,
// then the payload. The stream header ("SH"), ReplayGain ("RG"), encoder
// information ("EI") and the seek-table offset ("SO") come before the first
// audio packet ("AP"); a stream ends with a stream-end packet ("SE").
//
// Threads: the caller's; the file is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oxalib/file.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::plugin {

// Bytes of the file from `at`, at most `count`; fewer at its end.
std::vector<uint8_t> MpcBytesAt(ovix::IFile* file, int64_t at, uint32_t count);

// A size field at bit `bit` of `bytes` (advanced past it); false when it
// runs past the end or past nine groups.
bool MpcSizeField(const std::vector<uint8_t>& bytes, uint64_t* bit, uint64_t* value);

struct SMpcPacket {
    int64_t at = -1;      // the key's offset in the file
    char key[2] = {};     // "SO", "ST", ...
    uint64_t size = 0;    // key and size field included
    uint32_t header = 0;  // bytes of key and size field
};

// The packet at `at`; false when its header is cut or not a packet's, or the
// packet is smaller than its header or runs past `fileSize`.
bool MpcPacketAt(ovix::IFile* file, int64_t at, int64_t fileSize, SMpcPacket* packet);

// Where the stream starts: after an ID3v2 tag, when one opens the file.
int64_t MpcStreamStart(ovix::IFile* file);

// Why the packets before the audio of a version 8 stream cannot be a whole
// file's, as the text of the refusal; empty when they may be, or the file
// holds no such stream or cannot seek. libmpcdec refuses them (and FFmpeg,
// which the engine tries next, reads no audio after them) or reads them as a
// stream of no samples. Refused: a packet smaller than its own key and size
// field, a size that leads where no packet starts, a stream header whose
// leading silence is longer than its samples, and a packet that runs past
// the end of a file that ends with its stream-end packet (a file that ends
// earlier was cut short, and is left as it is). The file position is
// restored.
std::string MpcHeaderDamage(ovix::IFile* file);

}  // namespace ovix::OVIX_SFX_NS::plugin
