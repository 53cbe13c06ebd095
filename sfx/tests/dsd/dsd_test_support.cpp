/*
 * Splits DoP words into per-channel DSD bytes and wraps such bytes in a DSDIFF file that ffmpeg
 * can turn into doubles. The streams UnpackDop fills have the shape MakeDsdiff takes, and
 * DecodeWithFfmpeg takes the finished file image. The image is built from the inside out, since
 * PutChunk needs a complete body to write its size.
 */
#include "dsd_test_support.h"

#include <cerrno>
#include <fstream>

namespace dsd_test {

SDopStreams UnpackDop(const uint8_t* words, uint32_t frames, uint32_t channels,
                      uint32_t wordBytes) {
    SDopStreams s;
    s.dsd.assign(channels, {});
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t a = 0; a < channels; ++a) {
            const uint8_t* w = words + (static_cast<size_t>(f) * channels + a) * wordBytes;
            const uint8_t* v = wordBytes == 4 ? w + 1 : w;  // 32-bit: low byte is padding
            if (wordBytes == 4 && w[0] != 0) s.markersAgree = false;
            const uint8_t marker = v[2];
            // Channel 0 comes first in a frame, so markers.back() is this frame's marker for the
            // channels after it.
            if (a == 0)
                s.markers.push_back(marker);
            else if (marker != s.markers.back())
                s.markersAgree = false;
            // The 16 bits are stored low byte first: the 32-bit word 00 34 12 05 yields 0x12, then
            // 0x34, with marker 0x05.
            s.dsd[a].push_back(v[1]);  // the older 8 bits
            s.dsd[a].push_back(v[0]);
        }
    }
    return s;
}

namespace {

void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

void PutBE(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& body) {
    PutId(b, id);
    PutBE(b, body.size(), 8);
    b.insert(b.end(), body.begin(), body.end());
    // The pad byte keeps the next chunk at an even offset and is not counted in the size: the
    // 19-byte CMPR body is stored as size 19 and fills 20 bytes.
    if (body.size() & 1) b.push_back(0);
}

}  // namespace

std::vector<uint8_t> MakeDsdiff(const std::vector<std::vector<uint8_t>>& dsd, uint32_t dsdRate) {
    const uint32_t channels = static_cast<uint32_t>(dsd.size());
    static const char* const kIds[] = {"C000", "C001", "C002", "C003",
                                       "C004", "C005", "C006", "C007"};
    std::vector<uint8_t> fver, fs, chnl, cmpr, prop, data, form;
    PutBE(fver, 0x01050000, 4);
    PutBE(fs, dsdRate, 4);
    PutBE(chnl, channels, 2);
    if (channels == 2) {
        PutId(chnl, "SLFT");
        PutId(chnl, "SRGT");
    } else {
        // The table bounds this branch to eight channels.
        for (uint32_t c = 0; c < channels; ++c) PutId(chnl, kIds[c]);
    }
    PutId(cmpr, "DSD ");
    const char kName[] = "not compressed";
    cmpr.push_back(sizeof(kName) - 1);
    cmpr.insert(cmpr.end(), kName, kName + sizeof(kName) - 1);
    PutId(prop, "SND ");
    PutChunk(prop, "FS  ", fs);
    PutChunk(prop, "CHNL", chnl);
    PutChunk(prop, "CMPR", cmpr);
    // Channel 0 sets the length, so every other channel must hold at least as many bytes.
    const size_t bytes = dsd.empty() ? 0 : dsd[0].size();
    for (size_t i = 0; i < bytes; ++i) {
        for (uint32_t c = 0; c < channels; ++c) data.push_back(dsd[c][i]);
    }
    PutId(form, "DSD ");
    PutChunk(form, "FVER", fver);
    PutChunk(form, "PROP", prop);
    PutChunk(form, "DSD ", data);
    std::vector<uint8_t> file;
    PutChunk(file, "FRM8", form);
    return file;
}

bool DecodeWithFfmpeg(const TempDir& dir, const std::vector<uint8_t>& dff,
                      std::vector<double>& pcm) {
    const std::string in = dir.File("x.dff");
    const std::string out = dir.File("x.f64");
    if (!WriteFile(in, dff)) return false;
    // The paths are the same on each call, so -y is needed to replace an earlier x.f64 in the same
    // folder. On failure pcm keeps its old contents.
    if (!Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", in, "-f", "f64le", "-y", out}))
        return false;
    pcm = Values<double>(ReadFile(out));
    return true;
}

}  // namespace dsd_test
