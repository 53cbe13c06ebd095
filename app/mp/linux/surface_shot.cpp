/*
 * Turns the current context's colour buffer into opaque pixels, picks single pixels out for
 * comparison by channel, and saves them as a picture. The functions share no state: the Pixels
 * value from ReadSurfacePixels is what PixelAt and WriteShot take. WriteShot fills a temporary
 * file and renames it as its last step, so an earlier failure never touches the old picture.
 */
#include "linux/surface_shot.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ovix::mp::host {
namespace {

constexpr size_t kChannels = 4;
constexpr uint8_t kOpaque = 255;

int32_t Channel(uint32_t rgb, int shift) { return static_cast<int32_t>((rgb >> shift) & 0xFF); }

// The process's file-creation mask, read without changing it (umask() would
// change it for every thread for a moment); 022 when it cannot be read.
mode_t CreationMask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return 022;
    unsigned int mask = 022;
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // A line that does not match leaves the mask alone, so 022 stands when none does.
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    }
    std::fclose(status);
    return static_cast<mode_t>(mask & 0777);
}

}  // namespace

gfx::headless::Pixels ReadSurfacePixels(int32_t width, int32_t height) {
    gfx::headless::Pixels pixels = gfx::headless::ReadPixels(width, height);
    for (size_t i = kChannels - 1; i < pixels.rgba.size(); i += kChannels) pixels.rgba[i] = kOpaque;
    return pixels;
}

bool PixelAt(const gfx::headless::Pixels& pixels, int32_t x, int32_t y, uint32_t& rgb) {
    if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height) return false;
    // OpenGL's rows run bottom-up.
    const uint8_t* p = pixels.at(x, pixels.height - 1 - y);
    rgb = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    return true;
}

bool ColourWithin(uint32_t found, uint32_t wanted, int32_t tolerance) {
    // Channel is signed, so 0x10 against 0x20 gives -16 and std::abs makes it 16; an unsigned
    // difference would wrap.
    for (const int shift : {16, 8, 0})
        if (std::abs(Channel(found, shift) - Channel(wanted, shift)) > tolerance) return false;
    return true;
}

bool WriteShot(const std::string& path, const gfx::headless::Pixels& pixels, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // For out/a.png the template is out/.a.png.XXXXXX, and mkstemp writes the chosen name into
    // this string.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot write the picture \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; a picture gets what a new file would.
    ::fchmod(fd, 0666 & ~CreationMask());
    ::close(fd);
    if (!gfx::headless::WritePng(temporary, pixels)) {
        std::remove(temporary.c_str());
        error = "cannot write the picture \"" + path + "\" whole";
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // The message comes before the removal, since std::remove may change errno.
        error = "cannot write the picture \"" + path + "\": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace ovix::mp::host
