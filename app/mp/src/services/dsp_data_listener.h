// The player's one output listener on the engine's master mix: it hands
// every rendered block of the output bus to the analyser (PCM output) or to
// the DoP converter (DSD over PCM), by the intake its configuration chose.
// Created on the first attach and kept for the whole run; the mix calls
// Destroy when another listener replaces it, which does nothing (the player
// owns it).
//
// Threads: OnOutputData runs on the engine's render thread and neither
// allocates nor waits: Setup makes every buffer its intake fills, for the
// bus's block. Setup and Clear run on the main thread while the listener is
// off the bus.
#pragma once

#include <cstdint>

#include "services/dop_converter.h"
#include "services/dsp_analyser.h"
#include "sfx/mix.h"

namespace ovix::mp {

class CDSPDataListener final : public ovix::sfx::IOutputListener {
public:
    CDSPDataListener();
    ~CDSPDataListener() override;

    void Destroy() override {}
    void OnOutputData(uint64_t passId, ovix::sfx::bus_sample_t** channels,
                      uint32_t frames) override;
    // The file output's writer, after each wake-up's blocks: the analyser
    // learns where the burst ends.
    void OnOutputBurstEnd() override;

    // Chooses the intake for the bus (rate, channels, sample width in bits,
    // DoP carrier or not, the frames of its block: the most one call brings)
    // and sets the analyser, the converter and the waveform capture up for
    // it: DoP runs the analyser at 44100 Hz mono behind the converter thread.
    // False (no intake) for a width other than 32 or 64.
    bool Setup(int32_t rate, int32_t channels, int32_t bits, bool dop, uint32_t blockFrames);
    // Takes the intake away (the listener then ignores every block).
    void Clear();
    bool HasIntake() const { return intake_ != nullptr; }
    bool IsDop() const { return dop_; }

    CDSPAsync& Analyser() { return analyser_; }
    const CDSPAsync& Analyser() const { return analyser_; }
    CDopToPcmConverter& Converter() { return converter_; }

private:
    using Intake = void (CDSPDataListener::*)(uint64_t, void* const*, uint32_t);
    void FeedFloat(uint64_t, void* const* channels, uint32_t frames);
    void FeedDouble(uint64_t, void* const* channels, uint32_t frames);
    void CaptureDopFloat(uint64_t, void* const* channels, uint32_t frames);
    void CaptureDopDouble(uint64_t, void* const* channels, uint32_t frames);

    int32_t rate_ = 0;
    int32_t bits_ = 0;
    bool dop_ = false;
    Intake intake_ = nullptr;
    CDSPAsync analyser_;
    CDopToPcmConverter converter_;
};

// The process's listener (made on first use; main thread) and a look-up
// that never makes it (null until then): the meters and the spectrum reach
// the analyser through it.
CDSPDataListener& EnsureDspDataListener();
CDSPDataListener* GetDspDataListener();
// Deletes it (player shutdown, after it was taken off the bus).
void DeleteDspDataListener();

}  // namespace ovix::mp
