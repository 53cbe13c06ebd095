// The Musepack stream format over libmpcdec.
#include "formats/musepack/musepack_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "formats/base/file_adapter.h"
#include "formats/base/format_plugin.h"
#include "formats/musepack/musepack_packets.h"
#include "oxalib/file.h"
#include "oxalib/fstring.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"
#include "sfx/tag_reader.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace {

CFormatPlugin g_plugin;

MPCDecodeState* StateOf(mpc_reader* reader) { return static_cast<MPCDecodeState*>(reader->data); }
ovix::IFile* FileOf(mpc_reader* reader) { return StateOf(reader)->file; }

mpc_int32_t ReaderRead(mpc_reader* reader, void* buffer, mpc_int32_t size) {
    if (size <= 0) return 0;
    const MPCDecodeState& s = *StateOf(reader);
    const int64_t at = file_adapter::Tell(s.file);
    const uint32_t got = file_adapter::Read(s.file, buffer, static_cast<uint32_t>(size));
    for (const int64_t key : s.hiddenKeys)
        if (key >= 0 && at >= 0 && key >= at && key < at + got)
            static_cast<uint8_t*>(buffer)[key - at] = 'X';
    return static_cast<mpc_int32_t>(got);
}
mpc_bool_t ReaderSeek(mpc_reader* reader, mpc_int32_t offset) {
    return file_adapter::Seek(FileOf(reader), offset, SEEK_SET) ? MPC_TRUE : MPC_FALSE;
}
mpc_int32_t ReaderTell(mpc_reader* reader) {
    return static_cast<mpc_int32_t>(file_adapter::Tell(FileOf(reader)));
}
mpc_int32_t ReaderSize(mpc_reader* reader) {
    return static_cast<mpc_int32_t>(file_adapter::Size(FileOf(reader)));
}
mpc_bool_t ReaderCanSeek(mpc_reader* reader) {
    return FileOf(reader)->IsSeekable() ? MPC_TRUE : MPC_FALSE;
}

// ---- the seek table's check ----------------------------------------------------------------
//
// The seek-table offset packet ("SO") of a version 8 stream gives where the
// seek table ("ST") lies, counted from the offset packet's start; the table's
// payload is a bit row (most significant bit first) that begins with the
// number of entries, four bits of spacing and the offset of the first audio
// packet ("AP") from the stream's start, each such number a size field.
// libmpcdec reads the table where the offset packet points, complete or not,
// and seeks by it: a table cut short or pointing elsewhere made it jump to
// random places. Such a table is not used: libmpcdec then finds its seek
// points by decoding, as in a file without one.

// Whether a seek table lies whole at `at` and points at an audio packet.
bool SeekTableSound(ovix::IFile* file, int64_t at, int64_t fileSize, int64_t streamStart) {
    SMpcPacket table;
    if (!MpcPacketAt(file, at, fileSize, &table) || std::memcmp(table.key, "ST", 2) != 0)
        return false;
    // Its first numbers are enough: a table cut short lacks them, or the
    // packet runs past the file's end.
    const std::vector<uint8_t> payload =
        MpcBytesAt(file, at + table.header,
                   static_cast<uint32_t>(std::min<uint64_t>(table.size - table.header, 64)));
    uint64_t bit = 0, entries = 0, first = 0;
    if (!MpcSizeField(payload, &bit, &entries) || entries == 0) return false;
    bit += 4;
    if (!MpcSizeField(payload, &bit, &first)) return false;
    if (first >= static_cast<uint64_t>(fileSize - streamStart)) return false;
    SMpcPacket audio;
    return MpcPacketAt(file, streamStart + static_cast<int64_t>(first), fileSize, &audio) &&
           std::memcmp(audio.key, "AP", 2) == 0;
}

// Finds the seek-table packets of a version 8 stream that libmpcdec would
// take although they are damaged or missing, and marks their keys hidden.
// The file position is left where it was.
void HideUnsoundSeekTables(MPCDecodeState* s) {
    ovix::IFile* file = s->file;
    const int64_t size = file_adapter::Size(file);
    const int64_t position = file_adapter::Tell(file);
    if (size <= 0 || position < 0 || !file->IsSeekable()) return;
    const int64_t start = MpcStreamStart(file);
    const std::vector<uint8_t> head = MpcBytesAt(file, start, 4);
    if (head.size() == 4 && std::memcmp(head.data(), "MPCK", 4) == 0) {
        int hidden = 0;
        int64_t at = start + 4;
        // The packets before the first audio packet (a few; the bound keeps
        // a damaged row short).
        for (int count = 0; count < 64 && hidden < 2; ++count) {
            SMpcPacket packet;
            if (!MpcPacketAt(file, at, size, &packet) || std::memcmp(packet.key, "AP", 2) == 0)
                break;
            if (std::memcmp(packet.key, "SO", 2) == 0) {
                // The offset is its first number (a size field of at most 9 bytes).
                const std::vector<uint8_t> payload = MpcBytesAt(
                    file, at + packet.header,
                    static_cast<uint32_t>(std::min<uint64_t>(packet.size - packet.header, 9)));
                uint64_t bit = 0, offset = 0;
                const bool pointed =
                    MpcSizeField(payload, &bit, &offset) &&
                    offset < static_cast<uint64_t>(size - at) &&
                    SeekTableSound(file, at + static_cast<int64_t>(offset), size, start);
                if (!pointed) s->hiddenKeys[hidden++] = at;
            } else if (std::memcmp(packet.key, "ST", 2) == 0 &&
                       !SeekTableSound(file, at, size, start)) {
                s->hiddenKeys[hidden++] = at;
            }
            at += static_cast<int64_t>(packet.size);
        }
    }
    file_adapter::Seek(file, position, SEEK_SET);
}

// ReplayGain of a Musepack gain field: 64.82 dB less the field in 1/256 dB.
double GainOf(mpc_uint16_t field) { return 64.82 - static_cast<int16_t>(field) / 256.0; }

// The item's text as UTF-8 ("" when absent or not a text).
std::string TextOf(ITagCollection* tags, const char* name) {
    const STagItem* item = tags != nullptr ? tags->Find(name) : nullptr;
    if (item == nullptr || item->data == nullptr || item->size == 0) return {};
    if (item->kind == kTagKindText) {
        const auto* text = static_cast<const char*>(item->data);
        return std::string(text, strnlen(text, item->size));
    }
    if (item->kind == kTagKindText16) {
        const auto* units = static_cast<const unsigned short*>(item->data);
        size_t count = 0;
        while (count < item->size / 2 && units[count] != 0) ++count;
        oxa::strings::fstring<char> utf8;
        utf8.assign_utf16(units, count);
        return std::string(utf8.c_str(), utf8.length());
    }
    return {};
}

std::string Number(double value) {
    std::string s;
    oxa::strings::append_float(s, static_cast<float>(value));
    return s;
}
std::string SignedNumber(double value) {
    const std::string s = Number(value);
    return s.empty() || s[0] == '-' ? s : "+" + s;
}

// Adds "prefix value suffix\n" when the value is not empty.
void Line(std::string& sheet, const char* prefix, const std::string& value, bool quoted,
          const char* suffix = "") {
    if (value.empty()) return;
    sheet += prefix;
    if (quoted) sheet += '"';
    sheet += value;
    if (quoted) sheet += '"';
    sheet += suffix;
    sheet += '\n';
}

}  // namespace

MPCDecodeState::~MPCDecodeState() {
    if (demuxer != nullptr) mpc_demux_exit(demuxer);
}

CStreamFormat_MPC::CStreamFormat_MPC(IFactory* registry)
    : CStreamFormat_WithState(kMpcFormatKey, registry) {}

uint32_t CStreamFormat_MPC::Open(const SStreamFormatRequest* request, uint32_t size) {
    // The demuxer reads the file: a failed open closes it before the file
    // may go back to the caller.
    return OpenFromSource(
        request, size, [this] { return OpenBody(); }, [this] { Close(); });
}

uint32_t CStreamFormat_MPC::OpenBody() {
    if (!RenewState()) return result::kNoMemory;
    MPCDecodeState& s = *state_;
    s.owner = this;
    s.file = file_;
    s.reader = {&ReaderRead, &ReaderSeek, &ReaderTell, &ReaderSize, &ReaderCanSeek, &s};
    if (const std::string damage = MpcHeaderDamage(file_); !damage.empty())
        return RefuseDamagedHeader("MPC", damage.c_str(), file_);
    HideUnsoundSeekTables(&s);
    s.demuxer = mpc_demux_init(&s.reader);
    if (s.demuxer == nullptr) return result::kNoMemory;

    mpc_streaminfo si = {};
    mpc_demux_get_info(s.demuxer, &si);
    // libmpcdec takes one or two channels only; anything else is damage.
    if (si.channels < 1 || si.channels > 2 || si.sample_freq == 0) return result::kNoMemory;
    SAudioFormat& d = info_.decoded;
    d = kUnsetAudioFormat;
    d.sampleKind = kSampleKindFloat;
    d.bitsPerSample = static_cast<uint16_t>(kBusSampleBits);
    d.sampleRate = si.sample_freq;
    d.channels = si.channels;
    // A damaged header may claim more silence than samples.
    d.totalFrames =
        si.samples > si.beg_silence ? static_cast<int64_t>(si.samples - si.beg_silence) : 0;
    NormalizeAudioFormat(&d, nullptr);
    info_.stored = d;

    const double rounded = std::round(si.average_bitrate);
    info_.bitRate = rounded >= 1.0 && rounded < 4294967296.0
                        ? static_cast<uint32_t>(rounded)
                        : d.sampleRate * d.channels * d.bitsPerSample;
    d.blockAlign *= kMpcFrameLength;
    ResetStatus(this, 0);

    ReadTagsAfterOpen(g_plugin.ReadTags(), si.tag_offset);
    if (tags_ != nullptr && mpc_demux_chap_nb(s.demuxer) > 1 &&
        tags_->Find("TNID__CUESHEET") == nullptr)
        AddCueSheet();
    if (tags_ != nullptr) {
        if (si.gain_title != 0) {
            info_.gain.track_gain = static_cast<float>(GainOf(si.gain_title));
            info_.gain.flags |= kGainTrack;
        }
        if (si.gain_album != 0) {
            info_.gain.album_gain = static_cast<float>(GainOf(si.gain_album));
            info_.gain.flags |= kGainAlbum;
        }
    }
    // The first Read positions the demuxer at the start of the audio.
    pendingSeek_.store(0);
    info_.unitValue = kUnitValueCompressed;
    return result::kOk;
}

void CStreamFormat_MPC::AddCueSheet() {
    mpc_demux* demuxer = state_->demuxer;
    const uint32_t rate = info_.decoded.sampleRate;
    std::string sheet;
    Line(sheet, "REM GENRE ", TextOf(tags_, "TNID__GENRE"), false);
    Line(sheet, "REM DATE ", TextOf(tags_, "TNID__DATE"), false);
    Line(sheet, "PERFORMER ", TextOf(tags_, "TNID__ARTIST"), true);
    Line(sheet, "TITLE ", TextOf(tags_, "TNID__ALBUM"), true);
    if (info_.gain.flags == kGainAlbum)
        Line(sheet, "REM REPLAYGAIN_ALBUM_GAIN ", SignedNumber(info_.gain.album_gain), false,
             " dB");
    std::string fileName;
    if (const char* name = file_ != nullptr ? file_->GetName() : nullptr; name != nullptr) {
        const char* base = name;
        for (const char* p = name; *p != '\0'; ++p)
            if (*p == '/' || *p == '\\') base = p + 1;
        fileName = base;
    }
    Line(sheet, "FILE ", fileName, true, " MPC");

    const ovix::SIdRecord id = {kIdTagCollection, 1, kEngineFamily};
    void* made = nullptr;
    ITagCollection* chapter = nullptr;
    if (registry_ != nullptr && registry_->QueryInterface(&id, &made) == result::kOk)
        chapter = static_cast<ITagCollection*>(made);
    const int count = chapter != nullptr ? mpc_demux_chap_nb(demuxer) : 0;
    for (int i = 1; i <= count; ++i) {
        const mpc_chap_info* info = mpc_demux_chap(demuxer, i - 1);
        if (info == nullptr) break;
        // The chapter's tag is read in place from libmpcdec's bytes.
        auto* memory = new (std::nothrow) ovix::CFileMemoryStatic();
        if (memory == nullptr) break;
        ovix::SFileMemoryArgs args = {};
        args.size = sizeof(args);
        args.data = reinterpret_cast<uint8_t*>(info->tag);
        args.length = info->tag != nullptr ? info->tag_size : 0;
        const bool opened = memory->Open(&args, "rb", ovix::kFileSeekable) == 0;
        if (opened) {
            chapter->Clear();
            ReadAPEv2Tag(chapter, memory, 0, true, nullptr, true);
            const std::string title = TextOf(chapter, "TNID__TITLE");
            if (!title.empty()) {
                char number[16];
                std::snprintf(number, sizeof(number), "%02d", i);
                sheet += "  TRACK ";
                sheet += number;
                sheet += " AUDIO\n";
                Line(sheet, "    TITLE ", title, true);
                Line(sheet, "    PERFORMER ", TextOf(chapter, "TNID__ARTIST"), true);
                Line(sheet, "    REM COMPOSER ", TextOf(chapter, "TNID__COMPOSER"), true);
                Line(sheet, "    REM ALBUM ", TextOf(chapter, "TNID__ALBUM"), true);
                Line(sheet, "    REM DATE ", TextOf(chapter, "TNID__DATE"), true);
                Line(sheet, "    REM GENRE ", TextOf(chapter, "TNID__GENRE"), true);
                Line(sheet, "    REM TRACKNUMBER ", TextOf(chapter, "TNID__TRACKNUMBER"), true);
                if (info->gain != 0)
                    Line(sheet, "    REM REPLAYGAIN_TRACK_GAIN ", SignedNumber(GainOf(info->gain)),
                         false, " dB");
                if (info->peak != 0)
                    Line(sheet, "    REM REPLAYGAIN_TRACK_PEAK ",
                         Number(std::pow(10.0, info->peak / 5120.0) / 32768.0), false);
                const uint64_t ms = rate != 0 ? info->sample * 1000 / rate : 0;
                char index[64];
                std::snprintf(index, sizeof(index), "    INDEX 01 %02d:%02d:%02d:%02d\n",
                              static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                              static_cast<int>(ms / 1000 % 60),
                              static_cast<int>(static_cast<double>(ms % 1000) * 0.075));
                sheet += index;
            }
        }
        memory->Release();
        if (!opened) break;
    }
    if (chapter != nullptr) chapter->Release();
    IUtil::TagAddStringC(tags_, "TNID__CUESHEET", sheet.c_str(),
                         static_cast<uint32_t>(sheet.size()), 1);
}

uint32_t CStreamFormat_MPC::Read(SStreamReadRequest* request) {
    if (request == nullptr || request->capacity == 0) return 0;
    if (ApplyPendingSeek(this) == 0) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (state_ == nullptr || state_->demuxer == nullptr || request->buffer == nullptr) return 0;
    MPCDecodeState& s = *state_;
    const uint32_t channels = info_.decoded.channels;
    const uint32_t frameBytes = channels * static_cast<uint32_t>(sizeof(bus_sample_t));
    const uint32_t block = frameBytes * kMpcFrameLength;
    auto* out = static_cast<uint8_t*>(request->buffer);
    uint32_t done = 0;
    while (done < request->capacity) {
        if (request->capacity - done < block) {
            request->flags |= kReadShort;
            break;
        }
        mpc_frame_info frame = {};
        frame.buffer = s.frame;
        const mpc_status status = mpc_demux_decode(s.demuxer, &frame);
        // A frame that claims more samples than a frame holds is damage too.
        if (status != MPC_STATUS_OK || (frame.bits != -1 && frame.samples > kMpcFrameLength)) {
            Fail(result::kReadFailed, "MPC: Read() error in stream");
            if (done == 0) return 0;
            break;
        }
        if (frame.bits == -1) {
            request->flags |= kReadEnd;
            break;
        }
        const uint32_t count = frame.samples * channels;
        auto* dst = reinterpret_cast<bus_sample_t*>(out + done);
        for (uint32_t i = 0; i < count; ++i) dst[i] = static_cast<bus_sample_t>(s.frame[i]);
        done += count * static_cast<uint32_t>(sizeof(bus_sample_t));
    }
    request->delivered = done;
    if (done < request->capacity) request->flags |= kReadShort;
    AdvancePosition(this, done / frameBytes, true, true);
    return 1;
}

uint32_t CStreamFormat_MPC::Seek(int64_t frame, int64_t*) {
    if (state_ == nullptr || state_->demuxer == nullptr || frame < 0) return 0;
    return mpc_demux_seek_sample(state_->demuxer, static_cast<mpc_uint64_t>(frame)) == MPC_STATUS_OK
               ? 1
               : 0;
}

uint32_t CStreamFormat_MPC::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    auto kindFor = [](uint32_t bits) { return bits <= 16 ? kSampleKindSigned : kSampleKindFloat; };
    SAudioFormat suggestion = *wanted;
    const uint32_t w = wanted->bitsPerSample;
    if (w == 8 || w == 16 || w == 32 || w == 64) {
        if (wanted->sampleKind == kindFor(w)) return result::kOk;
        suggestion.sampleKind = kindFor(w);
    } else {
        static constexpr uint16_t kWidths[] = {8, 16, 32, 64};
        const uint16_t best = NearestSampleWidth(w, kWidths, std::size(kWidths));
        suggestion.bitsPerSample = best;
        suggestion.sampleKind = kindFor(best);
    }
    if (nearest != nullptr) NormalizeAudioFormat(nearest, &suggestion);
    return result::kUnsupportedFormat;
}

// ---- plug-in entries ------------------------------------------------------------------------

uint32_t MPCPlugin_Init(const SPluginInit* init, uint32_t size) {
    static const char* const kExtensions[] = {"MPC", "MPC8", "MP+", "MPP", nullptr};
    // "MPCK" read as a little-endian 32-bit id.
    static const uint32_t kSignatures[] = {0x4B43504Du};
    static const SFormatRegistration kRegistration = {kMpcFormatKey,
                                                      kExtensions,
                                                      kSignatures,
                                                      1,
                                                      "MPC (lossless)",
                                                      "   !! audio format: MPC (lossless) failed",
                                                      true};
    return g_plugin.Start(init, size, kRegistration, &CreateFormatFactoryFor<CStreamFormat_MPC>);
}

void MPCPlugin_Close() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin
