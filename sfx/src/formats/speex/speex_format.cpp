// Speex in Ogg: reading and writing over libspeex and libogg.
#include "formats/speex/speex_format.h"

#include <speex/speex.h>
#include <speex/speex_callbacks.h>
#include <speex/speex_header.h>
#include <speex/speex_preprocess.h>
#include <speex/speex_stereo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/base/file_adapter.h"
#include "formats/vorbis_comment/vorbis_comment.h"
#include "oxalib/byte_order.h"
#include "oxalib/random.h"
#include "oxalib/text.h"
#include "sfx/result.h"
#include "sfx/tag_item.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace {

// Reads and writes Speex audio in Ogg, and offers bare packet coders beside it. For reading, Pump
// moves file bytes through libogg and calls a step handler: Open runs the header step and then the
// comment step, and Read runs the audio step until the caller's buffer is full or the file ends.
// For writing, the feeder cuts the input into Speex frames, which gather in bits_ until a packet
// is complete and goes to the file as a page; Finalize pads the last packet. The set-up functions
// are shared by the stream and the codec objects, which borrow the stream's bits_.
CFormatPlugin g_plugin;

// The page pump reads the stream file in pieces of this size.
constexpr uint32_t kReadPiece = 256;
// The Speex header's library version that this decoder understands.
constexpr int kHeaderVersion = 1;
// The most frames per packet a stream may announce (encoders write 1 to 10).
constexpr int32_t kMaxFramesPerPacket = 64;

// The header is allocated by libspeex and has to go back through its own free function. As a
// deleter this covers the many early returns of SetUpSpeexDecoder.
struct HeaderFree {
    void operator()(SpeexHeader* h) const { speex_header_free(h); }
};

// Takes at most two int arguments for the format. A message longer than 159 characters is cut by
// snprintf, not overrun.
uint32_t FailF(uint32_t code, const char* format, int a, int b = 0) {
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b);
    return CStreamFormat_Base::Fail(code, text);
}

// Appends four bytes, lowest first: 258 becomes 02 01 00 00. This is the layout of the lengths and
// counts in the comment packet.
void PutLE32(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t bytes[4];
    oxa::os::store_le32(bytes, v);
    out->insert(out->end(), bytes, bytes + 4);
}

}  // namespace

CStreamFormat_SPEEX::CStreamFormat_SPEEX(IFactory* registry)
    : CStreamFormat_Base(kSpeexFormatKey, registry) {}

// Open and Create can fail halfway, so the ready flags and null checks tell which library records
// exist. Clearing a record that was never initialised would work on garbage pointers.
CStreamFormat_SPEEX::~CStreamFormat_SPEEX() {
    if (bitsReady_) speex_bits_destroy(&bits_);
    if (streamReady_) ogg_stream_clear(&stream_);
    if (syncReady_) ogg_sync_clear(&sync_);
    if (stereo_ != nullptr) speex_stereo_state_destroy(stereo_);
    if (decoder_ != nullptr) speex_decoder_destroy(decoder_);
    if (encoder_ != nullptr) speex_encoder_destroy(encoder_);
    if (preprocess_ != nullptr) speex_preprocess_state_destroy(preprocess_);
    delete[] samples_;
    delete[] packetBytes_;
}

// ---- reading --------------------------------------------------------------------------------

bool CStreamFormat_SPEEX::FillSync() {
    // Adds one piece of the file to the sync buffer. False ends the pump: at the end of the file
    // pumpResult_ stays kOk and endOfFile_ is set, while a failure leaves its code in pumpResult_.
    char* buffer = ogg_sync_buffer(&sync_, kReadPiece);
    if (buffer == nullptr) {
        pumpResult_ = result::kNoMemory;
        return false;
    }
    const uint32_t got = file_->Read(buffer, kReadPiece);
    if (got == 0) {
        endOfFile_ = true;
        return false;
    }
    // The count reported is held to the space that was requested, since libogg refuses more than
    // its buffer holds.
    if (ogg_sync_wrote(&sync_, static_cast<long>(got > kReadPiece ? kReadPiece : got)) < 0) {
        pumpResult_ = result::kReadFailed;
        return false;
    }
    return true;
}

// Feeds the handler until it stops or the file gives no more bytes. The handler gets true when a
// new page has just entered the stream, and false when packets were left from an earlier page. An
// answer of kOk does not prove that the handler reached its goal, as the end of the file answers
// kOk too; callers check decoder_ or remaining_ for that.
uint32_t CStreamFormat_SPEEX::Pump(Handler handler) {
    pumpResult_ = result::kOk;
    for (;;) {
        if (packetPending_) {
            // Cleared before the call because the handler sets it again when it leaves packets
            // behind.
            packetPending_ = false;
            if ((this->*handler)(false) == Step::kStop) return pumpResult_;
            continue;
        }
        const int found = ogg_sync_pageout(&sync_, &page_);
        if (found < 0) continue;  // bytes skipped before a page
        if (found > 0) {
            const int serial = ogg_page_serialno(&page_);
            // libogg refuses a page whose serial number differs from the stream's, so the stream
            // follows the page. The reset also drops a half-collected packet, which would
            // otherwise be joined to data of another logical stream. The handlers then compare the
            // serial with speexSerial_ to pass over foreign packets.
            if (serial != stream_.serialno) ogg_stream_reset_serialno(&stream_, serial);
            if (ogg_stream_pagein(&stream_, &page_) == 0) {
                if ((this->*handler)(true) == Step::kStop) return pumpResult_;
                continue;
            }
        }
        // Reached when the sync buffer holds no whole page, and also when the stream refused the
        // page; both need more bytes.
        if (!FillSync()) return pumpResult_;
    }
}

// Gets the next whole packet, or false when the pages taken in so far hold none. The packet's
// bytes belong to libogg and last only until the stream is next worked on.
bool CStreamFormat_SPEEX::TakePacket(ogg_packet* packet) {
    for (;;) {
        const int taken = ogg_stream_packetout(&stream_, packet);
        if (taken == 0) return false;
        if (taken > 0) break;
        // A gap in the data: the next complete packet follows.
    }
    // A packet that begins with the word Speex marks its logical stream as the one to decode. The
    // length test comes first because the comparison reads five bytes.
    if (packet->bytes > 4 && std::memcmp(packet->packet, "Speex", 5) == 0)
        speexSerial_ = stream_.serialno;
    return true;
}

CStreamFormat_SPEEX::Step CStreamFormat_SPEEX::HeaderStep(bool newPage) {
    // The header and comment steps add up the pages they take in, so that dataStart_ moves behind
    // the comments. ScanPages and Seek start from there.
    if (newPage) dataStart_ += page_.header_len + page_.body_len;
    ogg_packet packet;
    if (!TakePacket(&packet)) return Step::kGoOn;
    // The stream's first packet must be the Speex header; Open refuses the
    // stream when no decoder came of it.
    if (stream_.serialno != speexSerial_) return Step::kStop;
    // The same page may hold further packets. Without this flag the next Pump would read another
    // page before looking at them.
    packetPending_ = ogg_stream_packetpeek(&stream_, nullptr) == 1;

    SpeexDecoderSetup setup;
    const uint32_t answer =
        SetUpSpeexDecoder(packet.packet, packet.bytes, "speex: _DecodeProcessPage_Init", &setup);
    if (answer != result::kOk) {
        pumpResult_ = answer;
        return Step::kStop;
    }
    // The setup struct frees nothing by itself, so ownership passes to the members here and the
    // destructor releases them.
    decoder_ = setup.decoder;
    stereo_ = setup.stereo;
    frameSize_ = setup.frameSize;
    framesPerPacket_ = setup.framesPerPacket;
    channels_ = setup.channels;
    info_.bitRate = setup.bitRate > 0 ? static_cast<uint32_t>(setup.bitRate) : 0;
    const uint64_t frameBytes = uint64_t{channels_} * static_cast<uint32_t>(frameSize_) * 4;
    // Room for one decoded Speex frame with its channels interleaved: 320 samples in stereo need
    // 640 values.
    samples_ = new (std::nothrow) int16_t[size_t{channels_} * static_cast<size_t>(frameSize_)];
    if (samples_ == nullptr) {
        pumpResult_ = result::kNoMemory;
        return Step::kStop;
    }
    SAudioFormat& d = info_.decoded;
    d.sampleRate = setup.rate;
    d.channels = channels_;
    d.channelMask = 0;
    NormalizeAudioFormat(&d, nullptr);
    // One block is a whole packet: 160 mono samples of 4 bytes make 640 bytes a frame, and with 2
    // frames per packet 1,280 bytes. Read refuses a smaller buffer and fills whole blocks.
    d.blockAlign = static_cast<uint32_t>(frameBytes) * static_cast<uint32_t>(framesPerPacket_);
    return Step::kStop;
}

