// Shared by the image tests: the fixture folder made once per test process, files opened as
// the decoders see them, and the decode call with its results gathered.
#pragma once

#include <gtest/gtest.h>
#include <oxalib/file.h>
#include <oxalib/memory.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/image/image_decoders.h"
#include "kestrov/testing.h"

namespace ovix::gfx::testing {

using kestrov::testing::Bytes;

// The folder of generated images (made at the first call): Pillow's fixtures and their .ref
// pixels, the BMP files the tests build by hand, and manifest.txt.
const std::string& ImageFolder();

struct ManifestEntry {
    std::string name;
    int32_t width, height;
    uint32_t bpp;
};
const std::vector<ManifestEntry>& Manifest();

// An open foundation file over a copy of `bytes` (answers GetMemory), or over a disk file.
IFile* OpenMemory(const Bytes& bytes);
IFile* OpenPath(const std::string& path, const char* mode = "rb");

struct Decoded {
    uint32_t result = 0;
    int32_t width = -1, height = -1;
    uint32_t bpp = 0;
    Bytes pixels;
};
Decoded Decode(ImageDecoder decoder, IFile* file, bool dimensions_only = false, int32_t hint_w = 0,
               int32_t hint_h = 0);
Decoded DecodeBytes(ImageDecoder decoder, const Bytes& bytes, bool dimensions_only = false);

// A BMP file: 14-byte file header, 40-byte information header, palette, data. A negative
// `data_size_field` stores the data's true size in the header.
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
              const Bytes& palette, const Bytes& data, int64_t data_size_field = -1);

// A P6 or P5 file from djpeg / pngtopnm, turned bottom row first as the decoders deliver.
bool ReadPnmBottomUp(const Bytes& pnm, int32_t* width, int32_t* height, uint32_t* channels,
                     Bytes* pixels);

}  // namespace ovix::gfx::testing
