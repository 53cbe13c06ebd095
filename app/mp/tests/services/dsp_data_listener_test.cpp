// The output listener's render callback once it is set up: no block
// allocates, for the PCM intake of either width (the analyser's rings and
// the waveform display's capture) and for the DoP intake of either width
// (the converter's block copy), with blocks of the set-up size and shorter
// ones. Allocations are counted by the test library's operator new on this
// thread while the callback runs; the analyser's and the converter's steps
// run between the calls, as their paused threads would run them.
#include "services/dsp_data_listener.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kestrov/alloc_counter.h"
#include "services/global_services.h"
#include "services/waveform_capture.h"

namespace {

using ovix::mp::CDSPAsync;
using ovix::mp::CDSPDataListener;

// A bus block of `frames` of the sample width: `value` on every channel.
struct BusBlock {
    BusBlock(int32_t bits, uint32_t frames, double value)
        : floats(bits == 32 ? frames : 0, static_cast<float>(value)),
          doubles(bits == 64 ? frames : 0, value) {
        for (void*& plane : planes)
            plane = bits == 32 ? static_cast<void*>(floats.data()) : doubles.data();
    }
    ovix::sfx::bus_sample_t** Channels() {
        return reinterpret_cast<ovix::sfx::bus_sample_t**>(planes);
    }
    std::vector<float> floats;
    std::vector<double> doubles;
    void* planes[2];
};

TEST(DspDataListener, RenderCallbackAllocatesNothing) {
    struct Case {
        const char* name;
        int32_t rate;
        int32_t channels;
        int32_t bits;
        bool dop;
    };
    const Case cases[] = {
        {"PCM float, stereo", 48000, 2, 32, false}, {"PCM double, stereo", 48000, 2, 64, false},
        {"PCM float, mono", 44100, 1, 32, false},   {"DoP float", 176400, 2, 32, true},
        {"DoP double", 176400, 2, 64, true},
    };
    constexpr uint32_t kBlockFrames = 1024;
    ovix::mp::util::MakeGlobalServices();  // the waveform capture among them
    ovix::mp::util::CWaveformCapture* wave = ovix::mp::util::GetWaveformCapture();
    ASSERT_NE(wave, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wave->Reset();
        CDSPDataListener listener;
        ASSERT_TRUE(listener.Setup(c.rate, c.channels, c.bits, c.dop, kBlockFrames));
        // Nothing was wanted at the set-up: the analyser's thread is paused.
        // The converter's is paused here; the test runs both threads' steps.
        if (auto* worker = listener.Converter().GetWorker()) worker->StopAndWait(true);
        CDSPAsync& analyser = listener.Analyser();
        analyser.SetLevelWanted(true);
        analyser.SetSpectrumWanted(true);
        wave->SetEnabled(true);
        BusBlock full(c.bits, kBlockFrames, 0.25), shorter(c.bits, kBlockFrames / 4, -0.25);
        const int32_t levels = analyser.GetLevelCounter();
        kestrov::testing::ResetCountedAllocations();
        for (uint64_t pass = 0; pass < 48; ++pass) {
            BusBlock& block = pass % 3 == 2 ? shorter : full;
            const uint32_t frames = pass % 3 == 2 ? kBlockFrames / 4 : kBlockFrames;
            {
                kestrov::testing::AllocationCountScope counting;
                listener.OnOutputData(pass, block.Channels(), frames);
            }
            if (c.dop) listener.Converter().RunOnce();
            analyser.Request(CDSPAsync::kRequestLevel | CDSPAsync::kRequestSpectrum);
            analyser.RunOnce();
            if (wave->IsFull()) wave->ClearFull();
        }
        EXPECT_EQ(kestrov::testing::CountedAllocations(), 0);
        // The blocks were taken and measured.
        EXPECT_GT(analyser.GetLevelCounter(), levels);
        wave->SetEnabled(false);
    }
    ovix::mp::util::DeleteGlobalServices();
}

}  // namespace
