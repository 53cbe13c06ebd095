// The bus block of a master mix or sub-mix: the planar mix buffers of one
// block and everything needed to fill them once per render pass and to hand
// them on: the pass bookkeeping, the mixing into a parent bus (effects once
// per pass, output matrix, gains, filters, rate conversion) and, for a master
// bus, the output stage with its options.
//
// Single owner: a member of its render target, never copied. Everything runs
// on the rendering thread inside the mix walk, or under the master mix's lock
// (options), which the render request also holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/services.h"
#include "kernels/mix_job.h"
#include "mixer/bus_mix.h"
#include "mixer/output_convert.h"
#include "mixer/silence_detector.h"
#include "oxalib/reference_counted.h"
#include "sfx/build.h"
#include "sfx/mix.h"

namespace ovix::OVIX_SFX_NS {

class CSource;
class CSubMix;
class IRenderTarget;
class CBusEqualiser;
class CProcessorPCMToDSD;

class AudioRender : public SMixBusBlock, public oxa::noncopyable {
public:
    AudioRender();
    ~AudioRender();

    // 34 for 0 or more than 8 channels or a zero rate; 2 when the buffers or
    // the PCM-to-DSD converter cannot be had. A block rate of 0 sets up the
    // format only (a sub-mix takes its block rate from its parent).
    uint32_t Open(const SAudioFormat* format, uint64_t blockRate, uint8_t effectFlag,
                  const uint32_t* outputOrder, uint32_t dsdRate, uint32_t converterFlag);

    // -1 failure, 0 render the inputs now, 1 already rendered in this pass.
    int32_t BeginPass(AudioRender* parent, uint64_t pass, uint64_t mask);

    // Runs the sub-mix voice's effects once per pass and mixes this block
    // into `destination`. 0, or -2 when the block was not begun in `pass`.
    int32_t RenderInto(CSubMix* voice, IRenderTarget* target, AudioRender* destination,
                       uint64_t pass);

    // The frames over which a changed output gain moves (1.3 ms at 48 kHz):
    // long enough not to click, short enough to keep a level change where
    // it was made.
    static constexpr uint32_t kOutputGainMoveFrames = 64;

    // Whether the sub-mix's block of `pass` is its last before silence: it
    // was silenced since the pass before (muted, its gain set to 0) or a
    // sound of it asked to hold after this block, and the block before held
    // sound at a gain not 0. Its sounds then play this block, and the gain
    // moves down to 0 across it. Cut off at once, the sound would end in a
    // click at its last level (a fade's end, which reaches 0 between two
    // blocks). Marks the pass.
    bool ClosesIn(uint64_t pass);

    // The master output step: bytes delivered into `out`.
    uint32_t RenderOutput(void* out, uint32_t length, const SAudioFormat& format, double gain);
    void PostProcess(double* gain);

    void ClearBlock();
    void FillDopIdle(uint32_t firstChannel, uint32_t firstFrame);
    // Clears a block that nothing wrote in this pass.
    void ClearIfPending() {
        if (clearPending) ClearBlock();
    }

    // Output options.
    uint32_t SetEqualizer(const void* params, float gain);
    uint32_t SetDither(uint32_t kind);
    void SetDcOffset(float value);
    void SetPhaseInvert(uint32_t mask);
    void SetReverseStereo(uint32_t flags);
    void SetSilenceDetection(const SSilenceDetectionParams* params);
    void SetOutputListener(IOutputListener* listener);
    // Tells the output listener that a burst of rendered blocks ended.
    void EndOfBurst() {
        if (listener_ != nullptr) listener_->OnOutputBurstEnd();
    }
    void SetMonoFold(bool on) { monoFold_ = on ? 1 : 0; }

    // Inspection.
    uint64_t BlockRate() const { return blockRate_; }
    bool HasBuffers() const { return !buffers_.empty(); }
    uint32_t DitherKind() const { return ditherKind_; }
    SDitherState* DitherState(uint32_t kind) const { return kind == 2 ? dither2_ : dither1_; }
    bool DcOffsetActive() const { return dcActive_ != 0; }
    double DcOffset() const { return dcOffset_; }
    const std::vector<double>& PolarityGains() const { return polarity_; }
    const std::vector<int32_t>& ReverseOrder() const { return reverseOrder_; }
    const std::vector<int32_t>& OutputOrder() const { return outputOrder_; }
    CSilenceDetector* SilenceDetector() const { return silence_.get(); }
    bool OutputHeld() const { return silence_ && silence_->HoldsOutput(); }
    SCrossfeedState* Crossfeed() const { return crossfeed_; }
    SSurroundState* Surround() const { return surround_; }
    CBusEqualiser* Equaliser() const { return eq_; }
    float EqualiserGain() const { return eqGain_; }
    CProcessorPCMToDSD* PcmToDsd() const { return dsd_.get(); }
    const int32_t* ChannelPositions() const { return positions_; }
    uint8_t EffectFlag() const { return effectFlag_; }
    const SBusMixJob& MixJob() const { return job_; }

    // The stereo stages (each removes the other when installed).
    friend uint32_t SetupCrossfeed(AudioRender* bus, const SCrossfeedParams* params);
    friend uint32_t SetupSurround(AudioRender* bus, const SSurroundParams* params);

private:
    bool SizeBuffers();
    // Whether the gains this block goes into its parent with differ from
    // those of the block before, both blocks holding sound of the same sounds
    // (the pass's first call decides for the pass; `n` frames of `channels`
    // are looked at).
    bool GainMoves(uint64_t pass, const bus_sample_t* gains, uint32_t channels, uint32_t n);
    // Whether any of the first `frames` frames of the first `channels`
    // channels holds a sample other than 0.
    bool HoldsSound(uint32_t channels, uint32_t frames) const;
    // Copies or adds the block into `d` with the gain moving frame by frame
    // from the last block's gains to `gains`.
    void RampInto(AudioRender* d, uint32_t channels, uint32_t n, const bus_sample_t* gains);
    // Converts `count` samples as ConvertOutput (or ConvertOutputShaped) does,
    // with the output gain moving from the last block's to `gain` over the
    // first frames when that block went out just before and held sound.
    void ConvertBlock(void* out, uint32_t count, const SAudioFormat& fmt, const int32_t* order,
                      double gain);
    void FreeCrossfeed();
    void FreeSurround();

    uint64_t blockRate_ = 0;
    ChannelBuffers buffers_;
    int32_t positions_[8];
    std::vector<int32_t> outputOrder_;
    uint32_t ditherKind_ = 0;
    SDitherState* dither1_ = nullptr;
    SDitherState* dither2_ = nullptr;
    std::vector<int32_t> reverseOrder_;
    std::unique_ptr<CSilenceDetector> silence_;
    IOutputListener* listener_ = nullptr;
    SCrossfeedState* crossfeed_ = nullptr;
    SSurroundState* surround_ = nullptr;
    CBusEqualiser* eq_ = nullptr;
    float eqGain_ = 1.0f;
    std::vector<double> polarity_;
    double dcOffset_ = 0.0;
    uint8_t dcActive_ = 0;
    uint8_t monoFold_ = 0;
    uint8_t effectFlag_ = 0;
    std::unique_ptr<CProcessorPCMToDSD> dsd_;
    SBusMixJob job_;
    // What the job was last built for.
    const AudioRender* jobDestination_ = nullptr;
    const CSource* jobVoice_ = nullptr;
    uint64_t jobStamp_ = 0;
    // A gain set between blocks (a fade, a volume move, made once a block or
    // once a burst of blocks) moves across the next block frame by frame when
    // the block goes into its parent at its own rate: stepped at a block's
    // start it is a click. The gains of the last block that held sound and
    // its pass (0: none) and the mark of its sounds, and the pass decided
    // last with what it decided.
    bus_sample_t lastGains_[8] = {};
    bus_sample_t fromGains_[8] = {};
    uint64_t soundPass_ = 0;
    uint64_t lastSoundMark_ = 0;
    uint64_t gainPass_ = 0;
    bool gainMoves_ = false;
    // The pass whose block a silenced sub-mix's sounds still wrote (ClosesIn),
    // which goes into the parent with its gain moving down to 0.
    uint64_t closingPass_ = 0;
    // The same for the master output's gain (the volume, the system volume,
    // the equaliser's gain), set once a block: it moves over the first
    // kOutputGainMoveFrames frames only, so that a level change keeps to
    // the moment it was made. The pass of the last block converted (0:
    // none), whether it held sound, and its gain.
    uint64_t outputPass_ = 0;
    bool outputSounded_ = false;
    double outputGain_ = 1.0;
};

uint32_t SetupCrossfeed(AudioRender* bus, const SCrossfeedParams* params);
uint32_t SetupSurround(AudioRender* bus, const SSurroundParams* params);

}  // namespace ovix::OVIX_SFX_NS
