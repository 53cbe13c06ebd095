// The recorder's five output formats: one record per engine encoder key with
// its output PCM, bit rate and encoder option block, and the current format
// the next recording is written in. The option blocks are the engine's
// encoder records (sfx/encoder_params.h for FLAC and MP3); the recorder only
// knows the fields its settings carry and passes the other bytes unchanged.
//
// Threads: the main thread only (the recorder's owner).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "sfx/audio_format.h"

namespace ovix::mp {

// The encoder keys, in the records' order.
inline constexpr const char* kRecordWavKey = "FMT<wav>";
inline constexpr const char* kRecordFlacKey = "FMT<flac>";
inline constexpr const char* kRecordVorbisKey = "FMT<vorbis>";
inline constexpr const char* kRecordSpeexKey = "FMT<speex>";
inline constexpr const char* kRecordMpegKey = "FMT<mpeg>";
inline constexpr uint32_t kRecordFormatCount = 5;

inline constexpr uint32_t kRecordOptionsCapacity = 112;

// A bit rate as the engine's encoders take it, in bits per second.
struct SRecordBitrate {
    uint32_t mode = 0;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t nominal = 0;
    bool operator==(const SRecordBitrate&) const = default;
};

struct SRecordingFormat {
    uint32_t id = 0;                                    // lookup3 hash of the key text
    const char* key = nullptr;                          // one of the five key texts
    sfx::SAudioFormat output = sfx::kUnsetAudioFormat;  // kind -1: the captured format
    SRecordBitrate bitrate;
    uint32_t optionsSize = 0;  // bytes of the option block in use, 0: none
    std::array<uint8_t, kRecordOptionsCapacity> options{};

    // The option block's 32-bit words after its key pointer (word 0 is the
    // first after it), as the settings rows read and write them.
    uint32_t Word(uint32_t index) const;
    void SetWord(uint32_t index, uint32_t value);
    float RealWord(uint32_t index) const;
    void SetRealWord(uint32_t index, float value);
    // Whether any option byte is set: only then is the block handed on.
    bool HasOptions() const;
};

// The lookup3 id of a key text.
uint32_t RecordFormatId(const char* key);
// "wav", "flac", "ogg", "spx", "mp3" for the five keys in any letter case; null otherwise.
const char* FormatExtension(const char* key);
// The WAV codec's display name, or null for a code without one.
const char* GetWavCodecName(uint32_t code);

class CRecordingFormats {
public:
    // The five records with their defaults, WAV current.
    CRecordingFormats();

    // The record of that key (same text in any letter case), or null.
    SRecordingFormat* FindFormat(const char* key);
    const SRecordingFormat* FindFormat(const char* key) const;
    // Fills the defaults of a key into a record; an unknown key changes nothing.
    static void InitFormatDefaults(const char* key, SRecordingFormat& record);

    // The current format becomes WAV, then the record of that id when there is one.
    void SelectFormat(uint32_t id);
    // The target takes the source's fields; when it is the current format's
    // record the current format follows.
    void UpdateFormat(SRecordingFormat& target, const SRecordingFormat& source);

    // The output rate and channel mask the current format is completed with.
    void SetOutFrequency(uint32_t rate);
    void SetOutChannelMask(uint32_t mask);
    uint32_t OutFrequency() const { return outFrequency_; }
    uint32_t OutChannelMask() const { return outChannelMask_; }

    const SRecordingFormat& Current() const { return current_; }
    std::array<SRecordingFormat, kRecordFormatCount>& Records() { return records_; }

private:
    void CompleteCurrent();

    std::array<SRecordingFormat, kRecordFormatCount> records_;
    SRecordingFormat current_;
    uint32_t outFrequency_ = 0;
    uint32_t outChannelMask_ = 0;
};

}  // namespace ovix::mp
