/*
 * Runs one mix bus block by block: BeginPass opens a pass, RenderInto adds this bus to a
 * destination bus, and RenderOutput turns the finished bus into device samples. The bus is not
 * cleared when a pass opens; clearPending marks its samples as stale, and the first writer either
 * clears them or overwrites them. Gain changes are smoothed in two places, between buses by
 * GainMoves and RampInto, and at the output by ConvertBlock. Both rely on pass numbers that grow
 * by one per block to tell neighbouring blocks from a restart. Open comes before the setters that
 * read the format or the buffers.
 */
#include "mixer/audio_render.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "dsd/pcm_to_dsd.h"
#include "mixer/bus_effects.h"
#include "mixer/sub_mix.h"
#include "oxalib/memory.h"
#include "sfx/result.h"
#include "voice/source.h"

namespace ovix::OVIX_SFX_NS {

namespace {

// Gives 16-byte aligned memory with every byte zero, or null when there is none. No constructor
// runs, so T must be usable as plain zero bytes, and the memory goes back through aligned_free,
// not delete.
template <class T>
T* AllocateZeroed() {
    void* p = oxa::memory::aligned_allocate(sizeof(T), 16);
    if (p != nullptr) std::memset(p, 0, sizeof(T));
    return static_cast<T*>(p);
}

// blockRate is in thousandths of a block per second, and the count is rounded up to a multiple of
// 4: 44100 Hz at 100000 gives 441, then 444 frames, while 48000 Hz gives 480 and stays. The rate
// must not be 0, which Open and BeginPass check before they call.
uint32_t FramesPerBlock(uint32_t rate, uint64_t blockRate) {
    const uint64_t f = static_cast<uint64_t>(rate) * 1000u / blockRate;
    return static_cast<uint32_t>((f + 3) & ~uint64_t{3});
}

// The unity test in the bus sample type: |g - 1| <= tolerance x max(1, |g|),
// the tolerance 1e-8 in the 64-bit build and 1e-6 in the 32-bit one.
bool IsUnityGain(bus_sample_t g) {
    constexpr bus_sample_t kTolerance = ByBuild(1e-8, 1e-6f);
    const bus_sample_t a = std::fabs(g);
    const bus_sample_t tolerance = a < 1 ? kTolerance : std::max<bus_sample_t>(a, 1) * kTolerance;
    return std::fabs(g - 1) <= tolerance;
}

// The DoP idle pair: 24-bit words 0x059696 and 0xFA9696 in the bus scale.
constexpr double kDopIdle[2] = {static_cast<double>(0x059696) / 8388608.0,
                                -static_cast<double>(0x05696A) / 8388608.0};

}  // namespace

// Pass 0 means that no pass has begun, so BeginPass does not take it for a repeat. A position of
// -1 marks a channel entry with no speaker.
AudioRender::AudioRender() {
    format = kUnsetAudioFormat;
    frames = 0;
    for (auto& p : channelBuffers) p = nullptr;
    std::memset(gainIndex, 0, sizeof gainIndex);
    for (auto& s : speakerSlot) s = 0;
    for (auto& p : positions_) p = -1;
    passId = 0;
    passMask = 0;
    clearPending = 0;
    dopOutput = 0;
    effectsRun = 0;
    ResetBusMixJob(&job_);
}

// The bus owns its filter states, dither states and listener. The listener is ended through its
// own Destroy, not deleted here.
AudioRender::~AudioRender() {
    FreeCrossfeed();
    FreeSurround();
    oxa::memory::aligned_free(dither1_);
    oxa::memory::aligned_free(dither2_);
    dsd_.reset();
    if (listener_ != nullptr) listener_->Destroy();
    DestroyBusEqualiser(eq_);
}

// The pointer must become null: SetupCrossfeed allocates only when it finds null, and ConvertBlock
// hands the pointer on at every block.
void AudioRender::FreeCrossfeed() {
    oxa::memory::aligned_free(crossfeed_);
    crossfeed_ = nullptr;
}

void AudioRender::FreeSurround() {
    oxa::memory::aligned_free(surround_);
    surround_ = nullptr;
}

bool AudioRender::SizeBuffers() {
    return PrepareChannelBuffers(&buffers_, channelBuffers, format.channels,
                                 static_cast<uint32_t>(frames));
}

// Takes the format and, when a block rate is given, sizes the buffers and sets up the DSD
// converter. With a block rate of 0 it stops after the format, and BeginPass later takes the rate
// from the parent bus.
uint32_t AudioRender::Open(const SAudioFormat* fmt, uint64_t blockRate, uint8_t effectFlag,
                           const uint32_t* outputOrder, uint32_t dsdRate, uint32_t converterFlag) {
    if (fmt == nullptr || fmt->channels < 1 || fmt->channels > 8 || fmt->sampleRate == 0)
        return result::kUnsupportedFormat;
    // The caller may pass this bus's own format to open it again, in which case there is nothing
    // to copy.
    if (fmt != &format) format = *fmt;
    // The speaker mask must name exactly one speaker per channel, since the positions below are
    // read from it; a mask with another bit count gives way to the default for that channel count.
    if (static_cast<uint32_t>(std::popcount(format.channelMask)) != format.channels)
        format.channelMask = DefaultChannelMask(format.channels);
    for (auto& p : positions_) p = -1;
    uint32_t n = 0;
    // Channels follow the mask's bits from the lowest up: mask 0x33 has bits 0, 1, 4 and 5, so
    // channels 0 to 3 get positions 0, 1, 4 and 5, and the remaining positions stay -1.
    for (uint32_t bit = 0; bit < 32 && n < 8; ++bit) {
        if (format.channelMask & (1u << bit)) {
            positions_[n] = static_cast<int32_t>(bit);
            speakerSlot[n] = bit;
            ++n;
        }
    }
    effectFlag_ = effectFlag;
    if (outputOrder != nullptr) {
        outputOrder_.assign(outputOrder, outputOrder + format.channels);
    }
    if (blockRate == 0) return result::kOk;
    blockRate_ = blockRate;
    frames = static_cast<int32_t>(FramesPerBlock(format.sampleRate, blockRate));
    clearPending = 0;
    if (!SizeBuffers()) return result::kNoMemory;
    // This comes after the sizing because the converter is set up for the block's frame count.
    if (dsdRate != 0) {
        dsd_.reset(new (std::nothrow) CProcessorPCMToDSD());
        if (!dsd_) return result::kNoMemory;
        if (!dsd_->Setup(dsdRate, format, static_cast<uint32_t>(frames),
                         converterFlag ? CProcessorPCMToDSD::kFlagNoPairing : 0))
            return result::kNoMemory;
    }
    return result::kOk;
}

// Returns 0 when the caller has to render, 1 when this pass already holds the groups asked for,
// and -1 when the bus has no block rate or no buffers.
int32_t AudioRender::BeginPass(AudioRender* parent, uint64_t pass, uint64_t mask) {
    if (pass == passId && pass != 0) {
        // The same pass again: render once more only for groups not yet rendered.
        if ((mask & ~passMask) != 0) {
            // With passMask 1 and mask 3, group 2 is new, so the mask becomes 3 and the caller
            // renders again. clearPending is left as it is, so what the first groups wrote in this
            // pass is kept and the new ones add to it.
            passMask |= mask;
            return 0;
        }
        return 1;
    }
    if (parent != nullptr) effectFlag_ = parent->effectFlag_;
    passId = pass;
    passMask = mask;
    effectsRun = 0;
    // A bus opened without a block rate is sized here, at its first pass under a parent that has
    // one.
    if (blockRate_ == 0) {
        if (parent == nullptr || parent->blockRate_ == 0) return -1;
        blockRate_ = parent->blockRate_;
        frames = static_cast<int32_t>(FramesPerBlock(format.sampleRate, blockRate_));
        clearPending = 0;
        if (format.channels < 1 || format.channels > 8 || !SizeBuffers()) {
            // Back to 0, so that a later pass tries the sizing again instead of running on a bus
            // without buffers.
            blockRate_ = 0;
            return -1;
        }
    }
    // Only a mark: a writer that covers the whole block can then overwrite it and save the
    // clearing.
    clearPending = 1;
    return 0;
}

// Clears the full buffers and lowers the mark, so that writers after this add to the bus.
void AudioRender::ClearBlock() {
    for (size_t c = 0; c < buffers_.size(); ++c)
        std::fill(buffers_[c].begin(), buffers_[c].end(), bus_sample_t{0});
    clearPending = 0;
}

// Fills from channel c0 and frame f0 to the end of the buffers. The pair is counted from f0, not
// from the block's start: with f0 = 3, frames 3 and 5 take the first word and frame 4 the second.
void AudioRender::FillDopIdle(uint32_t c0, uint32_t f0) {
    if (buffers_.empty() || c0 >= format.channels || f0 >= buffers_[0].size()) return;
    for (uint32_t c = c0; c < format.channels && c < buffers_.size(); ++c) {
        auto& b = buffers_[c];
        for (size_t f = f0; f < b.size(); ++f)
            b[f] = static_cast<bus_sample_t>(kDopIdle[(f - f0) & 1]);
    }
}

// Runs the sub-mix's effects on this bus, works out the gains, then mixes into d by one of three
// routes: filtered, through the matrix or a rate change, or straight channel to channel. Returns
// -2 when the pass is not the one BeginPass opened, else 0, also when there was nothing to mix.
int32_t AudioRender::RenderInto(CSubMix* v, IRenderTarget* t, AudioRender* d, uint64_t pass) {
    if (pass != passId) return -2;
    if (v == nullptr || v->GetType() != kVoiceKindSubMix) return 0;
    // Nothing wrote this block in the pass: it still holds the last one.
    ClearIfPending();
    // The chain works in place on this bus, so a sub-mix with several destinations must run it
    // once per pass; a second run would process its own result.
    if (!effectsRun) {
        const auto& chain = v->EffectChain();
        if (!chain.empty())
            RunBusEffectChain(chain.data(), chain.size(), channelBuffers,
                              static_cast<uint32_t>(buffers_.size()), static_cast<uint32_t>(frames),
                              v->Format().channels, effectFlag_);
        effectsRun = 1;
    }
    // The effects have run by now even if there is no destination to mix into.
    if (d == nullptr || d->buffers_.empty()) return 0;
    CSource::OutputMatrix* om = v->GetOrCreateOutputMatrix(t);
    if (om == nullptr) return 0;
    const auto& m = om->matrix;

    BusFilter* filters[8] = {};
    bool filtered = false;
    SOutputParams* op = v->FindOutputParams(t);
    const SourceFilterArray* set = nullptr;
    // The filters set for this output replace the voice's own as a whole; the two sets are not
    // combined.
    if (op != nullptr && !op->filters.empty())
        set = &op->filters;
    else if (!v->SourceFilters().empty())
        set = &v->SourceFilters();
    if (set != nullptr) {
        for (size_t i = 0; i < set->size() && i < 8; ++i) {
            filters[i] = (*set)[i].get();
            if (filters[i] != nullptr) {
                FlushFilterState(filters[i]);
                // Raised only for a filter that exists, so a set made up of null entries still
                // takes an unfiltered route.
                filtered = true;
            }
        }
    }

    const uint32_t channels = std::min<uint32_t>(format.channels, 8);
    // A gliding gain moves on by this block, from where the last one ended.
    const CSubMix::SGlideStep glide = v->StepGlide(pass, static_cast<uint32_t>(frames));
    // gain i = channel gain i x voice gain, in the bus sample type.
    const bus_sample_t g = static_cast<bus_sample_t>(v->Gain());
    bus_sample_t gains[8];
    // The block before silence (ClosesIn, or a glide's last before its
    // sounds hold) goes in towards it.
    if (glide.closes) closingPass_ = pass;
    const bool closing = closingPass_ == pass;
    // Unity lets the routes below copy or add without multiplying. A closing block or a running
    // glide rules it out even at a gain of 1, because their gain changes within the block.
    const bool unity =
        !closing && !glide.running && (v->Status() & kSourceChannelGains) == 0 && IsUnityGain(g);
    const auto& cg = v->ChannelGains();
    // A channel without an entry counts as 1: with channel gains {0.8} and a voice gain of 0.5,
    // channel 0 gets 0.4 and the others 0.5.
    const auto channelGain = [&](uint32_t i, bus_sample_t voice) {
        return (i < cg.size() ? static_cast<bus_sample_t>(cg[i]) : bus_sample_t{1}) * voice;
    };
    for (uint32_t i = 0; i < 8; ++i) {
        if (closing)
            gains[i] = bus_sample_t{0};
        else if (unity)
            gains[i] = bus_sample_t{1};
        else
            gains[i] = channelGain(i, g);
    }

    // The job is kept between blocks and rebuilt only for another destination, another voice or a
    // changed matrix stamp. Whatever else the job is built from has to show in one of these three,
    // or the old job stays in use.
    if (d != jobDestination_ || v != jobVoice_ || m.changeStamp != jobStamp_) {
        jobDestination_ = d;
        jobVoice_ = v;
        jobStamp_ = m.changeStamp;
        BuildBusMixJob(&job_, format, d->format,
                       SBusMatrixRef{m.gains.data(), m.rowLength, m.passThrough != 0}, positions_,
                       d->positions_);
    }
    // The job refers to the matrix's gains by pointer, so the reference is renewed at every block,
    // even when the job itself is kept.
    job_.matrix = SBusMatrixRef{m.gains.data(), m.rowLength, m.passThrough != 0};

    const uint32_t sf = static_cast<uint32_t>(frames), df = static_cast<uint32_t>(d->frames);
    if (filtered) {
        d->ClearIfPending();
        BusMixFiltered(&job_, d->channelBuffers, df, channelBuffers, sf, unity ? nullptr : gains,
                       filters, true);
    } else if (!m.passThrough || job_.rateMode != 0) {
        d->ClearIfPending();
        if (unity)
            BusMix(&job_, d->channelBuffers, df, channelBuffers, sf, true);
        else
            BusMixScaled(&job_, d->channelBuffers, df, channelBuffers, sf, gains, true);
    } else {
        // The straight route: layouts pass through and the rates agree, so samples go channel by
        // channel, as far as both blocks and both channel counts reach.
        const uint32_t n = std::min(sf, df);
        const uint32_t c = std::min(channels, d->format.channels);
        // GainMoves keeps its account of the blocks that sounded, glide or not.
        const bool moves = !dopOutput && n != 0 && GainMoves(pass, gains, c, n);
        if (!dopOutput && n != 0 && glide.running) {
            // The glide's own line across the block, from silence too (the
            // first block out of a mute): a gain that keeps to the frames.
            for (uint32_t ch = 0; ch < c; ++ch)
                fromGains_[ch] = channelGain(ch, static_cast<bus_sample_t>(glide.from));
            RampInto(d, c, n, gains);
        } else if (moves) {
            // The destination is still stale, so this bus overwrites it instead of clearing and
            // adding. Whatever the copy does not reach must then be set to zero here, or the last
            // block's samples would sound again.
            RampInto(d, c, n, gains);
        } else if (d->clearPending) {
            if (unity)
                BusCopy(d->channelBuffers, channelBuffers, c, n);
            else
                BusCopyScaled(d->channelBuffers, channelBuffers, c, n, gains);
            if (n < df) {
                // With 444 frames copied into 480 and 2 of 6 channels, channels 0 and 1 are
                // cleared from frame 444 on and channels 2 to 5 from frame 0.
                for (uint32_t ch = 0; ch < d->format.channels; ++ch)
                    std::fill(d->channelBuffers[ch] + (ch < c ? n : 0), d->channelBuffers[ch] + df,
                              bus_sample_t{0});
            } else {
                for (uint32_t ch = c; ch < d->format.channels; ++ch)
                    std::fill(d->channelBuffers[ch], d->channelBuffers[ch] + df, bus_sample_t{0});
            }
            d->clearPending = 0;
        } else if (unity) {
            BusAdd(d->channelBuffers, channelBuffers, c, n);
        } else {
            BusAddScaled(d->channelBuffers, channelBuffers, c, n, gains);
        }
    }
    return 0;
}

// Compares with exact zero, so the faintest sample counts as sound, a NaN too, while a negative
// zero does not. It stops at the first such sample; only a silent block is read to its end.
bool AudioRender::HoldsSound(uint32_t channels, uint32_t frames) const {
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (uint32_t f = 0; f < frames; ++f)
            if (channelBuffers[ch][f] != bus_sample_t{0}) return true;
    return false;
}

// Asks whether the block of this pass can fade to silence, and if so marks it, so that RenderInto
// sets its gains to 0 and RampInto leads down to them. It must therefore be called before the pass
// is mixed. If pass 41 was the last to sound, 42 can close but 43 cannot, as a silent block
// already lies between.
bool AudioRender::ClosesIn(uint64_t pass) {
    if (closingPass_ == pass) return true;
    // Gains that were all 0 in the last sounding block leave nothing to fade.
    if (dopOutput || soundPass_ == 0 || pass != soundPass_ + 1 ||
        std::all_of(lastGains_, lastGains_ + 8, [](bus_sample_t g) { return g == 0; }))
        return false;
    closingPass_ = pass;
    return true;
}

// Tells whether this block needs a ramp, and records the gains of blocks that sounded. If pass 7
// sounded at gain 1.0 and pass 8 comes with 0.5, the answer is true with 1.0 as the start; pass 9,
// still at 0.5, gets false.
bool AudioRender::GainMoves(uint64_t pass, const bus_sample_t* gains, uint32_t channels,
                            uint32_t n) {
    // A second destination in the same pass gets the first answer. Worked out anew it would be
    // false, because the first call may have moved soundPass_ on to this pass.
    if (pass == gainPass_) return gainMoves_;
    gainPass_ = pass;
    // Only between two blocks in a row that both held sound of the same
    // sounds: after a silent block (a pause, a mute, a new start) or into
    // another sound (the next track) there is no step to smooth.
    gainMoves_ = soundPass_ != 0 && pass == soundPass_ + 1 && soundMark != 0 &&
                 soundMark == lastSoundMark_ && !std::equal(gains, gains + channels, lastGains_);
    // The old gains must be saved before the copy below replaces them with the new ones.
    if (gainMoves_) std::copy(lastGains_, lastGains_ + channels, fromGains_);
    // A silent block leaves the record alone, so soundPass_ falls behind and the next sounding
    // block starts without a ramp.
    if (HoldsSound(channels, n)) {
        std::copy(gains, gains + channels, lastGains_);
        soundPass_ = pass;
        lastSoundMark_ = soundMark;
    }
    return gainMoves_;
}

// Mixes this bus into d with each channel's gain moving in a straight line from fromGains_ to
// gains. It needs n of at least 1 and fromGains_ filled by the caller.
void AudioRender::RampInto(AudioRender* d, uint32_t channels, uint32_t n,
                           const bus_sample_t* gains) {
    // Read once before the loop, since the choice between overwriting and adding must hold for
    // every channel; the mark is lowered only after the last one.
    const bool copy = d->clearPending != 0;
    // The last frame takes the new gain itself, as the next block does; the
    // block before silence moves on to 0 at the next block's first frame, so
    // that each frame it plays still sounds (a frame at 0 is one not heard).
    const bool closing = closingPass_ == passId;
    // From 1 to 0 over 4 frames, the step is 1/4 and the gains are 0.75, 0.5, 0.25 and 0. A
    // closing block divides by 5 instead and plays 0.8, 0.6, 0.4 and 0.2.
    const bus_sample_t step = bus_sample_t{1} / static_cast<bus_sample_t>(closing ? n + 1 : n);
    for (uint32_t ch = 0; ch < channels; ++ch) {
        const bus_sample_t from = fromGains_[ch], to = gains[ch];
        const bus_sample_t* s = channelBuffers[ch];
        bus_sample_t* out = d->channelBuffers[ch];
        for (uint32_t f = 0; f < n; ++f) {
            const bus_sample_t g =
                f + 1 == n && !closing
                    ? to
                    : from + (to - from) * (static_cast<bus_sample_t>(f + 1) * step);
            out[f] = copy ? s[f] * g : out[f] + s[f] * g;
        }
    }
    // The ramp overwrote only n frames of the first channels, so the rest of the stale destination
    // is cleared here.
    if (copy) {
        for (uint32_t ch = 0; ch < d->format.channels; ++ch)
            std::fill(d->channelBuffers[ch] + (ch < channels ? n : 0),
                      d->channelBuffers[ch] + d->frames, bus_sample_t{0});
        d->clearPending = 0;
    }
}

// Converts the bus to device samples and spreads a change of output gain over the first frames.
// count is in samples over all channels, so it is divided by the channel count to get frames.
void AudioRender::ConvertBlock(void* out, uint32_t count, const SAudioFormat& fmt,
                               const int32_t* order, double gain) {
    const int32_t channels = static_cast<int32_t>(format.channels);
    const double* dc = dcActive_ ? &dcOffset_ : nullptr;
    // Noise-shaped dither needs its state: kind 2 without one goes through the plain conversion
    // with no dither.
    SDitherState* dither = ditherKind_ == 2 && dither2_ != nullptr
                               ? dither2_
                               : (ditherKind_ == 1 ? dither1_ : nullptr);
    const auto convert = [&](bus_sample_t* const* bus, uint32_t samples, void* to, double g) {
        if (ditherKind_ == 2 && dither2_ != nullptr)
            ConvertOutputShaped(bus, channels, static_cast<int32_t>(samples), to, fmt, order,
                                crossfeed_, surround_, g, dither, dc);
        else
            ConvertOutput(bus, channels, static_cast<int32_t>(samples), to, fmt, order, crossfeed_,
                          surround_, g, dither, dc);
    };
    const uint32_t n = channels > 0 ? count / static_cast<uint32_t>(channels) : 0;
    // Only right after a block that held sound: after silence (a pause, a
    // start) there is no level to move from.
    const bool moves = outputSounded_ && passId == outputPass_ + 1 && gain != outputGain_ &&
                       channels <= 8 && n != 0;
    if (!moves) {
        convert(channelBuffers, count, out, gain);
    } else {
        // Frame by frame over the move, then the rest at the new gain; the
        // stages' states (crossfeed, surround, dither) run on across the calls.
        const uint32_t m = std::min(n, kOutputGainMoveFrames);
        const size_t frameBytes = static_cast<size_t>(channels) * (fmt.bitsPerSample / 8u);
        bus_sample_t* at[8] = {};
        auto* bytes = static_cast<uint8_t*>(out);
        // With m = 4 and a gain going from 1.0 to 0.5, frames 0 to 3 are converted singly at
        // 0.875, 0.75, 0.625 and 0.5, and one last call takes frame 4 onward at 0.5. When n equals
        // m there is no rest, and f < n ends the loop before that call.
        for (uint32_t f = 0; f <= m && f < n; ++f) {
            for (int32_t c = 0; c < channels; ++c) at[c] = channelBuffers[c] + f;
            const double g =
                f == m ? gain
                       : outputGain_ + (gain - outputGain_) *
                                           (static_cast<double>(f + 1) / static_cast<double>(m));
            const uint32_t frames = f == m ? n - m : 1;
            convert(at, frames * static_cast<uint32_t>(channels), bytes + f * frameBytes, g);
        }
    }
    // Recorded for the next block, which moves from this gain only if its pass follows directly
    // and this block held sound.
    outputGain_ = gain;
    outputSounded_ = HoldsSound(static_cast<uint32_t>(channels), n);
    outputPass_ = passId;
}

// Works in place on the bus, in the order mono fold, polarity, equaliser. gain is read and
// written: the equaliser's own gain is multiplied into it and applied later by the conversion.
void AudioRender::PostProcess(double* gain) {
    const uint32_t channels = format.channels;
    const uint32_t n = static_cast<uint32_t>(frames);
    if (monoFold_ && channels >= 2 && channels <= 8) {
        // The mean: the sum in channel order times 1 / channels, in double in
        // the 64-bit build; in the 32-bit build a float sum times the float
        // nearest 1 / channels (0.5, 0.33333334, 0.25, 0.2, 0.16666667,
        // 0.14285715, 0.125).
        using fold_t = std::conditional_t<kWideBuild, double, float>;
        const fold_t inv = kWideBuild ? static_cast<fold_t>(1.0 / static_cast<double>(channels))
                                      : 1.0f / static_cast<float>(channels);
        for (uint32_t f = 0; f < n; ++f) {
            fold_t sum = static_cast<fold_t>(channelBuffers[0][f]);
            for (uint32_t c = 1; c < channels; ++c)
                sum += static_cast<fold_t>(channelBuffers[c][f]);
            const bus_sample_t m = static_cast<bus_sample_t>(sum * inv);
            for (uint32_t c = 0; c < channels; ++c) channelBuffers[c][f] = m;
        }
    }
    // Polarity has to follow the fold. Samples 0.8 and 0.4 fold to 0.6, and inverting the left
    // then gives -0.6 and 0.6; inverted first, they would fold to -0.2 in both channels.
    if (!polarity_.empty() && channels >= 1 && channels <= 8) {
        for (uint32_t c = 0; c < channels; ++c) {
            const double g = polarity_[c];
            if (g == 1.0) continue;
            for (uint32_t f = 0; f < n; ++f)
                channelBuffers[c][f] = static_cast<bus_sample_t>(channelBuffers[c][f] * g);
        }
    }
    if (eq_ != nullptr) {
        *gain = *gain * static_cast<double>(eqGain_);
        ProcessBusEqualiser(eq_, channelBuffers, n, channels);
    }
}

// Writes the finished bus to out and returns the number of bytes, or 0 when there are no buffers
// or the silence detector holds the output back. length is in bytes.
uint32_t AudioRender::RenderOutput(void* out, uint32_t length, const SAudioFormat& fmt,
                                   double gain) {
    if (buffers_.empty()) return 0;
    ClearIfPending();
    // The reversed order was itself built from the output order, so it replaces it and is not
    // applied on top.
    const int32_t* order = !reverseOrder_.empty()
                               ? reverseOrder_.data()
                               : (!outputOrder_.empty() ? outputOrder_.data() : nullptr);
    const uint32_t sampleBytes = fmt.bitsPerSample / 8u;
    const uint32_t outSamples = sampleBytes ? length / sampleBytes : 0;
    const uint32_t mix = format.channels * static_cast<uint32_t>(frames);
    // For 2 channels, 480 frames, 16-bit samples and a length of 4096 bytes, 2048 samples fit but
    // the mix has 960. Those are converted, and the PCM route sets bytes 1920 to 4095 to zero.
    const uint32_t count = std::min(outSamples, mix);
    const int32_t channels = static_cast<int32_t>(format.channels);
    uint32_t result;
    // DoP carries DSD bits and marker bytes inside PCM words, so the words must pass unchanged:
    // gain 1 and no crossfeed, surround, dither, offset or equaliser.
    if (dopOutput) {
        ConvertOutput(channelBuffers, channels, static_cast<int32_t>(count), out, fmt, order,
                      nullptr, nullptr, 1.0, nullptr, nullptr);
        result = length;
    } else if (silence_ && silence_->Process(channelBuffers, static_cast<uint32_t>(frames))) {
        result = 0;
    } else {
        PostProcess(&gain);
        if (dsd_) {
            // Crossfeed and surround belong to the PCM conversion below; the
            // converter takes the bus's DC offset only.
            SDsdBusView view;
            view.dcOffset = dcOffset_;
            view.dcOffsetActive = dcActive_ != 0;
            result = dsd_->Process(&view, channelBuffers, &fmt, static_cast<uint8_t*>(out), length,
                                   order, gain);
        } else {
            ConvertBlock(out, count, fmt, order, gain);
            if (outSamples > mix)
                std::memset(static_cast<uint8_t*>(out) + static_cast<size_t>(mix) * sampleBytes, 0,
                            length - static_cast<size_t>(mix) * sampleBytes);
            result = length;
        }
    }
    // ConvertBlock has already set outputPass_ on the PCM route. The other routes have not, so
    // their block counts as silent and the next PCM block starts straight at its gain.
    if (outputPass_ != passId) outputSounded_ = false;
    outputPass_ = passId;
    // The listener gets the bus samples, not the device bytes: after PostProcess where that ran,
    // but before the output gain.
    if (listener_ != nullptr)
        listener_->OnOutputData(passId, channelBuffers, static_cast<uint32_t>(frames));
    return result;
}

// Null parameters remove the equaliser. If creating one fails, eq_ stays null and PostProcess
// leaves eqGain_ out, so the stored gain has no effect.
uint32_t AudioRender::SetEqualizer(const void* params, float gain) {
    if (params == nullptr) {
        DestroyBusEqualiser(eq_);
        eq_ = nullptr;
        return result::kOk;
    }
    eqGain_ = gain;
    if (eq_ != nullptr) {
        UpdateBusEqualiser(eq_, params);
    } else {
        // Without memory the bus stays without an equaliser.
        eq_ = CreateBusEqualiser(params, format.channels, format.sampleRate);
    }
    return result::kOk;
}

// Kind 1 is plain dither, kind 2 the shaped one, and other values turn it off. The DSD converter
// has its own dither and is only told on or off.
uint32_t AudioRender::SetDither(uint32_t kind) {
    if (dsd_) {
        dsd_->SetDither(kind != 0);
        return result::kOk;
    }
    if (kind != 0 && format.bitsPerSample >= 32 && format.validBits == 0)
        return result::kBadArgument;
    // The old state is freed even when the same kind is set again, so at most one of the two
    // states exists.
    if (ditherKind_ == 1) {
        oxa::memory::aligned_free(dither1_);
        dither1_ = nullptr;
    } else if (ditherKind_ == 2) {
        oxa::memory::aligned_free(dither2_);
        dither2_ = nullptr;
    }
    if (kind == 1 || kind == 2) {
        SDitherState*& state = kind == 1 ? dither1_ : dither2_;
        if (state == nullptr) state = AllocateZeroed<SDitherState>();
        if (state == nullptr) {
            ditherKind_ = 0;
            return result::kNoMemory;
        }
        ResetDitherState(state);
        ditherKind_ = kind;
    } else {
        ditherKind_ = 0;
    }
    return result::kOk;
}

// An offset of at most 1e-6 in size counts as none, and ConvertBlock then passes a null pointer
// for it.
void AudioRender::SetDcOffset(float value) {
    dcOffset_ = static_cast<double>(value);
    dcActive_ = std::fabs(value) > 1e-6f ? 1 : 0;
}

// The mask is in speaker bits, while polarity_ is in channel order. With channel mask 0x33 and
// mask 0x10, bit 4 is the third speaker present, so entry 2 becomes -1. The table follows the
// format at the time of the call.
void AudioRender::SetPhaseInvert(uint32_t mask) {
    if (mask == 0) {
        polarity_.clear();
        return;
    }
    polarity_.assign(8, 1.0);
    uint32_t entry = 0;
    for (uint32_t bit = 0; bit < 18 && entry < 8; ++bit) {
        if ((format.channelMask & (1u << bit)) == 0) continue;
        polarity_[entry++] = (mask & (1u << bit)) ? -1.0 : 1.0;
    }
}

// Only bit 0 of flags counts. The order starts from the output order if there is one, else from 0,
// 1, 2 and so on, and pairs of entries are then exchanged.
void AudioRender::SetReverseStereo(uint32_t flags) {
    if ((flags & 1) == 0) {
        reverseOrder_.clear();
        return;
    }
    if (!outputOrder_.empty()) {
        reverseOrder_ = outputOrder_;
    } else {
        reverseOrder_.resize(format.channels);
        for (uint32_t c = 0; c < format.channels; ++c) reverseOrder_[c] = static_cast<int32_t>(c);
    }
    const uint32_t mask = format.channelMask;
    // The swaps below find speakers by their place in the mask, so an order of another length is
    // left as it is.
    if (mask == 0 || static_cast<size_t>(std::popcount(mask)) != reverseOrder_.size()) return;
    auto swap = [this](size_t a, size_t b) {
        if (a < reverseOrder_.size() && b < reverseOrder_.size())
            std::swap(reverseOrder_[a], reverseOrder_[b]);
    };
    if (mask & 0x3) swap(0, 1);
    switch (mask) {
        case 0x33:
        case 0x107:
            swap(2, 3);
            break;
        // Bits 0, 1, 3, 4 and 5 are set, so the pair at bits 4 and 5 sits in entries 3 and 4.
        case 0x3b:
            swap(3, 4);
            break;
        case 0x3f:
        case 0x13f:
        case 0x60f:
        case 0x70f:
            swap(4, 5);
            break;
        case 0xff:
        case 0x63f:
            swap(4, 5);
            swap(6, 7);
            break;
        default:
            break;
    }
}

// Null turns detection off. The detector is configured for the current buffer size, so a call
// before the buffers exist does nothing and must be repeated later.
void AudioRender::SetSilenceDetection(const SSilenceDetectionParams* params) {
    if (params == nullptr) {
        silence_.reset();
        return;
    }
    if (buffers_.empty()) return;
    if (!silence_) {
        silence_.reset(new (std::nothrow) CSilenceDetector());
        if (!silence_) return;
    }
    silence_->Configure(params->threshold, params->reopenTime, params->closeTime, format.sampleRate,
                        static_cast<uint32_t>(buffers_[0].size()));
}

// The bus takes over the listener and destroys the one it replaces. Setting the same listener
// again keeps it alive, and null ends the current one.
void AudioRender::SetOutputListener(IOutputListener* listener) {
    if (listener_ != nullptr && listener_ != listener) listener_->Destroy();
    listener_ = listener;
}

// Crossfeed needs exactly two channels; on another bus the call removes it and still succeeds.
// Crossfeed and surround exclude each other, so setting one up frees the other first.
uint32_t SetupCrossfeed(AudioRender* bus, const SCrossfeedParams* params) {
    if (params == nullptr || bus->format.channels != 2) {
        bus->FreeCrossfeed();
        return result::kOk;
    }
    bus->FreeSurround();
    const uint32_t cutoff = CrossfeedCutoffFromParam(params->cutoff);
    // An existing state is computed anew in place; only a missing one is allocated.
    if (bus->crossfeed_ == nullptr) {
        bus->crossfeed_ = AllocateZeroed<SCrossfeedState>();
        if (bus->crossfeed_ == nullptr) return result::kOk;  // the bus stays without crossfeed
    }
    ComputeCrossfeed(bus->crossfeed_, cutoff, params->feed,
                     static_cast<double>(bus->format.sampleRate));
    return result::kOk;
}

// Unlike SetupCrossfeed, it reports a lack of memory. The crossfeed is already gone by then, so
// the bus is left with neither.
uint32_t SetupSurround(AudioRender* bus, const SSurroundParams* params) {
    if (params == nullptr) {
        bus->FreeSurround();
        return result::kOk;
    }
    bus->FreeCrossfeed();
    if (bus->surround_ == nullptr) {
        bus->surround_ = AllocateZeroed<SSurroundState>();
        if (bus->surround_ == nullptr) return result::kNoMemory;
    }
    ComputeSurround(bus->surround_, *params, bus->format.sampleRate);
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS
