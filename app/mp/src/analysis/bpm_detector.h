// The tempo detector of the tempo worker: it cuts a mono signal into
// overlapping 20 ms frames, one per 10 ms hop, and keeps three onset-strength
// series (the spectral flux of a low band, 0 to 400 Hz, and of a narrow band
// at 9 kHz, and the frame RMS). At the end it autocorrelates them, scores
// every beat period between 55 and 190 beats per minute at one beat and at
// whole bars (each bar term at most the beat's own value), leans the scores
// towards 130 beats per minute and refines the best peak's period from its
// bar multiples.
//
// Only the bins of the two bands are computed, as direct windowed sums
// against sine and cosine tables built once: ten bins a frame instead of a
// whole spectrum.
//
// Threads: one at a time (the thread that pumps the offline bus feeds it and
// finishes it); it holds no lock. A detector serves one track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovix::mp::analysis {

class CBpmDetector {
public:
    explicit CBpmDetector(float sampleRate);

    // Mono samples; doubles are narrowed as they are copied.
    void Feed(const float* samples, size_t count);
    void Feed(const double* samples, size_t count);
    // Analyses a pending partial hop (zero-padded) and returns the estimate
    // in beats per minute, 0 when there is none. Called once.
    float Finish();

    int32_t FrameSize() const { return frameSize_; }
    int32_t Hop() const { return hop_; }
    // Hops per minute: the unit the beat periods are counted in.
    float HopsPerMinute() const;
    // The autocorrelation's lag count for a series of `length` hops: 16
    // beats at the slowest tempo, halved until the series holds it.
    int32_t LagRange(size_t length) const;
    // Hops analysed so far (one value per series each).
    size_t HopCount() const { return lowFlux_.size(); }
    // The candidates of the estimate, best first.
    const std::vector<float>& Candidates() const { return candidates_; }

private:
    // A bank of single DFT bins over one frame.
    struct SBand {
        int32_t window = 0;  // the frame size
        bool windowed = true;
        int32_t bins = 0;
        std::vector<float> sine;      // bins rows of window values
        std::vector<float> cosine;    // the same
        std::vector<float> previous;  // the last frame's magnitudes
    };

    template <class T>
    void FeedSamples(const T* samples, size_t count);
    static void SetupBand(SBand& band, int32_t firstBin, int32_t bins, int32_t window);
    float BandFlux(SBand& band);
    void ProcessFrame();
    float Estimate();

    static constexpr float kMinTempo = 55.0f;
    static constexpr float kMaxTempo = 190.0f;
    static constexpr int32_t kBeatsPerBar = 4;

    float rate_;
    int32_t frameSize_;
    int32_t hop_;
    SBand low_;
    SBand high_;
    std::vector<float> lowFlux_;
    std::vector<float> highFlux_;
    std::vector<float> rms_;
    std::vector<float> candidates_;
    std::vector<float> frame_;
    std::vector<float> hopBuffer_;
    size_t hopFill_ = 0;
};

}  // namespace ovix::mp::analysis
