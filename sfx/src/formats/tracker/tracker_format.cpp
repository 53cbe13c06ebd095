// Tracker modules through libopenmpt.
#include "formats/tracker/tracker_format.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "formats/base/file_adapter.h"
#include "oxalib/text.h"
#include "sfx/result.h"
#include "sfx/tag_item.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace {

CFormatPlugin g_plugin;

constexpr uint32_t kChannels = 2;
// The interpolation the module renders with: cubic (four taps).
constexpr int32_t kInterpolationTaps = 4;

// ---- the module's reader over the stream file -------------------------------------------------

using file_adapter::FileOf;

static_assert(OPENMPT_STREAM_SEEK_SET == SEEK_SET && OPENMPT_STREAM_SEEK_CUR == SEEK_CUR &&
              OPENMPT_STREAM_SEEK_END == SEEK_END);

// libopenmpt asks for whole requests and takes a short answer as the end: the file is read
// until it gives less than asked.
size_t StreamRead(void* stream, void* dst, size_t bytes) {
    ovix::IFile* file = FileOf(stream);
    if (file == nullptr || dst == nullptr) return 0;
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(dst);
    while (done < bytes) {
        const uint32_t ask = static_cast<uint32_t>(std::min<size_t>(bytes - done, 1u << 30));
        const uint32_t n = file_adapter::Read(file, out + done, ask);
        if (n == 0) break;
        done += std::min<uint32_t>(n, ask);
        if (n < ask) break;
    }
    return done;
}

int StreamSeek(void* stream, int64_t offset, int whence) {
    return file_adapter::Seek(FileOf(stream), offset, whence) ? 0 : -1;
}

int64_t StreamTell(void* stream) { return file_adapter::Tell(FileOf(stream)); }

// The file stays open and with the format: the library only reads it while
// the module is made.
constexpr openmpt_stream_callbacks kModuleFileCallbacks = {StreamRead, StreamSeek, StreamTell};

// ---- tags ---------------------------------------------------------------------------------------

// The module's tag list: which of the library's metadata become tags, under
// which names. The title becomes "TNID__TITLE"; the others keep the names of
// the module's own tags.
struct STagName {
    const char* metadata;
    const char* tag;
};
constexpr STagName kTagNames[] = {
    {"type", "FORMAT"}, {"tracker", "TRACKER"}, {"artist", "ARTIST"},
    {"title", "TITLE"}, {"date", "DATE"},       {"message", "MESSAGE"},
};

const char* TagNameOf(const char* metadata, size_t length) {
    for (const STagName& t : kTagNames)
        if (std::strlen(t.metadata) == length && std::memcmp(t.metadata, metadata, length) == 0)
            return t.tag;
    return nullptr;
}

void Upper(char* text) {
    for (; *text != 0; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 32);
}

// ---- rendering ----------------------------------------------------------------------------------

// Renders `frames` stereo frames into `out` as samples of `bits` (32 or 64)
// bits; answers the frames rendered (fewer at the end of the song).
size_t Render(openmpt_module* module, int32_t rate, size_t frames, void* out, uint32_t bits) {
    if (frames == 0) return 0;
    if (bits == 32)
        return openmpt_module_read_interleaved_float_stereo(module, rate, frames,
                                                            static_cast<float*>(out));
    // The floats go into the upper half of the caller's buffer and are widened
    // from the front: frame i's doubles end at byte 16(i + 1), never past the
    // floats of frame i + 1 (at 8 x frames + 8(i + 1)).
    auto* bytes = static_cast<uint8_t*>(out);
    float* floats = reinterpret_cast<float*>(bytes + frames * 8);
    const size_t n = openmpt_module_read_interleaved_float_stereo(module, rate, frames, floats);
    for (size_t i = 0; i < n; ++i) {
        float pair[2];
        std::memcpy(pair, bytes + frames * 8 + i * 8, sizeof(pair));
        const double wide[2] = {pair[0], pair[1]};
        std::memcpy(bytes + i * 16, wide, sizeof(wide));
    }
    return n;
}

}  // namespace

// ---- helpers --------------------------------------------------------------------------------

bool ModuleExtension(const char* name, uint32_t length, char* out, size_t room) {
    if (out == nullptr || room == 0) return false;
    out[0] = 0;
    if (name == nullptr) return false;
    const size_t n = length != 0 ? ::strnlen(name, length) : std::strlen(name);
    if (n < 2) return false;
    size_t dot = n;
    for (size_t i = n; i-- > 0;) {
        if (name[i] == '/') return false;
        if (name[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot == n || dot == 0 || dot + 1 == n) return false;
    const size_t take = std::min(n - dot - 1, room - 1);
    std::memcpy(out, name + dot + 1, take);
    out[take] = 0;
    return true;
}

uint32_t ModuleRestrictSwitch(const char* extension) {
    if (extension == nullptr) return 1;
    static const char* const kPlain[] = {"FST", "M15", "MDZ", "MOD", "OCT", "STK"};
    for (const char* e : kPlain)
        if (std::strcmp(extension, e) == 0) return 0;
    return 1;
}

bool ModuleNameFromFormatTag(const char* format, char* out, size_t room) {
    if (format == nullptr || out == nullptr) return false;
    const char* blank = std::strchr(format, ' ');
    if (blank == nullptr) return false;
    const int written =
        std::snprintf(out, room, "FMT<%.*s>", static_cast<int>(blank - format), format);
    if (written < 0 || static_cast<size_t>(written) >= room) return false;
    for (char* c = out + 4; *c != 0; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c + 32);
    return true;
}

// ---- the format ---------------------------------------------------------------------------------

CStreamFormat_MIDI::CStreamFormat_MIDI(IFactory* registry)
    : CStreamFormat_Base(kModuleFormatKey, registry) {}

void ModuleDestroyer::operator()(openmpt_module* module) const { openmpt_module_destroy(module); }

CStreamFormat_MIDI::~CStreamFormat_MIDI() = default;

uint32_t CStreamFormat_MIDI::Open(const SStreamFormatRequest* request, uint32_t size) {
    auto refuse = [this] {
        // A second Open would lose the module of the first.
        return state_ != nullptr && state_->module != nullptr ? result::kNameExists : result::kOk;
    };
    auto undo = [this] {
        if (state_ != nullptr) state_->module.reset();
    };
    return OpenFromSource(
        request, size, refuse, [&] { return OpenBody(request); }, undo);
}

uint32_t CStreamFormat_MIDI::OpenBody(const SStreamFormatRequest* request) {
    char extension[16];
    ModuleExtension(file_->GetName(), file_->GetNameLength(), extension, sizeof(extension));
    const uint32_t restricted = ModuleRestrictSwitch(extension[0] != 0 ? extension : nullptr);

    if (state_ == nullptr) {
        state_.reset(new (std::nothrow) SModuleState());
        if (state_ == nullptr) return result::kNoMemory;
        state_->owner = this;
    }
    state_->ended = true;

    // The rate: the library takes it as a signed 32-bit value.
    uint32_t rate = kModuleDefaultRate;
    if (request->format != nullptr && request->format->sampleRate != 0)
        rate = request->format->sampleRate;
    if (rate > 0x7FFFFFFFu) return result::kUnsupportedFormat;

    // From the start where the file allows it; a stream that cannot seek is
    // read from where it stands.
    file_->Seek(0, ovix::kSeekBegin);
    int error = 0;
    openmpt_module* module =
        openmpt_module_create2(kModuleFileCallbacks, file_, openmpt_log_func_silent, nullptr,
                               openmpt_error_func_ignore, nullptr, &error, nullptr, nullptr);
    if (module == nullptr) return result::kNotFound;
    state_->module.reset(module);
    // A module kind without a signature (15-sample Soundtracker) is taken only
    // from a file named as such a module.
    if (restricted != 0) {
        const char* type = openmpt_module_get_metadata(module, "type");
        const bool signatureless = type != nullptr && std::strcmp(type, "stk") == 0;
        openmpt_free_string(type);
        if (signatureless) return result::kNotFound;
    }
    openmpt_module_set_repeat_count(module, 0);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                    kInterpolationTaps);
    // Seeking rebuilds the playing samples' positions, not only the row.
    openmpt_module_ctl_set_boolean(module, "seek.sync_samples", 1);

    uint32_t bits = 32;
    if (request->selector == 0) {
        uint32_t width = g_plugin.FloatWidth();
        if (width == 0) width = static_cast<uint32_t>(sizeof(bus_sample_t) * 8);
        bits = width == 64 ? 64 : 32;
    }
    SAudioFormat& d = info_.decoded;
    d.sampleKind = kSampleKindFloat;
    d.channels = kChannels;
    d.bitsPerSample = static_cast<uint16_t>(bits);
    d.validBits = 0;
    d.sampleRate = rate;
    d.channelMask = 0;
    NormalizeAudioFormat(&d, nullptr);
    // The song's length in 1/65536 s, then in frames.
    const double seconds = openmpt_module_get_duration_seconds(module);
    const int64_t length65536 = std::isfinite(seconds) && seconds > 0 && seconds < 1e9
                                    ? std::llround(seconds * 65536.0)
                                    : 0;
    // (A product of up to 77 bits: a billion seconds at the highest rate.)
    SetTotalFrames(this, static_cast<int64_t>((static_cast<__int128>(length65536) * rate) >> 16));
    info_.stored = d;
    info_.requestValue = request->value;
    info_.bitRate = rate * kChannels * bits;
    ResetStatus(this, 0);

    AddModuleTags();
    if (const STagItem* format = tags_ != nullptr ? tags_->Find("FORMAT") : nullptr;
        format != nullptr && format->kind == kTagKindText && format->data != nullptr) {
        char name[64];
        if (ModuleNameFromFormatTag(static_cast<const char*>(format->data), name, sizeof(name)))
            SetName(name);
    }

    if ((openFlags_ & kOpenDescribeOnly) == 0 && Seek(0, nullptr) == 0) return result::kNoMemory;
    info_.unitValue = kUnitValueCompressed;
    return result::kOk;
}

void CStreamFormat_MIDI::AddModuleTags() {
    if (tags_ == nullptr) return;
    openmpt_module* module = state_->module.get();
    const char* keys = openmpt_module_get_metadata_keys(module);
    if (keys == nullptr) return;
    for (const char* key = keys; *key != 0;) {
        const char* end = std::strchr(key, ';');
        const size_t length = end != nullptr ? static_cast<size_t>(end - key) : std::strlen(key);
        const char* name = TagNameOf(key, length);
        if (name != nullptr) {
            char metadata[32];
            std::snprintf(metadata, sizeof(metadata), "%.*s", static_cast<int>(length), key);
            const char* value = openmpt_module_get_metadata(module, metadata);
            if (value != nullptr && value[0] != 0) {
                if (oxa::strings::equals_nocase(name, "TITLE")) {
                    IUtil::TagAddStringC(tags_, "TNID__TITLE", value, 0, 1);
                } else if (std::strcmp(name, "FORMAT") == 0) {
                    char kind[64];
                    std::snprintf(kind, sizeof(kind), "%s", value);
                    Upper(kind);
                    IUtil::TagAddStringC(tags_, name, kind, 0, 0);
                } else {
                    IUtil::TagAddStringC(tags_, name, value, 0, 0);
                }
            }
            openmpt_free_string(value);
        }
        if (end == nullptr) break;
        key = end + 1;
    }
    openmpt_free_string(keys);
}

uint32_t CStreamFormat_MIDI::Seek(int64_t frame, int64_t* reached) {
    (void)reached;  // the position becomes the frame asked for
    if (state_ == nullptr || state_->module == nullptr) return 0;
    openmpt_module* module = state_->module.get();
    const uint32_t rate = info_.decoded.sampleRate;
    if (rate == 0) return 0;
    if (frame < 0) frame = 0;
    // The library lands on the start of the row at or after the time asked
    // for: step back until a row start at or before the target is found, then
    // render on to the target frame.
    const double target = static_cast<double>(frame) / rate;
    double guess = target, step = 0.1, landed = 0;
    for (int i = 0; i < 64; ++i) {
        landed = openmpt_module_set_position_seconds(module, guess);
        if (landed <= target || guess <= 0) break;
        guess = std::max(0.0, target - step);
        step *= 2;
    }
    state_->ended = false;
    const int64_t at = std::llround(landed * rate);
    int64_t skip = frame - at;
    float scratch[512 * kChannels];
    while (skip > 0) {
        const size_t ask = static_cast<size_t>(std::min<int64_t>(skip, 512));
        const size_t n = openmpt_module_read_interleaved_float_stereo(
            module, static_cast<int32_t>(rate), ask, scratch);
        if (n < ask) {
            state_->ended = true;  // the target lies past the end of the song
            break;
        }
        skip -= static_cast<int64_t>(n);
    }
    return 1;
}

uint32_t CStreamFormat_MIDI::Read(SStreamReadRequest* request) {
    if (request == nullptr) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (request->capacity == 0 || request->buffer == nullptr) return 0;
    if (state_ == nullptr || state_->module == nullptr) return 0;
    if (ApplyPendingSeek(this) == 0) return 0;
    if (state_->ended) {
        request->flags = kReadEnd;
        return 1;
    }
    const SAudioFormat& d = info_.decoded;
    if (d.blockAlign == 0) return 0;
    const size_t frames = request->capacity / d.blockAlign;
    const size_t n = Render(state_->module.get(), static_cast<int32_t>(d.sampleRate), frames,
                            request->buffer, d.bitsPerSample);
    // Fewer frames than asked: the song reached the point where it would loop.
    if (n < frames) state_->ended = true;
    if (n == 0) {
        // Nothing left (the loop point fell on the end of the previous Read):
        // the end, not a failure.
        if (!state_->ended) return 0;
        request->flags = kReadEnd;
        return 1;
    }
    request->delivered = static_cast<uint32_t>(n * d.blockAlign);
    request->flags = kReadShort | (state_->ended ? kReadEnd : 0);
    AdvancePosition(this, static_cast<int64_t>(n), true, true);
    return 1;
}

uint32_t CStreamFormat_MIDI::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    const uint32_t bits = wanted->bitsPerSample;
    const uint32_t channels = wanted->channels;
    const bool channelsOk = channels == 1 || channels == 2;
    if (channelsOk && ((bits == 16 && wanted->sampleKind == kSampleKindSigned) ||
                       (bits == 8 && wanted->sampleKind == kSampleKindUnsigned)))
        return result::kOk;
    SAudioFormat n = *wanted;
    if (bits == 8) {
        n.sampleKind = kSampleKindUnsigned;
    } else {
        n.sampleKind = kSampleKindSigned;
        n.bitsPerSample = 16;
    }
    if (!channelsOk) {
        // 1 unless 2 is strictly closer by |1 - candidate / channels|; with the
        // same denominator that is |channels - 2| < |channels - 1|: 3 or more.
        n.channels = channels >= 3 ? 2 : 1;
    }
    if (nearest != nullptr) NormalizeAudioFormat(nearest, &n);
    return result::kUnsupportedFormat;
}

uint32_t CStreamFormat_MIDI::CheckWriteFormat(const SAudioFormat*, SAudioFormat* nearest) {
    if (nearest != nullptr) *nearest = kUnsetAudioFormat;
    return result::kNotSupported;
}

// ---- factory and plug-in --------------------------------------------------------------------

uint32_t MIDIPlugin_Init(const SPluginInit* init, uint32_t size) {
    static const char* const kExtensions[] = {"MOD", "MDZ", "STK", "M15", "FST",  "OCT",  "S3M",
                                              "S3Z", "STM", "STZ", "IT",  "ITZ",  "XM",   "XMZ",
                                              "PTM", "PTZ", "MTM", "MTZ", "669",  "PSM",  "AM",
                                              "J2B", "DSM", "AMF", "OKT", "OKTA", nullptr};
    SFormatRegistration info = {};
    info.key = kModuleFormatKey;
    info.extensions = kExtensions;
    info.signatures = nullptr;
    info.signatureCount = 0;
    info.label = "MIDI (XM,IT,MOD,S3M)";
    info.failureLine = "   !! audio format: MIDI failed";
    info.needsReadTags = false;
    return g_plugin.Start(init, size, info, &CreateFormatFactoryFor<CStreamFormat_MIDI>);
}

void MIDIPlugin_Close() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin
