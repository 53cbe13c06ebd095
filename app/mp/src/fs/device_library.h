// The device-library scheme: "itunes://" names the device's music library,
// whose items the platform's music-library connection lists and opens. A track
// ("<persistent id>.itrk") opens as CFileITRK, a 24-byte marker that the
// engine's media-library format recognises by its "itrk" tag and plays by the
// file's name; a playlist (".ipls") opens as the connection's own stream.
// Deleting, removing and renaming items are not offered.
//
// On Linux no platform has such a library: the host answers that there is no
// connection, so every operation that needs one fails.
//
// Threads: any thread; each operation fetches its own connection reference and
// releases it at its end. A CFileITRK is read by one thread at a time.
#pragma once

#include <cstdint>

#include "fs/forwarding_file.h"
#include "ovixnet/byte_buffer.h"
#include "oxalib/file.h"
#include "oxalib/fs.h"
#include "oxalib/fstring.h"

namespace ovix::mp {

// The stream over one library track: the marker "itrk" and the 32-bit values
// 1, 0, 0, 0, 0 (little-endian), read from a memory file. Its name is the path
// it was opened with; the rest of IFile goes to the memory file
// (CForwardingFile).
class CFileITRK final : public CForwardingFile {
public:
    static constexpr uint32_t kMarkerSize = 24;

    CFileITRK();
    // The memory file reads header_'s bytes: it goes before them.
    ~CFileITRK() override { Hold(nullptr); }

    // 0; 3 for a null path; 2 when the memory file cannot be made or opened.
    // The flags are not used.
    uint32_t Open(const void* path, const char* mode, uint32_t flags) override;
    // The path given to Open (null before it).
    const char* GetName() override;
    uint32_t GetNameLength() override;
    void* GetHandle() override { return nullptr; }
    int64_t GetTime() override { return 0; }
    bool IsOpen() override { return true; }

private:
    oxa::strings::fstring<char> name_;
    ovix::net::ByteBuffer header_;
};

namespace fs {

// Empties the list and adds each library item's
// name as a file entry; the connection's result (0 without one). The path is
// not used.
uint32_t ListITunesDirectory(oxa::fs::dir_list& out, const char* path);
// The bare "itunes://" and paths with fewer than two '/' from their eleventh
// character on are folders.
bool ITunesDirectoryExists(const char* path);
// The connection's answer whether the item the path names exists.
bool ITunesFileExists(const char* path);
// ".itrk" (any case, anything after it) opens as CFileITRK, ".ipls" through
// the connection; null for anything else.
ovix::IFile* OpenITunesFile(const char* path, const char* mode);

}  // namespace fs

}  // namespace ovix::mp
