// sfxplay: plays audio files through the engine, as the player does, through
// the player-side engine client.
//
//   sfxplay [options] FILE...          plays through the default ALSA device
//   sfxplay --out DIR [options] FILE...  renders unpaced through the file
//                                        driver into DIR/<file name>.wav
//
// A play through a device ends with how the device kept up: the underruns
// (xruns) the driver recovered from and the render thread's CPU time per
// period, mean and worst.
//
// A rendered file holds exactly the sound: its frames at the output rate (the
// source's frame count when the rate is unchanged), nothing after them.
//
// Options: --format s16|s24|s24in32|s32|f32|f64 (output samples; default: the
// source's own kind and width, so a rendered file is bit-transparent, except
// that the 32-bit build keeps only the top 24 bits of 32-bit samples), --rate
// HZ (output rate, 1 to 3072000; default: the first file's), --quality 0-6
// (resampling quality, 0 the sound's default), --engine 64|32 (the engine
// build to bind: 64-bit float buses, the default, or 32-bit float buses, as
// the player binds when its 64-bit option is off). Numbers are whole decimal
// numbers in their range, nothing more. --help prints what each option does
// on standard output and exits 0, whatever follows it. Exit codes: 0 played,
// 1 a usage error (the message names the argument), 2 a file that cannot be
// read (missing, a directory, not a regular file, no permission), 3 the
// engine did not start, 4 no audio device, 5 a file the engine cannot open
// (an unknown format, or a damaged header: the message gives the engine's
// reason), 6 playback or writing failed (a rendered file that could not be
// written whole, a full disk or a file-size limit, is removed).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "oxalib/byte_order.h"
#include "oxalib/file.h"
#include "sfx/driver.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfx/stream_format.h"
#include "sfxmini/sfx_mini.h"

namespace {

using namespace ovix::sfx;
using ovix::sfx::mini::System;

// Output sample formats by the back-end's format index.
constexpr uint32_t kFormatS16 = 3, kFormatS24In32 = 7, kFormatS24 = 11, kFormatS32 = 15,
                   kFormatF32 = 19, kFormatF64 = 21;
// The highest PCM rate among the engine's rate codes.
constexpr uint32_t kMaxRate = 3072000;

struct Options {
    std::string out_dir;
    uint32_t format_index = 0;  // 0: the source's own kind and width
    uint32_t rate = 0;
    uint32_t quality_flags = 0;
    bool help = false;
    const char* engine = "_64";  // the build's name as the engine client binds it
    std::vector<std::string> files;
};

constexpr char kUsage[] =
    "usage: sfxplay [--out DIR] [--format s16|s24|s24in32|s32|f32|f64] [--rate HZ]\n"
    "               [--quality 0-6] [--engine 64|32] FILE...\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 1;
}

// What was asked for: the usage and what each option does, on standard output.
int Help() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "  (no --out)       play through the default ALSA device\n"
        "  --out DIR        render unpaced into DIR, one WAV file per input, each\n"
        "                   ending where its sound ends\n"
        "  --format F       output samples (default: the file's own kind and width)\n"
        "  --rate HZ        output rate, 1 to 3072000 (default: the first file's)\n"
        "  --quality 0-6    resampling quality (0: the sound's default)\n"
        "  --engine 64|32   engine build: 64-bit float buses (default) or 32-bit\n"
        "                   float buses\n"
        "  --help           this text\n"
        "exit: 0 played, 1 usage, 2 unreadable file, 3 no engine, 4 no audio device,\n"
        "      5 a file the engine cannot open, 6 playback or writing failed\n",
        stdout);
    return 0;
}

bool ParseFormat(const char* text, uint32_t& index) {
    static constexpr struct {
        const char* name;
        uint32_t index;
    } kFormats[] = {{"s16", kFormatS16}, {"s24", kFormatS24}, {"s24in32", kFormatS24In32},
                    {"s32", kFormatS32}, {"f32", kFormatF32}, {"f64", kFormatF64}};
    for (const auto& f : kFormats) {
        if (std::strcmp(text, f.name) == 0) {
            index = f.index;
            return true;
        }
    }
    return false;
}

// The samples of a file as it stores them, read by the format that fits it
// (a sound delivers them widened to its mix type); false when no format
// describes the file.
bool StoredFormat(const std::string& path, SAudioFormat& stored) {
    void* object = nullptr;
    const ovix::SIdRecord id{kIdFactory, 1, kEngineFamily};
    if (ovix::sfx::mini::Entries().query_interface(&id, &object) != result::kOk ||
        object == nullptr)
        return false;
    auto* factory = static_cast<IFactory*>(object);
    ovix::CFileFactory files;
    ovix::IFile* file = files.Open(path.c_str(), "rb", ovix::kFileSeekable);
    if (file == nullptr) return false;
    IStreamFormatFactory* found = factory->FindFormatForFile(file, 0);
    IStreamFormat* stream = found != nullptr ? found->CreateFormat() : nullptr;
    bool described = false;
    if (stream != nullptr) {
        SStreamFormatRequest request{};
        request.source = kSourceStreamFile;
        request.fileOrPath = file;
        request.flags = kOpenDescribeOnly | kOpenNoTags;
        file->AddRef();  // an opened stream takes this reference over
        if (stream->Open(&request, sizeof request) == result::kOk) {
            SStreamFormatInfo info{};
            stream->GetFormat(&info, kInfoStored);
            stored = info.stored;
            described = true;
        } else {
            file->Release();
        }
        stream->Release();
    }
    file->Release();
    return described;
}

// The output format that keeps a file's samples as they are: float stays
// float of its width, integers get the narrowest width that holds them (8 and
// 16 bits: 16). Without a description, 16-bit.
uint32_t SourceFormatIndex(const std::string& path) {
    SAudioFormat source{};
    if (!StoredFormat(path, source)) return kFormatS16;
    const uint32_t bits = source.validBits != 0 ? source.validBits : source.bitsPerSample;
    if (source.sampleKind == kSampleKindFloat) return bits > 32 ? kFormatF64 : kFormatF32;
    if (source.sampleKind != kSampleKindSigned && source.sampleKind != kSampleKindUnsigned)
        return kFormatS16;
    if (bits <= 16) return kFormatS16;
    return bits <= 24 ? kFormatS24 : kFormatS32;
}

// A whole decimal number from `min` to `max`, nothing before or after it.
bool ParseWhole(const char* text, uint32_t min, uint32_t max, uint32_t& value) {
    uint64_t v = 0;
    if (*text == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + static_cast<uint32_t>(*c - '0');
        if (v > max) return false;
    }
    if (v < min) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Reads the command line into `o`; on a usage error, says in `error` which
// argument was wrong and why, and gives false. Nothing is opened or written
// before the whole line has been read.
bool ParseArgs(int argc, char** argv, Options& o, std::string& error) {
    // The sound's resampling mode flags, from the fastest (1) to the best (6).
    static constexpr uint32_t kQualityFlags[] = {0,         0x200000,  0x400000, 0x800000,
                                                 0x1200000, 0x1400000, 0x1800000};
    static constexpr uint32_t kTopQuality = std::size(kQualityFlags) - 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takes_value =
            a == "--out" || a == "--format" || a == "--rate" || a == "--engine" || a == "--quality";
        if (a == "--help") {
            o.help = true;
            return true;
        }
        if (!takes_value) {
            if (!a.empty() && a[0] == '-') {
                error = "unknown option '" + a + "'";
                return false;
            }
            o.files.push_back(a);
            continue;
        }
        if (i + 1 >= argc) {
            error = a + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        const std::string quoted = std::string("'") + value + "'";
        if (a == "--out") {
            if (*value == '\0') {
                error = "--out: the folder name is empty";
                return false;
            }
            o.out_dir = value;
        } else if (a == "--format") {
            if (!ParseFormat(value, o.format_index)) {
                error = "--format: " + quoted + " is not one of s16, s24, s24in32, s32, f32, f64";
                return false;
            }
        } else if (a == "--rate") {
            if (!ParseWhole(value, 1, kMaxRate, o.rate)) {
                error = "--rate: " + quoted + " is not a whole number from 1 to " +
                        std::to_string(kMaxRate);
                return false;
            }
        } else if (a == "--engine") {
            if (std::strcmp(value, "64") == 0) {
                o.engine = "_64";
            } else if (std::strcmp(value, "32") == 0) {
                o.engine = "_32";
            } else {
                error = "--engine: " + quoted + " is not 64 or 32";
                return false;
            }
        } else {
            uint32_t quality = 0;
            if (!ParseWhole(value, 0, kTopQuality, quality)) {
                error = "--quality: " + quoted + " is not a whole number from 0 to " +
                        std::to_string(kTopQuality);
                return false;
            }
            o.quality_flags = kQualityFlags[quality];
        }
    }
    if (o.files.empty()) {
        error = "no file given";
        return false;
    }
    return true;
}

// The rendered file: a descriptor file behind a write-behind buffer. The
// driver writes one short period at a time (a few hundred frames); handed to
// the system one by one, the calls cost more than the render itself. Bytes
// reach the descriptor when the buffer is full and before anything that needs
// the file as written (a seek, a position, a size, a read, closing, Flush).
// GetError keeps the error of a failed flush until ClearError. One thread
// writes at a time, as with any stream file.
class BufferedOutputFile final : public ovix::IFile {
public:
    explicit BufferedOutputFile(ovix::IFile* inner) : inner_(inner) {}
    ~BufferedOutputFile() override {
        Flush();
        inner_->Release();
    }
    BufferedOutputFile(const BufferedOutputFile&) = delete;
    BufferedOutputFile& operator=(const BufferedOutputFile&) = delete;

    // Writes what is held; false (the error kept) when the descriptor took
    // less.
    bool Flush() {
        if (held_ == 0) return error_ == 0;
        const uint32_t written = inner_->Write(buffer_.data(), held_);
        const bool whole = written == held_;
        held_ = 0;
        if (!whole && error_ == 0) error_ = inner_->GetError() != 0 ? inner_->GetError() : EIO;
        return whole;
    }

    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override {
        const uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }
    uint32_t Open(const void* source, const char* mode, uint32_t flags) override {
        return Flush() ? inner_->Open(source, mode, flags) : 8u;
    }
    int32_t Close() override {
        const bool flushed = Flush();
        const int32_t closed = inner_->Close();
        return flushed ? closed : error_;
    }
    uint32_t Read(void* buffer, uint32_t length) override {
        return Flush() ? inner_->Read(buffer, length) : 0u;
    }
    uint32_t Write(const void* buffer, uint32_t length) override {
        if (error_ != 0) return 0;
        if (held_ + uint64_t{length} > buffer_.size() && !Flush()) return 0;
        if (length >= buffer_.size()) return inner_->Write(buffer, length);
        std::memcpy(buffer_.data() + held_, buffer, length);
        held_ += length;
        return length;
    }
    uint32_t GetMemory(void** data, int64_t* size) override {
        return inner_->GetMemory(data, size);
    }
    bool Seek(int64_t offset, int32_t origin) override {
        return Flush() && inner_->Seek(offset, origin);
    }
    int64_t Tell() override { return Flush() ? inner_->Tell() : -1; }
    bool Truncate(int64_t size) override { return Flush() && inner_->Truncate(size); }
    int64_t GetSize() override { return Flush() ? inner_->GetSize() : -1; }
    const char* GetName() override { return inner_->GetName(); }
    uint32_t GetNameLength() override { return inner_->GetNameLength(); }
    void* GetHandle() override { return inner_->GetHandle(); }
    int64_t GetTime() override { return inner_->GetTime(); }
    int32_t GetError() override { return error_ != 0 ? error_ : inner_->GetError(); }
    void ClearError() override {
        error_ = 0;
        inner_->ClearError();
    }
    bool IsOpen() override { return inner_->IsOpen(); }
    bool IsEof() override { return Flush() ? inner_->IsEof() : true; }
    bool IsSeekable() override { return inner_->IsSeekable(); }
    bool CanWrite() override { return inner_->CanWrite(); }
    bool IsRemote() override { return inner_->IsRemote(); }

private:
    ovix::IFile* inner_;  // owned: one reference, released with this file
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(size_t{1} << 18);
    uint32_t held_ = 0;  // bytes at the start of buffer_ not yet written
    int32_t error_ = 0;  // the error of a failed flush
    std::atomic<uint32_t> references_{1};
};

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Device names are "description (ALSA name)" or the bare ALSA name.
bool IsAlsaNullDevice(const char* name) {
    const size_t n = std::strlen(name);
    return std::strcmp(name, "null") == 0 || (n >= 6 && std::strcmp(name + n - 6, "(null)") == 0);
}

void PrintEngineLog(uint32_t level, const char* text, void*) {
    if (level >= 2 && std::getenv("SFXPLAY_QUIET") == nullptr) std::fprintf(stderr, "%s\n", text);
}

// The engine's text of its latest error (why a file was refused, say), kept
// for the message of the step that failed. Errors may come from its threads.
std::mutex g_engine_error_lock;
std::string g_engine_error;

void KeepEngineError(uint32_t, const char* text, void*) {
    std::lock_guard<std::mutex> hold(g_engine_error_lock);
    g_engine_error = text != nullptr ? text : "";
}

// The kept error as " (text)", or nothing; taking it clears it.
std::string TakeEngineError() {
    std::lock_guard<std::mutex> hold(g_engine_error_lock);
    std::string text = g_engine_error.empty() ? "" : " (" + g_engine_error + ")";
    g_engine_error.clear();
    return text;
}

// Says at the end of a play how the device kept up: the underruns the driver
// recovered from, and the CPU time its render thread spent per period (mean
// and worst) beside the period's own length. Nothing when the driver keeps no
// such counters.
void ReportRealtime(IMasterMix* master) {
    SMasterMixStatus status{};
    if (master == nullptr || master->GetStatus(&status, sizeof status) != result::kOk ||
        status.driver == nullptr)
        return;
    SDriverRealtimeCounters c{};
    uint32_t length = sizeof c;
    if (status.driver->Control(kDriverControlRealtimeCounters, &c, &length) != result::kOk ||
        length != sizeof c)
        return;
    std::printf("sfxplay: xruns recovered: %llu\n", static_cast<unsigned long long>(c.xruns));
    if (c.renderedBlocks == 0 || c.sampleRate == 0) return;
    const double mean_ms = static_cast<double>(c.renderCpuNs) / c.renderedBlocks / 1e6;
    const double worst_ms = static_cast<double>(c.worstRenderCpuNs) / 1e6;
    const double period_ms = 1e3 * c.blockFrames / c.sampleRate;
    std::printf(
        "sfxplay: render CPU per period: mean %.3f ms, worst %.3f ms, of a %.3f ms period "
        "(%llu periods)\n",
        mean_ms, worst_ms, period_ms, static_cast<unsigned long long>(c.renderedBlocks));
}

// Plays one sound to its end on the back-end's sub-mix.
bool PlayToEnd(System& client, ISound* sound) {
    ovix::sfx::mini::Sound(sound).SetOutput(client.subMixes[0]);
    if (sound->Play(0) != result::kOk) return false;
    while ((sound->GetPlayState() & kPlayStatePlaying) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ovix::sfx::mini::Sound(sound).SetOutput(nullptr);
    ReportRealtime(client.masters[0]);
    return true;
}

// Renders one sound through the back-end's file driver, block by block on
// this thread (the master mix is pumped by its caller), until the sound has
// ended. `frames` receives how many output frames belong to the sound: the
// last block runs on past its end with silence.
bool RenderToEnd(System& client, ISound* sound, uint64_t& frames) {
    IMasterMix* master = client.masters[0];
    ovix::sfx::mini::Sound(sound).SetOutput(client.subMixes[0]);
    bool ok = sound->Play(0) == result::kOk;
    while (ok && (sound->GetPlayState() & kPlayStatePlaying) != 0)
        ok = master->Process() == result::kOk;
    ovix::sfx::mini::Sound(sound).SetOutput(nullptr);
    if (!ok) return false;
    // The position counts the source frames played (a resampler's flush is
    // not part of it); at another output rate they last as long.
    SSoundPlaybackInfo info{};
    SAudioFormat in{}, out{};
    if (sound->GetPlaybackInfo(&info, sizeof info, false) != result::kOk ||
        info.positionFrames < 0 || sound->GetFormat(&in) != result::kOk ||
        master->GetFormat(&out) != result::kOk || in.sampleRate == 0)
        return false;
    const auto played = static_cast<uint64_t>(info.positionFrames);
    if (in.sampleRate == out.sampleRate) {
        frames = played;
    } else {
        const unsigned __int128 scaled =
            static_cast<unsigned __int128>(played) * out.sampleRate * 2 + in.sampleRate;
        frames = static_cast<uint64_t>(scaled / (2u * in.sampleRate));  // rounded to nearest
    }
    return true;
}

bool ReadAt(int fd, void* data, size_t size, uint64_t offset) {
    return ::pread(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    return ::pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Ends a finalised RIFF WAVE file of PCM or float samples after `frames`
// frames: its sample data is cut there and its sizes say so. The data must be
// the file's last chunk (as the engine's writer puts it); a file that holds no
// more frames is left as it is.
bool EndWaveAt(const std::string& path, uint64_t frames) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    uint8_t head[12];
    bool ok = ::fstat(fd, &st) == 0 && ReadAt(fd, head, sizeof head, 0) &&
              std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    const auto file_size = static_cast<uint64_t>(st.st_size);
    uint32_t block_align = 0;
    uint64_t offset = 12;
    while (ok) {
        uint8_t chunk[8];
        if (offset + 8 > file_size || !ReadAt(fd, chunk, 8, offset)) {
            ok = false;
            break;
        }
        const uint32_t size = oxa::os::load_le32(chunk + 4);
        const uint64_t body = offset + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < 16 || !ReadAt(fd, fmt, sizeof fmt, body)) {
                ok = false;
                break;
            }
            const uint32_t tag = oxa::os::load_le16(fmt);
            if (tag != 1 && tag != 3 && tag != 0xFFFE) ok = false;  // coded samples: no cut
            block_align = oxa::os::load_le16(fmt + 12);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The size field of a data chunk past 4 GiB is saturated: the
            // file's end is then the data's end.
            const bool saturated = body + size == 0xFFFFFFFFu;
            if (block_align == 0 || (!saturated && body + size + (size & 1) < file_size)) {
                ok = false;
                break;
            }
            const uint64_t kept = frames * block_align;
            if (kept >= file_size - body) break;   // nothing to cut
            if (body + kept > 0xFFFFFFFFu) break;  // no size field can say it
            uint8_t value[4];
            oxa::os::store_le32(value, static_cast<uint32_t>(kept));
            ok = ::ftruncate(fd, static_cast<off_t>(body + kept)) == 0 &&
                 WriteAt(fd, value, 4, body - 4);
            oxa::os::store_le32(value, static_cast<uint32_t>(body + kept - 8));
            ok = ok && WriteAt(fd, value, 4, 4);
            break;
        }
        offset = body + size + (size & 1);
    }
    return ::close(fd) == 0 && ok;
}

// Why a file cannot be played, null when it is a regular file this process
// can read.
const char* InputProblem(const std::string& path, struct stat& st) {
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "no such file";
        return errno == EACCES ? "permission denied" : std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? "permission denied" : std::strerror(errno);
    ::close(fd);
    return nullptr;
}

std::string OutputPath(const Options& o, const std::string& input) {
    return o.out_dir + "/" + BaseName(input) + ".wav";
}

// Says that an output cannot be written, and why when `error` (an error
// number or 0) tells.
void SayUnwritable(const std::string& path, int error) {
    if (error != 0)
        std::fprintf(stderr, "sfxplay: cannot write %s: %s\n", path.c_str(), std::strerror(error));
    else
        std::fprintf(stderr, "sfxplay: cannot write %s\n", path.c_str());
}

// Ends a render that could not be written whole: says why and removes the
// file, which holds less than its sound.
void DiscardOutput(const std::string& path, int error) {
    SayUnwritable(path, error);
    ::unlink(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write then fails with EFBIG, which the render
    // reports, removing the file; by default the signal would end the process
    // and leave a file whose header does not match what it holds.
    std::signal(SIGXFSZ, SIG_IGN);
    Options o;
    std::string usage_error;
    if (!ParseArgs(argc, argv, o, usage_error)) {
        std::fprintf(stderr, "sfxplay: %s\n", usage_error.c_str());
        return Usage();
    }
    if (o.help) return Help();
    std::vector<struct stat> inputs(o.files.size());
    for (size_t i = 0; i < o.files.size(); ++i) {
        if (const char* problem = InputProblem(o.files[i], inputs[i])) {
            std::fprintf(stderr, "sfxplay: %s: %s\n", o.files[i].c_str(), problem);
            return 2;
        }
    }
    for (std::string& f : o.files) {
        // Opening an output truncates it: it must not be an input under
        // another name (the same folder, a link).
        struct stat target {};
        if (!o.out_dir.empty() && ::stat(OutputPath(o, f).c_str(), &target) == 0) {
            for (const struct stat& input : inputs) {
                if (target.st_dev == input.st_dev && target.st_ino == input.st_ino) {
                    std::fprintf(stderr, "sfxplay: %s: the output would overwrite an input\n",
                                 f.c_str());
                    return 6;
                }
            }
        }
        if (f[0] != '/') {
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd) != nullptr) f = std::string(cwd) + "/" + f;
        }
    }
    for (size_t i = 0; i < o.files.size(); ++i) {
        // Inputs of one name ("song.wav" and "song.flac", or one name in two
        // folders) would render into one file, the later replacing the earlier.
        for (size_t j = 0; j < i && !o.out_dir.empty(); ++j) {
            if (BaseName(o.files[j]) == BaseName(o.files[i])) {
                std::fprintf(stderr, "sfxplay: %s: the output would overwrite the output of %s\n",
                             o.files[i].c_str(), o.files[j].c_str());
                return 6;
            }
        }
    }

    System& client = System::Instance();
    if (client.InitializeBegin("sfxplay", o.engine, &PrintEngineLog, &KeepEngineError, nullptr) !=
        0) {
        std::fprintf(stderr, "sfxplay: the audio engine did not start\n");
        client.Shutdown();
        return 3;
    }
    // Paths are taken as they are given (made absolute above), as the player does.
    client.system->SetBasePath(nullptr);

    int status = 0;
    for (size_t i = 0; i < o.files.size() && status == 0; ++i) {
        const std::string& path = o.files[i];
        // The client's default flags (shared data), the quality asked for, and
        // streaming: a track is played once from start to end, so it streams
        // from buffers and memory stays the same whatever its length
        // (unasked, a sound holds up to 200 MB of decoded samples).
        uint32_t open_flags = kSoundOpenShared | o.quality_flags | kSoundOpenStream;
        // Rendered faster than real time, the sound reads its data as the mix
        // asks for it: a fill thread left behind would put gaps into the file.
        if (!o.out_dir.empty()) open_flags |= kSoundOpenSyncFill;
        TakeEngineError();  // only this open's error explains its failure
        ISound* sound = client.CreateSound2D(path.c_str(), open_flags, 0, "SRC<file>", 0, nullptr);
        if (sound == nullptr) {
            std::fprintf(stderr, "sfxplay: %s: not a format the engine can play%s\n", path.c_str(),
                         TakeEngineError().c_str());
            status = 5;
            break;
        }
        // Each file gets a back-end of its own at its own rate unless one was asked for.
        SAudioFormat format{};
        sound->GetFormat(&format);
        const uint32_t rate = o.rate != 0 ? o.rate : format.sampleRate;
        const uint32_t format_index =
            o.format_index != 0 ? o.format_index : SourceFormatIndex(path);
        bool ready = false;
        const std::string target = OutputPath(o, path);
        // The output file, kept for its error after the render.
        BufferedOutputFile* out = nullptr;
        if (!o.out_dir.empty()) {
            // A descriptor file keeps the error number of a failed write;
            // the buffer in front of it passes that on.
            // The file is made and opened in two steps so that a failed open
            // still has its error number (a missing or unwritable folder).
            ovix::CFileLowLevelFactory files;
            ovix::IFile* descriptor = files.Create();
            int open_error = 0;
            if (descriptor != nullptr &&
                descriptor->Open(target.c_str(), "wb", ovix::kFileSeekable) != 0) {
                open_error = descriptor->GetError();
                descriptor->Release();
                descriptor = nullptr;
            }
            out =
                descriptor != nullptr ? new (std::nothrow) BufferedOutputFile(descriptor) : nullptr;
            if (out == nullptr && descriptor != nullptr) descriptor->Release();
            if (out == nullptr) {
                SayUnwritable(target, open_error);
                status = 6;
            } else {
                client.device = MakeEmptyDeviceInfo();
                client.device.driverKey = "DRV<file>";
                client.device.format = format;
                client.AcceptSampleRate(0, 0, format_index);
                client.device.format.sampleRate = rate;
                std::snprintf(client.forcedDeviceName, sizeof client.forcedDeviceName, "FMT<wav>");
                out->AddRef();  // the master mix takes this reference over when it opens
                client.masterArgs.outputFile = out;
                // Written as fast as it renders, one block for each Process.
                client.masterArgs.renderMode = kRenderDriverPumped | kRenderCallerPumps;
                ready = client.OpenBackend(0, 0, 0, true) == 0;
                if (!ready) out->Release();
                client.masterArgs.outputFile = nullptr;
            }
        } else {
            client.AddCachedDeviceList();
            ready = client.LookupDriver(rate);
            // ALSA's "null" device discards what it is given: it is no place to play.
            if (ready && IsAlsaNullDevice(client.device.name)) ready = false;
            if (!ready) {
                std::fprintf(stderr, "sfxplay: no audio device\n");
                status = 4;
            } else {
                client.AcceptSampleRate(format.channelMask, rate, format_index);
                ready = client.OpenBackend(0, 0, 0, true) == 0;
                if (!ready) {
                    std::fprintf(stderr, "sfxplay: no audio device could be opened\n");
                    status = 4;
                } else {
                    std::printf("sfxplay: %s on %s\n", path.c_str(), client.device.name);
                }
            }
        }
        if (ready && o.out_dir.empty()) {
            if (!PlayToEnd(client, sound)) {
                std::fprintf(stderr, "sfxplay: %s: playback failed\n", path.c_str());
                status = 6;
            }
            client.CloseBackend(0);
        } else if (ready) {
            uint64_t frames = 0;
            const bool rendered = RenderToEnd(client, sound, frames);
            // The error of a failed write, before finishing the file writes again;
            // else one of the finishing writes.
            int write_error = out->GetError();
            client.CloseBackend(0);  // the driver finalises the file
            // What the buffer still holds goes out before the file is cut.
            out->Flush();
            if (write_error == 0) write_error = out->GetError();
            if (write_error != 0) {
                DiscardOutput(target, write_error);
                status = 6;
            } else if (!rendered || !EndWaveAt(target, frames)) {
                std::fprintf(stderr, "sfxplay: %s: rendering failed\n", path.c_str());
                ::unlink(target.c_str());
                status = 6;
            } else {
                std::printf("sfxplay: %s -> %s\n", path.c_str(), target.c_str());
            }
        }
        if (!ready && out != nullptr) {
            if (out->GetError() != 0) {
                DiscardOutput(target, out->GetError());
            } else {
                std::fprintf(stderr, "sfxplay: %s: the output could not be opened\n",
                             target.c_str());
                ::unlink(target.c_str());
            }
            status = 6;
        }
        if (out != nullptr) out->Release();
        sound->Release();
        if (ready == false && status == 0) status = 6;
    }
    client.Shutdown();
    return status;
}
