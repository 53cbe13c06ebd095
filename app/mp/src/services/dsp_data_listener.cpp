/*
 * Routes each block of the output bus through a member-function pointer that Setup picks once, so
 * the render thread does no format test per block. PCM goes straight into the analyser's delay
 * rings; a DoP carrier goes to the converter, which feeds the same analyser from its own thread.
 * Setup must run before blocks have an effect, and Clear or a refused width makes them ignored
 * again.
 */
#include "services/dsp_data_listener.h"

#include "services/global_services.h"
#include "services/waveform_capture.h"

namespace ovix::mp {

// The converter keeps a pointer to the analyser, so analyser_ must stay declared before
// converter_: it is then built first and destroyed last.
CDSPDataListener::CDSPDataListener() : converter_(&analyser_) {}

CDSPDataListener::~CDSPDataListener() {
    // The converter's thread pushes into the analyser, so it stops first.
    converter_.Stop();
    analyser_.Stop();
    intake_ = nullptr;
}

void CDSPDataListener::OnOutputData(uint64_t passId, ovix::sfx::bus_sample_t** channels,
                                    uint32_t frames) {
    if (intake_ == nullptr || channels == nullptr) return;
    (this->*intake_)(passId, reinterpret_cast<void* const*>(channels), frames);
}

void CDSPDataListener::OnOutputBurstEnd() {
    if (intake_ != nullptr) analyser_.EndBurst();
}

void CDSPDataListener::FeedFloat(uint64_t, void* const* channels, uint32_t frames) {
    analyser_.PushSamplesFloat(reinterpret_cast<const float* const*>(channels), frames);
}

void CDSPDataListener::FeedDouble(uint64_t, void* const* channels, uint32_t frames) {
    analyser_.PushSamplesDouble(reinterpret_cast<const double* const*>(channels), frames);
}

void CDSPDataListener::CaptureDopFloat(uint64_t, void* const* channels, uint32_t frames) {
    converter_.InputFloat(reinterpret_cast<const float* const*>(channels), frames);
}

void CDSPDataListener::CaptureDopDouble(uint64_t, void* const* channels, uint32_t frames) {
    converter_.InputDouble(reinterpret_cast<const double* const*>(channels), frames);
}

bool CDSPDataListener::Setup(int32_t rate, int32_t channels, int32_t bits, bool dop,
                             uint32_t blockFrames) {
    // A refused width returns before the fields are stored: IsDop still answers for the previous
    // set-up.
    if (bits != 32 && bits != 64) {
        intake_ = nullptr;
        return false;
    }
    rate_ = rate;
    bits_ = bits;
    dop_ = dop;
    // The analyser hands the waveform display the blocks it takes (at most
    // the bus's; the converter's are shorter).
    if (util::CWaveformCapture* wave = util::GetWaveformCapture()) wave->Reserve(blockFrames);
    if (dop) {
        intake_ =
            bits == 64 ? &CDSPDataListener::CaptureDopDouble : &CDSPDataListener::CaptureDopFloat;
        converter_.Configure(rate, channels, bits, blockFrames);
        converter_.Start();
        if (util::thread::CThread::thread_worker* worker = converter_.GetWorker()) worker->resume();
        // The converter hands the analyser mono float PCM at 44100 Hz.
        analyser_.SetBlockFillerDouble(false);
        analyser_.SetFormat(CDopToPcmConverter::kOutputRate, 1);
    } else {
        intake_ = bits == 64 ? &CDSPDataListener::FeedDouble : &CDSPDataListener::FeedFloat;
        converter_.Shutdown();
        // Must match the intake chosen above: with 64 bits the rings hold doubles, and a float
        // filler would misread them.
        analyser_.SetBlockFillerDouble(bits == 64);
        analyser_.SetFormat(rate, channels);
    }
    if (analyser_.IsStarted()) {
        analyser_.UpdateRunState();
    } else {
        // UpdateRunState does nothing before Start, so the first set-up starts the thread, then
        // lets the wanted bytes decide whether it pauses.
        analyser_.Start();
        analyser_.UpdateRunState();
    }
    return true;
}

void CDSPDataListener::Clear() { intake_ = nullptr; }

namespace {

CDSPDataListener* g_listener = nullptr;

}  // namespace

CDSPDataListener& EnsureDspDataListener() {
    if (g_listener == nullptr) g_listener = new CDSPDataListener();
    return *g_listener;
}

CDSPDataListener* GetDspDataListener() { return g_listener; }

void DeleteDspDataListener() {
    delete g_listener;
    // Cleared so that look-ups answer null and a later Ensure builds a new listener.
    g_listener = nullptr;
}

}  // namespace ovix::mp