CStreamFormat_SPEEX::Step CStreamFormat_SPEEX::CommentStep(bool newPage) {
    if (newPage) dataStart_ += page_.header_len + page_.body_len;
    ogg_packet packet;
    // Packets of other logical streams that are interleaved with the Speex one are passed over
    // here.
    for (;;) {
        if (!TakePacket(&packet)) return Step::kGoOn;
        if (stream_.serialno == speexSerial_) break;
    }
    packetPending_ = ogg_stream_packetpeek(&stream_, nullptr) == 1;
    // The shortest comment packet holds two 32-bit numbers, the vendor length and the comment
    // count, which makes 8 bytes.
    if (packet.bytes <= 7) {
        pumpResult_ =
            FailF(result::kReadFailed, "speex: _DecodeProcessPage_Comments bad comments %d",
                  static_cast<int>(packet.bytes));
        return Step::kStop;
    }
    // The packet has already been taken out, so reading goes on with audio even when the tags are
    // not wanted.
    if ((openFlags_ & kOpenNoTags) != 0) return Step::kStop;

    const uint8_t* data = packet.packet;
    const size_t size = static_cast<size_t>(packet.bytes);
    size_t at = 0;
    // The next u32 as a length or count of the packet; false when it is
    // negative or missing.
    auto take = [&](size_t* value) {
        // The position never passes size, so this subtraction cannot wrap around.
        if (size - at < 4) return false;
        const int32_t v = static_cast<int32_t>(oxa::os::load_le32(data + at));
        at += 4;
        if (v < 0) return false;
        *value = static_cast<size_t>(v);
        return true;
    };
    auto bad = [this]() {
        pumpResult_ = Fail(result::kReadFailed, "speex: _DecodeProcessPage_Comments bad comments");
        return Step::kStop;
    };
    size_t vendor = 0;
    // The length is compared with what is left instead of being added to the position, so a huge
    // value cannot overflow. take has already moved the position behind the length field.
    if (!take(&vendor) || vendor > size - at) return bad();
    if (vendor >= 1 && tags_ != nullptr) {
        // Text in the packet has no terminator, so a terminated copy is made for the tag item.
        const std::string text(reinterpret_cast<const char*>(data + at), vendor);
        STagItem item = {};
        item.name = "VENDOR";
        item.kind = ::ovix::sfx::kTagKindText;
        item.data = text.c_str();
        // The size counts the terminator. A zero byte inside the vendor text ends it early, and
        // strlen keeps the size in step with that.
        item.size = static_cast<uint32_t>(std::strlen(text.c_str()) + 1);
        tags_->Add(&item);
    }
    at += vendor;
    size_t count = 0;
    if (!take(&count)) return bad();
    // The count comes from the file and has no limit of its own. It needs none, since each round
    // uses up at least four bytes and a false count soon ends in bad().
    for (size_t i = 0; i < count; ++i) {
        size_t length = 0;
        if (!take(&length) || length > size - at) return bad();
        AddVorbisComment(tags_, &info_.gain, reinterpret_cast<const char*>(data + at), length,
                         (openFlags_ & kOpenNoPictures) != 0);
        at += length;
    }
    return Step::kStop;
}

// Decodes one Speex frame from bits_ and adds it to the caller's buffer as floats. True also
// covers frames that deliver nothing, namely the terminator and the frames skipped after a seek.
// False means damaged data, with the reason in pumpResult_.
bool CStreamFormat_SPEEX::DecodeFrame() {
    const int answer = speex_decode_int(decoder_, &bits_, samples_);
    --packetFramesLeft_;
    if (answer == -1) {
        // The terminator: an encoder padded the packet's last frames with
        // it, so the packet holds no further audio.
        packetFramesLeft_ = 0;
        return true;
    }
    // A negative remainder means that the frame claimed more bits than the packet had. The rest of
    // the packet is given up, so a later Read begins with a fresh one.
    if (answer != 0 || speex_bits_remaining(&bits_) < 0) {
        packetFramesLeft_ = 0;
        pumpResult_ = Fail(result::kReadFailed, "speex: _DecodeProcessPage_Audio corrupted stream");
        return false;
    }
    // The decoder writes mono, which this call spreads to two channels in place; samples_ is sized
    // for both.
    if (channels_ == 2) speex_decode_stereo_int(samples_, frameSize_, stereo_);
    // Skipped frames are still decoded because Speex predicts from earlier frames, so the
    // decoder's memory must run up to the target.
    if (skipFrames_ > 0) {
        --skipFrames_;
        return true;
    }
    const size_t values = size_t{channels_} * static_cast<size_t>(frameSize_);
    for (size_t i = 0; i < values; ++i) {
        // Maps the 16-bit range to -1.0 up to just below 1.0: 16384 becomes 0.5 and -32768 becomes
        // -1.0.
        const float f = static_cast<float>(samples_[i]) * (1.0f / 32768.0f);
        // Copied as bytes because the caller's buffer need not be aligned for float.
        std::memcpy(cursor_ + i * 4, &f, 4);
    }
    cursor_ += values * 4;
    // Cannot wrap below zero, since AudioStep decodes only while a whole frame still fits.
    remaining_ -= static_cast<uint32_t>(values * 4);
    return true;
}

// Empties the current packet first and then takes the next one, until the buffer is full or the
// page has no packets left. A packet that does not fit entirely keeps its remaining frames in
// bits_ and packetFramesLeft_ for the next call.
CStreamFormat_SPEEX::Step CStreamFormat_SPEEX::AudioStep(bool) {
    const uint32_t frameBytes = channels_ * static_cast<uint32_t>(frameSize_) * 4;
    for (;;) {
        while (packetFramesLeft_ > 0 && remaining_ >= frameBytes)
            if (!DecodeFrame()) return Step::kStop;
        // The buffer is full. Packets still waiting in libogg are noted so that the next Pump
        // begins with them.
        if (remaining_ < frameBytes) {
            packetPending_ = ogg_stream_packetpeek(&stream_, nullptr) == 1;
            return Step::kStop;
        }
        // Checked only after the last packet's frames have been delivered. Read calls Pump again
        // while there is room, so data behind a stream's end is still looked at.
        if (packetEndsStream_) {
            packetEndsStream_ = false;
            return Step::kStop;
        }
        ogg_packet packet;
        if (!TakePacket(&packet)) return Step::kGoOn;
        if (stream_.serialno != speexSerial_) continue;
        // The bytes are copied into bits_, so the packet's memory may be reused by libogg while
        // its frames are being decoded.
        speex_bits_read_from(&bits_, reinterpret_cast<char*>(packet.packet),
                             static_cast<int>(packet.bytes));
        packetFramesLeft_ = framesPerPacket_;
        packetEndsStream_ = packet.e_o_s != 0;
    }
}

void CStreamFormat_SPEEX::ResetReading() {
    // Everything read ahead has to go before the file position changes: pages in the sync buffer,
    // packets in the stream, and frames left in bits_. Otherwise audio from the old place would
    // come out after the seek.
    ogg_sync_reset(&sync_);
    ogg_stream_reset(&stream_);
    if (bitsReady_) speex_bits_reset(&bits_);
    packetPending_ = false;
    packetFramesLeft_ = 0;
    packetEndsStream_ = false;
    skipFrames_ = 0;
    endOfFile_ = false;
}

// Counts the frames of the Speex pages from data start, a page's packets
// counted where they end. With `frame` >= 0 it stops at the first page whose
// frames reach past `frame`: *pageOffset is that page's file offset and
// *pageFrame the first frame decoded when reading resumes there (a packet
// continued from the page before is lost to the decoder). Answers the frames
// before the page found (or all frames), -1 when the file could not be read
// to its end. Leaves the sync state with data read past the count.
int64_t CStreamFormat_SPEEX::ScanPages(int64_t frame, int64_t* pageOffset, int64_t* pageFrame) {
    ogg_sync_reset(&sync_);
    if (!file_->Seek(dataStart_, ovix::kSeekBegin)) return -1;
    const int64_t perPacket = int64_t{framesPerPacket_} * frameSize_;
    int64_t offset = dataStart_;
    int64_t counted = 0;
    for (;;) {
        ogg_page page;
        // A positive answer is the length of a page, a negative one the number of bytes skipped,
        // and 0 asks for more data. Adding up both kinds keeps offset equal to the file position
        // of the next page.
        const long n = ogg_sync_pageseek(&sync_, &page);
        if (n < 0) {
            offset += -n;
            continue;
        }
        if (n > 0) {
            if (ogg_page_serialno(&page) == speexSerial_) {
                const int packets = ogg_page_packets(&page);
                const int64_t frames = perPacket * packets;
                // With 320 frames per packet, 960 counted so far and 4 packets here, a search for
                // frame 1,000 stops, as 2,240 lies past it. The answer is 960, and *pageFrame is
                // 960 too, or 1,280 when the page begins with the tail of a packet.
                if (frame >= 0 && counted + frames > frame) {
                    *pageOffset = offset;
                    *pageFrame =
                        counted + (ogg_page_continued(&page) != 0 && packets > 0 ? perPacket : 0);
                    return counted;
                }
                counted += frames;
            }
            offset += n;
            continue;
        }
        char* buffer = ogg_sync_buffer(&sync_, kReadPiece);
        if (buffer == nullptr) return -1;
        const uint32_t got = file_->Read(buffer, kReadPiece);
        // An empty read counts as the end only when the file confirms it; otherwise a read error
        // would pass for a shorter stream.
        if (got == 0) return file_->IsEof() ? counted : -1;
        if (ogg_sync_wrote(&sync_, static_cast<long>(got > kReadPiece ? kReadPiece : got)) < 0)
            return -1;
    }
}

uint32_t CStreamFormat_SPEEX::Open(const SStreamFormatRequest* request, uint32_t size) {
    auto refuse = [&] {
        if (request->format != nullptr && request->format->channels > 2)
            return result::kUnsupportedFormat;
        // A second Open or an Open after Create would lose the first one's state.
        return streamReady_ || encoder_ != nullptr ? result::kNameExists : result::kOk;
    };
    auto undo = [this] {
        // Without a decoder, Read and Seek of the failed stream answer 0.
        if (decoder_ != nullptr) speex_decoder_destroy(decoder_);
        // Set to null so that the destructor does not destroy the decoder a second time.
        decoder_ = nullptr;
    };
    return OpenFromSource(
        request, size, refuse, [this] { return OpenBody(); }, undo);
}

uint32_t CStreamFormat_SPEEX::OpenBody() {
    SAudioFormat& d = info_.decoded;
    d.sampleKind = kSampleKindFloat;
    d.bitsPerSample = 32;
    // The length stays -1, unknown, for a remote or unseekable source, where the page count below
    // is not made.
    d.totalFrames = -1;

    if (ogg_stream_init(&stream_, 0) != 0) return result::kNoMemory;
    // Each flag is set directly after its record succeeds, so a return further down leaves the
    // destructor exactly the records that exist.
    streamReady_ = true;
    speex_bits_init(&bits_);
    bitsReady_ = true;
    // speex_bits_init returns nothing; a null buffer is its sign that memory ran out.
    if (bits_.chars == nullptr) return result::kNoMemory;
    if (ogg_sync_init(&sync_) != 0) return result::kNoMemory;
    syncReady_ = true;

    uint32_t answer = Pump(&CStreamFormat_SPEEX::HeaderStep);
    if (answer != result::kOk) return answer;
    // Pump answers kOk when the file ends before a Speex header appears, so the missing decoder is
    // the sign of failure here.
    if (decoder_ == nullptr)
        return Fail(result::kReadFailed, "speex: _DecodeProcessPage_Init failed reading header");
    answer = Pump(&CStreamFormat_SPEEX::CommentStep);
    if (answer != result::kOk) return answer;

    // A stream that can be walked and rewound is counted from its pages.
    if (!file_->IsRemote() && file_->IsSeekable()) {
        int64_t offset = 0, first = 0;
        int64_t frames = ScanPages(-1, &offset, &first);
        // The count ran through the file and left its own data in the sync buffer. Both must go
        // back to the first audio page, and the end mark must be cleared, or the first Read would
        // deliver nothing.
        ogg_sync_reset(&sync_);
        if (!file_->Seek(dataStart_, ovix::kSeekBegin)) return result::kSeekFailed;
        endOfFile_ = false;
        SetTotalFrames(this, frames < 0 ? 0 : frames);
    }
    ResetStatus(this, 0);
    info_.stored = info_.decoded;
    info_.unitValue = kUnitValueCompressed;
    return result::kOk;
}

uint32_t CStreamFormat_SPEEX::Read(SStreamReadRequest* request) {
    if (request == nullptr) return 0;
    // Both results are cleared before any test, so a refused call reports no data from an earlier
    // request.
    request->delivered = 0;
    request->flags = 0;
    if (decoder_ == nullptr || file_ == nullptr || request->buffer == nullptr) return 0;
    const uint32_t block = info_.decoded.blockAlign;
    if (block == 0 || request->capacity < block) return 0;
    if (ApplyPendingSeek(this) == 0) return 0;

    // Rounded down to whole packets: a capacity of 5,000 with a block of 1,280 asks for 3,840
    // bytes.
    const uint32_t wanted = request->capacity / block * block;
    cursor_ = static_cast<uint8_t*>(request->buffer);
    remaining_ = wanted;
    uint32_t error = result::kOk;
    // Pump can return with room left, for example at a packet marked as the last of its stream, so
    // it is called until the buffer is full, the file ends or an error comes.
    while (remaining_ > 0 && !endOfFile_) {
        error = Pump(&CStreamFormat_SPEEX::AudioStep);
        if (error != result::kOk) break;
    }
    const uint32_t filled = wanted - remaining_;
    // The buffer belongs to the caller, so no pointer into it is kept after the call.
    cursor_ = nullptr;
    remaining_ = 0;
    // Frames decoded before an error are still delivered, marked as a short read. The call fails
    // only when there are none.
    if (error != result::kOk && filled == 0) return 0;
    spx_int32_t bitRate = 0;
    // Asked again after each read because a Speex stream may change its bit rate from frame to
    // frame.
    speex_decoder_ctl(decoder_, SPEEX_GET_BITRATE, &bitRate);
    if (bitRate > 0) info_.bitRate = static_cast<uint32_t>(bitRate);
    uint32_t flags = 0;
    if (filled < wanted) flags |= kReadShort;
    if (endOfFile_) flags |= kReadEnd;
    request->delivered = filled;
    request->flags = flags;
    // The position counts sample frames of 4 bytes per channel: 3,840 mono bytes advance it by
    // 960.
    AdvancePosition(this, filled / (channels_ * 4), true, true);
    return 1;
}

// Seeks to the page that holds the frame and decodes from there, dropping
// the whole Speex frames before the one that holds the target.
uint32_t CStreamFormat_SPEEX::Seek(int64_t frame, int64_t* reached) {
    if (decoder_ == nullptr || file_ == nullptr) return 0;
    ResetReading();
    if (frame <= 0) {
        if (!file_->Seek(dataStart_, ovix::kSeekBegin)) return 0;
        if (reached != nullptr) *reached = 0;
        return 1;
    }
    // An offset that stays -1 tells that the scan found no page reaching past the frame, which
    // means the target lies at or behind the end.
    int64_t offset = -1, first = 0;
    const int64_t counted = ScanPages(frame, &offset, &first);
    // The scan leaves bytes read past the page in the sync buffer; they must not be taken for data
    // of the new position.
    ogg_sync_reset(&sync_);
    if (counted < 0) return 0;
    int64_t at = counted;  // past the end: reading ends at once
    if (offset >= 0) {
        if (!file_->Seek(offset, ovix::kSeekBegin)) return 0;
        // The division drops only whole frames. With first 960, target 1,500 and 160 samples a
        // frame, 3 frames are skipped and *reached is 1,440, so the caller lands at or before the
        // target by less than one frame.
        if (first < frame) skipFrames_ = (frame - first) / frameSize_;
        at = first + skipFrames_ * frameSize_;
    }
    if (reached != nullptr) *reached = at;
    return 1;
}

uint32_t CStreamFormat_SPEEX::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    return CheckInt16OrFloat32Read(wanted, nearest);
}

// Accepts 16-bit signed samples in one or two channels. The rate is not judged here;
// SetUpSpeexEncoder refuses 0 and values beyond a signed int.
uint32_t CStreamFormat_SPEEX::CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    if (wanted->sampleKind == kSampleKindSigned && wanted->bitsPerSample == 16 &&
        wanted->channels >= 1 && wanted->channels <= 2)
        return result::kOk;
    if (nearest != nullptr) {
        SAudioFormat n = *wanted;
        n.sampleKind = kSampleKindSigned;
        n.bitsPerSample = 16;
        n.validBits = 0;
        // Brings the count into the range Speex can carry: 0 becomes 1, and 6 becomes 2.
        n.channels = wanted->channels < 1 ? 1 : (wanted->channels > 2 ? 2 : wanted->channels);
        NormalizeAudioFormat(nearest, &n);
    }
    return result::kUnsupportedFormat;
}

// ---- writing --------------------------------------------------------------------------------

uint32_t CStreamFormat_SPEEX::SetUpEncoder() {
    SpeexEncoderSetup setup;
    // Takes target_ by pointer because the set-up fills in a missing nominal bit rate. When it
    // fails it has released what it made, so nothing is left to free here.
    const uint32_t answer = SetUpSpeexEncoder(&target_, &setup);
    if (answer != result::kOk) return answer;
    encoder_ = setup.encoder;
    preprocess_ = setup.preprocess;
    frameSize_ = setup.frameSize;
    framesPerPacket_ = setup.framesPerPacket;
    lookahead_ = setup.lookahead;
    modeId_ = setup.modeId;
    return result::kOk;
}

bool CStreamFormat_SPEEX::FlushPages() {
    ogg_page page;
    // Flushing forces a page out even when it is nearly empty. Each packet thus reaches the file
    // at once, and the two header packets get pages of their own, as Speex in Ogg needs.
    while (ogg_stream_flush(&stream_, &page) != 0) {
        const auto header = static_cast<uint32_t>(page.header_len);
        const auto body = static_cast<uint32_t>(page.body_len);
        if (file_->Write(page.header, header) != header || file_->Write(page.body, body) != body) {
            // The mark is never taken back here. Write refuses further data once it is set, and
            // Finalize then works out how much audio the file holds.
            writeFailed_ = true;
            return false;
        }
        // Pairs the file position after this page with the samples encoded so far, so that
        // Finalize can turn the size of a broken file into a frame count.
        held_.Note(file_->Tell(), int64_t{frameSize_} * framesEncoded_);
    }
    return true;
}

uint32_t CStreamFormat_SPEEX::WriteHeaders() {
    const char* version = nullptr;
    speex_lib_ctl(SPEEX_LIB_GET_VERSION_STRING, &version);
    char vendor[128];
    std::snprintf(vendor, sizeof(vendor), "oVixSFX library / %s",
                  version != nullptr ? version : "");
    std::vector<std::string> comments;
    // The comments are gathered first because their number stands in front of them in the packet.
    ForEachVorbisComment(tags_, [&comments](const char* name, const char* value) {
        std::string c = name;
        c += '=';
        c += value;
        comments.push_back(std::move(c));
    });
    std::vector<uint8_t> packet;
    const size_t vendorLength = std::strlen(vendor);
    // The packet is the vendor length and text, the comment count, then a length and text for each
    // comment. CommentStep reads the same layout back.
    PutLE32(&packet, static_cast<uint32_t>(vendorLength));
    packet.insert(packet.end(), vendor, vendor + vendorLength);
    PutLE32(&packet, static_cast<uint32_t>(comments.size()));
    for (const std::string& c : comments) {
        PutLE32(&packet, static_cast<uint32_t>(c.size()));
        packet.insert(packet.end(), c.begin(), c.end());
    }

    // The stream state gets the stream's serial number now.
    ogg_stream_clear(&stream_);
    // If the init below fails, the cleared flag keeps the destructor away from the record.
    streamReady_ = false;
    if (ogg_stream_init(&stream_, static_cast<int>(oxa::random::next_u32())) != 0)
        return result::kEncoderFailed;
    streamReady_ = true;
    speexSerial_ = stream_.serialno;

    int headerSize = 0;
    char* headerBytes =
        MakeSpeexHeaderPacket(target_.format.sampleRate, channels_, modeId_,
                              target_.bitRateMode == 1, framesPerPacket_, &headerSize);
    if (headerBytes == nullptr) return result::kNoMemory;
    ogg_packet op = {};
    op.packet = reinterpret_cast<unsigned char*>(headerBytes);
    op.bytes = headerSize;
    op.b_o_s = 1;
    op.granulepos = 0;
    op.packetno = 0;
    // libogg copies the packet's bytes, so the header can be freed directly afterwards.
    ogg_stream_packetin(&stream_, &op);
    speex_header_free(headerBytes);
    // The flush between the two packets ends the first page, which keeps the Speex header alone on
    // it; a reader identifies the stream by that page.
    if (!FlushPages()) return result::kInvalidFile;
    op = {};
    op.packet = packet.data();
    op.bytes = static_cast<long>(packet.size());
    op.granulepos = 0;
    op.packetno = 1;
    ogg_stream_packetin(&stream_, &op);
    if (!FlushPages()) return result::kInvalidFile;
    return result::kOk;
}

uint32_t CStreamFormat_SPEEX::Create(const SStreamFormatRequest* request, uint32_t size) {
    auto refuse = [&] { return TakeWriteTarget(request, streamReady_ || encoder_ != nullptr); };
    auto undo = [this] {
        // Without an encoder, Write and Finalize of the failed stream do nothing.
        if (encoder_ != nullptr) speex_encoder_destroy(encoder_);
        encoder_ = nullptr;
    };
    return CreateToTarget(
        request, size, refuse, [this] { return CreateBody(); }, undo);
}

uint32_t CStreamFormat_SPEEX::CreateBody() {
    channels_ = target_.format.channels;
    MakeAudioFormat(&info_.decoded, channels_, 16, target_.format.sampleRate);
    if (ogg_stream_init(&stream_, 0) != 0) return result::kNoMemory;
    streamReady_ = true;
    speex_bits_init(&bits_);
    bitsReady_ = true;
    if (bits_.chars == nullptr) return result::kNoMemory;

    uint32_t answer = SetUpEncoder();
    if (answer != result::kOk) return answer;
    answer = WriteHeaders();
    if (answer != result::kOk) return answer;

    // One Speex frame of 16-bit input: 320 samples in stereo are 1,280 bytes. When writing, the
    // block is a frame, whereas in reading it is a whole packet.
    const uint32_t frameBytes = static_cast<uint32_t>(frameSize_) * channels_ * 2;
    info_.decoded.blockAlign = frameBytes;
    // One byte for each sample of a single channel, such as 320 bytes for two frames of 160.
    // Stereo needs no second share, as it is mixed to mono with a little side information, and
    // Speex codes well below 8 bits a sample.
    packetCapacity_ = static_cast<uint32_t>(frameSize_) * static_cast<uint32_t>(framesPerPacket_);
    packetBytes_ = new (std::nothrow) uint8_t[packetCapacity_];
    samples_ = new (std::nothrow) int16_t[size_t{channels_} * static_cast<size_t>(frameSize_)];
    if (packetBytes_ == nullptr || samples_ == nullptr) return result::kNoMemory;
    // The feeder gathers writes of any size into blocks of one Speex frame and calls EncodeBlock
    // for them. The callback is static and finds its stream again through owner, so the stream
    // must not move while the feeder is in use.
    feeder_.callback = &CStreamFormat_SPEEX::EncodeBlock;
    feeder_.blockSize = frameBytes;
    feeder_.owner = this;
    feeder_.run = false;
    info_.stored = info_.decoded;
    ResetStatus(this, 0);
    return result::kOk;
}

bool CStreamFormat_SPEEX::EncodeBlock(::ovix::sfx::BlockWriter* writer, const uint8_t* block,
                                      uint32_t) {
    return static_cast<CStreamFormat_SPEEX*>(writer->owner)->EncodeFrame(block);
}

bool CStreamFormat_SPEEX::EncodeFrame(const uint8_t* block) {
    // The steps below change the samples in place, and the input block is const.
    std::memcpy(samples_, block, size_t{channels_} * static_cast<size_t>(frameSize_) * 2);
    ++framesEncoded_;
    // The order matters. The stereo call puts its side information into bits_ and mixes the
    // samples down to mono; the preprocessor and the encoder then work on that mono signal, and
    // the decoder meets the side information before the frame.
    if (channels_ == 2) speex_encode_stereo_int(samples_, frameSize_, &bits_);
    if (preprocess_ != nullptr) speex_preprocess_run(preprocess_, samples_);
    speex_encode_int(encoder_, samples_, &bits_);
    // Frames gather in bits_ until the packet is full: with 4 frames per packet, frames 1 to 3
    // return here and the fourth writes.
    if (framesEncoded_ % framesPerPacket_ != 0) return true;
    speex_bits_insert_terminator(&bits_);
    return WritePacket(false);
}

bool CStreamFormat_SPEEX::WritePacket(bool last) {
    const int bytes = speex_bits_write(&bits_, reinterpret_cast<char*>(packetBytes_),
                                       static_cast<int>(packetCapacity_));
    // Emptied as soon as the bytes are out, so that the next packet does not repeat this one's
    // frames.
    speex_bits_reset(&bits_);
    ogg_packet op = {};
    op.packet = packetBytes_;
    op.bytes = bytes;
    op.e_o_s = last ? 1 : 0;
    // The granule position is the number of samples a decoder can give out by the end of this
    // packet, so the encoder's delay is taken off: 10 frames of 320 with a lookahead of 143 give
    // 3,057.
    op.granulepos = int64_t{frameSize_} * framesEncoded_ - lookahead_;
    // Numbers 0 and 1 belong to the header and comment packets. With 4 frames per packet, the
    // first audio packet is written at framesEncoded_ 4 and gets 2 + 1 - 1 = 2.
    op.packetno = 2 + framesEncoded_ / framesPerPacket_ - 1;
    ogg_stream_packetin(&stream_, &op);
    return FlushPages();
}

uint32_t CStreamFormat_SPEEX::Write(const void* data, uint32_t bytes) {
    // After a page the file did not take the stream is broken from there:
    // the caller learns of it instead of its audio going on into nothing.
    if (encoder_ == nullptr || data == nullptr || file_ == nullptr || writeFailed_) return 0;
    if (bytes == 0) return 0;
    const uint32_t taken = feeder_.Write(data, bytes);
    // A page that could not be written is a failed write, not a taken one.
    if (taken == 0 || writeFailed_) return 0;
    // One sample frame is 2 bytes per channel, so 1,280 stereo bytes advance the position by 320.
    AdvancePosition(this, taken / (channels_ * 2), true, false);
    return bytes;
}

uint32_t CStreamFormat_SPEEX::Finalize() {
    if (encoder_ == nullptr || file_ == nullptr) return result::kNotPrepared;
    if (writeFailed_) {
        // The file keeps the whole pages that reached it: its position says
        // how many frames they hold (unknown size: what was taken stands).
        const int64_t held = held_.Within(file_adapter::Size(file_));
        if (held >= 0) AdvancePosition(this, held, false, false);
        return result::kOk;
    }
    // Packets that came out full are already in the file, and no padding is needed.
    if (framesEncoded_ % framesPerPacket_ == 0) return result::kOk;
    while (framesEncoded_ % framesPerPacket_ != 0) {
        // The terminator code pads the packet's missing frames.
        speex_bits_pack(&bits_, 15, 5);
        // The padded frames are counted as well, because WritePacket derives the granule position
        // and packet number from this field. With 4 frames per packet and 5 encoded, three are
        // added to reach 8, and the packet gets number 3.
        ++framesEncoded_;
    }
    WritePacket(true);
    return result::kOk;
}

// ---- shared coder set-up ----------------------------------------------------------------------

uint32_t SetUpSpeexEncoder(SStreamFormatTarget* target, SpeexEncoderSetup* out) {
    *out = SpeexEncoderSetup{};
    // These values are the defaults. The caller's struct is copied over them from the front, so a
    // shorter one leaves the later fields as set here.
    SpeexEncodeParams p = {kSpeexFormatKey, 10.0f, 2, 1, 0, 0, 0, 0, 0, 0, 0};
    if (target->encoderParams != nullptr && target->encoderParamsSize != 0) {
        const uint32_t take = target->encoderParamsSize < sizeof(p)
                                  ? target->encoderParamsSize
                                  : static_cast<uint32_t>(sizeof(p));
        std::memcpy(&p, target->encoderParams, take);
        // The key pointer must have been copied completely before it is followed, hence the size
        // test first.
        if (take < sizeof(const char*) || !oxa::strings::equals_nocase(p.key, kSpeexFormatKey))
            return result::kBadArgument;
    }
    // 0 means 1, while a negative count or one above 10 becomes 10.
    const int32_t framesPerPacket = p.framesPerPacket == 0 ? 1
                                    : (p.framesPerPacket < 0 || p.framesPerPacket > 10)
                                        ? 10
                                        : p.framesPerPacket;
    const uint32_t rate = target->format.sampleRate;
    if (rate == 0 || rate > 0x7FFFFFFFu) return result::kUnsupportedFormat;
    // The rate picks the Speex band: 8,000 Hz takes narrowband, 16,000 wideband and 32,000
    // ultra-wideband. A rate between them uses the band its range falls in, and the encoder is
    // told the true rate below.
    const int modeId = rate <= 11025   ? SPEEX_MODEID_NB
                       : rate <= 24000 ? SPEEX_MODEID_WB
                                       : SPEEX_MODEID_UWB;
    const SpeexMode* mode = speex_lib_get_mode(modeId);
    if (mode == nullptr) return result::kUnsupportedFormat;
    SpeexEncoderSetup s;
    s.encoder = speex_encoder_init(mode);
    if (s.encoder == nullptr) return result::kEncoderFailed;
    s.framesPerPacket = framesPerPacket;
    s.modeId = modeId;
    spx_int32_t r = static_cast<spx_int32_t>(rate);
    speex_encoder_ctl(s.encoder, SPEEX_SET_SAMPLING_RATE, &r);

    SStreamFormatTarget& t = *target;
    // A missing nominal rate is derived from the limits: 8,000 and 24,000 give 16,000, a maximum
    // of 24,000 alone gives 21,000, and a minimum alone is taken as it is. The result is written
    // to the caller's target. With no limits it stays 0, and the quality decides.
    if (t.nominalBitRate == 0) {
        if (t.minBitRate != 0 && t.maxBitRate != 0)
            t.nominalBitRate = static_cast<uint32_t>((uint64_t{t.minBitRate} + t.maxBitRate) / 2);
        else if (t.maxBitRate != 0)
            t.nominalBitRate = static_cast<uint32_t>(t.maxBitRate * 0.875);
        else
            t.nominalBitRate = t.minBitRate;
    }
    float quality = p.quality;
    // Written as a negated test so that a NaN also becomes 0; a plain comparison with 0 would let
    // it through.
    if (!(quality >= 0.0f)) quality = 0.0f;
    if (quality > 10.0f) quality = 10.0f;
    // Constant and average bit rate take a whole quality level, so 7.5 becomes 8, while the
    // variable mode below uses the unrounded value.
    int level = static_cast<int>(std::lround(quality));
    auto clampRate = [](uint32_t v) {
        return static_cast<spx_int32_t>(v > 0x7FFFFFFFu ? 0x7FFFFFFFu : v);
    };
    // Quality is set first and the bit rate after it, because both choose the coding mode and the
    // later call wins. A given bit rate therefore overrides the quality.
    if (t.bitRateMode == 0) {
        speex_encoder_ctl(s.encoder, SPEEX_SET_QUALITY, &level);
        if (t.nominalBitRate != 0) {
            spx_int32_t b = clampRate(t.nominalBitRate);
            speex_encoder_ctl(s.encoder, SPEEX_SET_BITRATE, &b);
        }
    } else if (t.bitRateMode == 2) {
        speex_encoder_ctl(s.encoder, SPEEX_SET_QUALITY, &level);
        if (t.nominalBitRate != 0) {
            spx_int32_t b = clampRate(t.nominalBitRate);
            speex_encoder_ctl(s.encoder, SPEEX_SET_ABR, &b);
        }
    } else if (t.bitRateMode == 1) {
        int on = 1;
        speex_encoder_ctl(s.encoder, SPEEX_SET_VBR, &on);
        speex_encoder_ctl(s.encoder, SPEEX_SET_VBR_QUALITY, &quality);
        if (t.maxBitRate != 0) {
            spx_int32_t b = clampRate(t.maxBitRate);
            speex_encoder_ctl(s.encoder, SPEEX_SET_VBR_MAX_BITRATE, &b);
        }
    }
    speex_encoder_ctl(s.encoder, SPEEX_GET_FRAME_SIZE, &s.frameSize);
    speex_encoder_ctl(s.encoder, SPEEX_GET_LOOKAHEAD, &s.lookahead);
    // The frame size is used for buffer sizes and as a divisor later, so a value below 1 ends the
    // set-up here.
    if (s.frameSize < 1) {
        FreeSpeexEncoder(&s);
        return result::kEncoderFailed;
    }
    // The preprocessor is made only when one of its functions is wanted; EncodeFrame skips a null
    // one. Each of its settings is then given explicitly, so a function not asked for is switched
    // off.
    if (p.denoise > 0 || p.agc > 0 || p.dereverb != 0) {
        s.preprocess = speex_preprocess_state_init(s.frameSize, static_cast<int>(rate));
        if (s.preprocess == nullptr) {
            FreeSpeexEncoder(&s);
            return result::kNoMemory;
        }
        SpeexPreprocessState* pp = s.preprocess;
        int denoise = p.denoise > 0 ? 1 : 0;
        speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
        int dereverb = p.dereverb;
        speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_DEREVERB, &dereverb);
        int agc = p.agc > 0 ? 1 : 0;
        speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_AGC, &agc);
        // One more frame of delay is allowed for the preprocessor. WritePacket subtracts the
        // lookahead from the granule positions, so this shifts them accordingly.
        s.lookahead += s.frameSize;
    }
    int on = 1;
    if (p.vad > 0) speex_encoder_ctl(s.encoder, SPEEX_SET_VAD, &on);
    if (p.dtx > 0) speex_encoder_ctl(s.encoder, SPEEX_SET_DTX, &on);
    if (p.highpass > 0) speex_encoder_ctl(s.encoder, SPEEX_SET_HIGHPASS, &on);
    *out = s;
    return result::kOk;
}

// Resetting the struct lets the function be called again on the same setup. The encoder's
// destructor relies on that after a failed Open.
void FreeSpeexEncoder(SpeexEncoderSetup* setup) {
    if (setup->encoder != nullptr) speex_encoder_destroy(setup->encoder);
    if (setup->preprocess != nullptr) speex_preprocess_state_destroy(setup->preprocess);
    *setup = SpeexEncoderSetup{};
}

// Answers a packet allocated by libspeex, which the caller must release with speex_header_free, or
// null when the mode is unknown. Used for the Ogg stream and for the bare encoder, so both
// announce the same fields.
char* MakeSpeexHeaderPacket(uint32_t rate, uint32_t channels, int modeId, bool vbr,
                            int32_t framesPerPacket, int* size) {
    const SpeexMode* mode = speex_lib_get_mode(modeId);
    if (mode == nullptr) return nullptr;
    SpeexHeader header;
    speex_init_header(&header, static_cast<int>(rate), static_cast<int>(channels), mode);
    header.vbr = vbr ? 1 : 0;
    header.frames_per_packet = framesPerPacket;
    header.nb_channels = static_cast<spx_int32_t>(channels);
    return speex_header_to_packet(&header, size);
}

uint32_t SetUpSpeexDecoder(const void* packet, long bytes, const char* who,
                           SpeexDecoderSetup* out) {
    *out = SpeexDecoderSetup{};
    // Puts the caller's name in front of the message, so that errors of the stream and of the bare
    // decoder can be told apart. Both buffers cut longer text.
    auto fail = [who](uint32_t code, const char* what, int a = 0, int b = 0) {
        char tail[128];
        std::snprintf(tail, sizeof(tail), what, a, b);
        char text[200];
        std::snprintf(text, sizeof(text), "%s %s", who, tail);
        return CStreamFormat_Base::Fail(code, text);
    };
    // The length is passed on as an int below, so larger values must be refused before the cast.
    if (packet == nullptr || bytes <= 0 || bytes > 0x7FFFFFFF)
        return fail(result::kReadFailed, "failed reading header");
    std::unique_ptr<SpeexHeader, HeaderFree> header(speex_packet_to_header(
        static_cast<char*>(const_cast<void*>(packet)), static_cast<int>(bytes)));
    if (header == nullptr) return fail(result::kReadFailed, "failed reading header");
    const SpeexHeader& h = *header;
    // The mode comes from the file and is checked before it is used to look up a mode.
    if (h.mode < 0 || h.mode > 2) return fail(result::kReadFailed, "wrong mode %d", h.mode);
    const SpeexMode* mode = h.mode == 0 ? &speex_nb_mode : speex_lib_get_mode(h.mode);
    if (mode == nullptr)
        return fail(result::kReadFailed, "no predefined structure for mode %d", h.mode);
    if (h.speex_version_id > kHeaderVersion)
        return fail(result::kReadFailed, "wrong lib version %d, acceptable %d", h.speex_version_id,
                    kHeaderVersion);
    if (mode->bitstream_version != h.mode_bitstream_version)
        return fail(result::kReadFailed, "wrong bitstream version %d, acceptable %d",
                    h.mode_bitstream_version, mode->bitstream_version);
    // Speex carries one channel, or two as intensity stereo; a rate must be
    // positive. Anything else cannot be laid out in the announced format.
    if (h.nb_channels < 1 || h.nb_channels > 2 || h.rate < 1)
        return fail(result::kReadFailed, "wrong channels %d or rate %d", h.nb_channels, h.rate);
    SpeexDecoderSetup s;
    s.decoder = speex_decoder_init(mode);
    if (s.decoder == nullptr)
        return fail(result::kNoMemory, "wrong speex version %d, acceptable %d", h.speex_version_id,
                    kHeaderVersion);
    // The reference decoder's default: perceptual enhancement on.
    int enhance = 1;
    speex_decoder_ctl(s.decoder, SPEEX_SET_ENH, &enhance);
    spx_int32_t rate = h.rate;
    speex_decoder_ctl(s.decoder, SPEEX_SET_SAMPLING_RATE, &rate);
    speex_decoder_ctl(s.decoder, SPEEX_GET_FRAME_SIZE, &s.frameSize);
    // Read before any audio has been decoded, so it is a first value; Read asks again while
    // decoding.
    speex_decoder_ctl(s.decoder, SPEEX_GET_BITRATE, &s.bitRate);
    s.channels = static_cast<uint32_t>(h.nb_channels);
    s.rate = static_cast<uint32_t>(h.rate);
    // The stereo side information travels inside the packets. The handler stores it in s.stereo,
    // from which speex_decode_stereo_int later spreads the mono signal.
    if (s.channels == 2) {
        s.stereo = speex_stereo_state_init();
        if (s.stereo == nullptr) {
            FreeSpeexDecoder(&s);
            return result::kNoMemory;
        }
        SpeexCallback callback = {};
        callback.callback_id = SPEEX_INBAND_STEREO;
        callback.func = speex_std_stereo_request_handler;
        // The callback keeps a pointer to the state itself and not to the local struct, so it
        // stays valid when s is copied to *out.
        callback.data = s.stereo;
        speex_decoder_ctl(s.decoder, SPEEX_SET_HANDLER, &callback);
    }
    // A header that gives no positive count is read as one frame per packet.
    s.framesPerPacket = h.frames_per_packet < 1 ? 1 : h.frames_per_packet;
    // One block is one packet of decoded frames, and callers size their
    // buffers by it: a packet count from the file is bounded first.
    if (s.frameSize < 1 || s.framesPerPacket > kMaxFramesPerPacket) {
        // *out is still empty on this path, so the caller could not release what was made; it has
        // to happen here.
        FreeSpeexDecoder(&s);
        return fail(result::kReadFailed, "wrong frames per packet %d", h.frames_per_packet);
    }
    *out = s;
    return result::kOk;
}

void FreeSpeexDecoder(SpeexDecoderSetup* setup) {
    if (setup->stereo != nullptr) speex_stereo_state_destroy(setup->stereo);
    if (setup->decoder != nullptr) speex_decoder_destroy(setup->decoder);
    *setup = SpeexDecoderSetup{};
}

// ---- codec objects --------------------------------------------------------------------------

uint32_t CStreamFormat_SPEEX::PrepareCodecRecords(bool reading) {
    // The records are made once and then kept, so several codec objects of one stream can call
    // this in turn. The sync record is needed for reading alone.
    if (!streamReady_) {
        if (ogg_stream_init(&stream_, 0) != 0) return result::kNoMemory;
        streamReady_ = true;
    }
    if (!bitsReady_) {
        speex_bits_init(&bits_);
        bitsReady_ = true;
        if (bits_.chars == nullptr) return result::kNoMemory;
    }
    if (reading && !syncReady_) {
        if (ogg_sync_init(&sync_) != 0) return result::kNoMemory;
        syncReady_ = true;
    }
    return result::kOk;
}

uint32_t CStreamFormat_SPEEX::QueryInterface(const ovix::SIdRecord* id, void** out) {
    if (out == nullptr) return result::kInvalidHandle;
    if (id == nullptr) return result::kBadArgument;
    // The version and module must match before the class is looked at. An unknown class gets the
    // same answer, kNotFound.
    if (id->version != 1 || id->module_id != kEngineFamily) return result::kNotFound;
    if (id->class_id == kIdSpeexDecoder) {
        auto* decoder = new (std::nothrow) CStreamFormat_SPEEX_Decoder(this);
        if (decoder == nullptr) return result::kNoMemory;
        *out = static_cast<IStreamFormat::IDecoder*>(decoder);
        return result::kOk;
    }
    if (id->class_id == kIdSpeexEncoder) {
        auto* encoder = new (std::nothrow) CStreamFormat_SPEEX_Encoder(this);
        if (encoder == nullptr) return result::kNoMemory;
        *out = static_cast<IStreamFormat::IEncoder*>(encoder);
        return result::kOk;
    }
    return result::kNotFound;
}

CStreamFormat_SPEEX_EncDecBase::CStreamFormat_SPEEX_EncDecBase(CStreamFormat_SPEEX* format)
    : format_(format) {
    // The codec objects work in the stream's bits_, so they hold a reference that keeps the stream
    // alive until their destructor gives it back. Codecs of one stream share that bit buffer, and
    // their coding calls must not overlap.
    if (format_ != nullptr) format_->AddRef();
}

CStreamFormat_SPEEX_EncDecBase::~CStreamFormat_SPEEX_EncDecBase() {
    if (format_ != nullptr) format_->Release();
}

uint32_t CStreamFormat_SPEEX_EncDecBase::CopyFormat(const SAudioFormat& format, void* out,
                                                    uint32_t size) {
    if (out == nullptr) return result::kBadArgument;
    // Copies the smaller of the two sizes: a shorter struct gets the leading fields, and in a
    // longer one the rest stays untouched.
    std::memcpy(out, &format, size < sizeof(format) ? size : sizeof(format));
    return result::kOk;
}

CStreamFormat_SPEEX_Encoder::~CStreamFormat_SPEEX_Encoder() {
    // Runs before the base destructor gives back the reference on the stream.
    FreeSpeexEncoder(&setup_);
    delete[] samples_;
    delete[] packetBytes_;
}

uint32_t CStreamFormat_SPEEX_Encoder::Open(const SStreamFormatRequest* request, uint32_t size) {
    if (format_ == nullptr) return result::kNotPrepared;
    uint32_t answer = CheckRequest(format_, request, size);
    if (answer != result::kOk) return answer;
    if (request->target == nullptr) return result::kBadArgument;
    answer = format_->CheckWriteFormat(&request->target->format, nullptr);
    if (answer != result::kOk) return answer;
    // A second Open would lose the running encoder.
    if (setup_.encoder != nullptr) return result::kAlreadyRegistered;
    // Works on a copy, because the set-up writes a derived nominal bit rate into its target and
    // the request is const.
    target_ = *request->target;
    NormalizeAudioFormat(&target_.format, nullptr);
    if (format_->PrepareCodecRecords(false) != result::kOk) return result::kNoMemory;
    bits_ = &format_->bits_;
    answer = SetUpSpeexEncoder(&target_, &setup_);
    if (answer != result::kOk) return answer;
    channels_ = target_.format.channels;
    rate_ = target_.format.sampleRate;
    SAudioFormat& f = target_.format;
    f.channelMask = DefaultChannelMask(f.channels);
    // One Speex frame of input and the feeder's block size: 320 mono samples of 16 bits are 640
    // bytes.
    f.blockAlign = static_cast<uint32_t>(setup_.frameSize) * f.channels * f.bitsPerSample / 8;
    packetCapacity_ =
        static_cast<uint32_t>(setup_.frameSize) * static_cast<uint32_t>(setup_.framesPerPacket);
    packetBytes_ = new (std::nothrow) uint8_t[packetCapacity_];
    samples_ =
        new (std::nothrow) int16_t[size_t{channels_} * static_cast<size_t>(setup_.frameSize)];
    if (packetBytes_ == nullptr || samples_ == nullptr) {
        // Leaves the encoder null again, so that GetHeader and Encode answer kNotPrepared after
        // this failure.
        FreeSpeexEncoder(&setup_);
        return result::kNoMemory;
    }
    feeder_.callback = &CStreamFormat_SPEEX_Encoder::EncodeBlock;
    feeder_.blockSize = f.blockAlign;
    feeder_.owner = this;
    feeder_.run = false;
    return result::kOk;
}

uint32_t CStreamFormat_SPEEX_Encoder::GetHeader(IStreamFormat::PacketCallback callback,
                                                void* user) {
    if (callback == nullptr) return result::kBadArgument;
    if (setup_.encoder == nullptr) return result::kNotPrepared;
    int size = 0;
    char* packet = MakeSpeexHeaderPacket(rate_, channels_, setup_.modeId, target_.bitRateMode == 1,
                                         setup_.framesPerPacket, &size);
    if (packet == nullptr) return result::kNoMemory;
    // The packet is freed right after the callback returns, so a receiver that needs it longer has
    // to copy it.
    callback(packet, static_cast<uint32_t>(size), user);
    speex_header_free(packet);
    return result::kOk;
}

uint32_t CStreamFormat_SPEEX_Encoder::GetFormat(void* out, uint32_t size) {
    return CopyFormat(target_.format, out, size);
}

uint32_t CStreamFormat_SPEEX_Encoder::Encode(const void* data, uint32_t bytes,
                                             IStreamFormat::PacketCallback callback, void* user) {
    if (data == nullptr || bytes == 0 || callback == nullptr) return result::kBadArgument;
    if (setup_.encoder == nullptr) return result::kNotPrepared;
    // Kept in members because the feeder calls EncodeFrame, whose signature has no place for them.
    // They are replaced on each call, so a packet goes to the callback of the call that completed
    // its block.
    callback_ = callback;
    user_ = user;
    return feeder_.Write(data, bytes) == bytes ? result::kOk : result::kFailed;
}

bool CStreamFormat_SPEEX_Encoder::EncodeBlock(::ovix::sfx::BlockWriter* writer,
                                              const uint8_t* block, uint32_t) {
    return static_cast<CStreamFormat_SPEEX_Encoder*>(writer->owner)->EncodeFrame(block);
}

bool CStreamFormat_SPEEX_Encoder::EncodeFrame(const uint8_t* block) {
    const int32_t frameSize = setup_.frameSize;
    std::memcpy(samples_, block, size_t{channels_} * static_cast<size_t>(frameSize) * 2);
    // Cleared for every frame, so each packet given out holds exactly one frame. The Ogg writer
    // instead gathers framesPerPacket_ frames before it writes.
    speex_bits_reset(bits_);
    if (channels_ == 2) speex_encode_stereo_int(samples_, frameSize, bits_);
    if (setup_.preprocess != nullptr) speex_preprocess_run(setup_.preprocess, samples_);
    speex_encode_int(setup_.encoder, samples_, bits_);
    // The written packet ends on a byte boundary: the last byte is padded
    // with the terminator's bits.
    const int count = speex_bits_write(bits_, reinterpret_cast<char*>(packetBytes_),
                                       static_cast<int>(packetCapacity_));
    // packetBytes_ is overwritten by the next frame, so the receiver must copy what it wants to
    // keep.
    callback_(packetBytes_, static_cast<uint32_t>(count), user_);
    return true;
}

CStreamFormat_SPEEX_Decoder::~CStreamFormat_SPEEX_Decoder() {
    FreeSpeexDecoder(&setup_);
    delete[] samples_;
}

uint32_t CStreamFormat_SPEEX_Decoder::Open(const SStreamFormatRequest* request, uint32_t size) {
    if (format_ == nullptr) return result::kNotPrepared;
    const uint32_t answer = CheckRequest(format_, request, size);
    if (answer != result::kOk) return answer;
    // The sample type is known from the start, while the rate and channels come with SetHeader.
    // Until then Decode answers kNotPrepared.
    decoded_.sampleKind = kSampleKindSigned;
    decoded_.bitsPerSample = 16;
    decoded_.totalFrames = -1;
    if (format_->PrepareCodecRecords(true) != result::kOk) return result::kNoMemory;
    bits_ = &format_->bits_;
    return result::kOk;
}

uint32_t CStreamFormat_SPEEX_Decoder::SetHeader(const void* packet, uint32_t size) {
    if (packet == nullptr || size == 0) return result::kBadArgument;
    // One header per object: a second one would overwrite the running decoder without freeing it.
    if (setup_.decoder != nullptr) return result::kAlreadyRegistered;
    const uint32_t answer =
        SetUpSpeexDecoder(packet, static_cast<long>(size), "speex: Decoder::Header", &setup_);
    if (answer != result::kOk) return answer;
    if (CheckPlayableRate("speex: Decoder::Header", setup_.rate, 0) != result::kOk) {
        // Dropping the decoder keeps Decode from running at a refused rate and lets SetHeader be
        // tried again.
        FreeSpeexDecoder(&setup_);
        return result::kUnsupportedFormat;
    }
    SAudioFormat& d = decoded_;
    d.sampleKind = kSampleKindSigned;
    d.bitsPerSample = 16;
    d.validBits = 0;
    d.totalFrames = -1;
    d.sampleRate = setup_.rate;
    d.channels = setup_.channels;
    d.channelMask = 0;
    NormalizeAudioFormat(&d, nullptr);
    // The size of a whole decoded packet: 320 samples, 2 frames and 2 channels of 2 bytes make
    // 2,560.
    d.blockAlign = static_cast<uint32_t>(setup_.frameSize) *
                   static_cast<uint32_t>(setup_.framesPerPacket) * setup_.channels * 2;
    samples_ = new (std::nothrow) int16_t[d.blockAlign / 2];
    if (samples_ == nullptr) {
        FreeSpeexDecoder(&setup_);
        return result::kNoMemory;
    }
    stored_ = d;
    return result::kOk;
}

uint32_t CStreamFormat_SPEEX_Decoder::GetFormat(void* out, uint32_t size) {
    return CopyFormat(decoded_, out, size);
}

uint32_t CStreamFormat_SPEEX_Decoder::Decode(const void* data, uint32_t size,
                                             IStreamFormat::PacketCallback callback, void* user) {
    if (data == nullptr || size == 0 || callback == nullptr) return result::kBadArgument;
    if (setup_.decoder == nullptr || bits_ == nullptr) return result::kNotPrepared;
    // The library takes the size as an int, so a larger value would turn negative in the cast.
    if (size > 0x7FFFFFFFu) return result::kBadArgument;
    speex_bits_read_from(bits_, static_cast<char*>(const_cast<void*>(data)),
                         static_cast<int>(size));
    // One decoded frame, which is what each callback receives: 320 samples in stereo are 1,280
    // bytes.
    const uint32_t frameBytes = static_cast<uint32_t>(setup_.frameSize) * setup_.channels * 2;
    while (speex_bits_remaining(bits_) > 0) {
        const int answer = speex_decode_int(setup_.decoder, bits_, samples_);
        // The terminator is a normal end: what follows in the packet is padding, and the call
        // still answers kOk.
        if (answer == -1) break;
        // A frame that claims more bits than the packet holds is damaged
        // data, not audio.
        if (answer == -2 || speex_bits_remaining(bits_) < 0) return result::kReadFailed;
        // Every frame of a bare packet begins on a byte boundary.
        speex_bits_advance(bits_, speex_bits_remaining(bits_) % 8);
        if (setup_.channels == 2)
            speex_decode_stereo_int(samples_, setup_.frameSize, setup_.stereo);
        // Called once per frame with samples_, which the next frame overwrites, so the receiver
        // has to copy the data.
        callback(samples_, frameBytes, user);
    }
    return result::kOk;
}

// ---- factory and plug-in --------------------------------------------------------------------

uint32_t SPEEXPlugin_Init(const SPluginInit* init, uint32_t size) {
    // Static, because the registration gets a pointer to this list and not a copy made here; the
    // null entry ends it.
    static const char* const kExtensions[] = {"SPX", nullptr};
    SFormatRegistration info = {};
    info.key = kSpeexFormatKey;
    info.extensions = kExtensions;
    info.signatures = nullptr;
    info.signatureCount = 0;
    info.label = "SPEEX (compressed)";
    info.failureLine = "   !! audio format: SPEEX (compressed) failed";
    info.needsReadTags = false;
    return g_plugin.Start(init, size, info, &CreateFormatFactoryFor<CStreamFormat_SPEEX>);
}

void SPEEXPlugin_Close() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin
