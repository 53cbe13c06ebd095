#include "analysis/recorder/recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "fs/documents.h"
#include "fs/source_paths.h"
#include "oxalib/text.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfx/tag_keys.h"
#include "sfxmini/sfx_mini.h"
#include "shares/web_files.h"
#include "util/ids.h"
#include "util/uni_string.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp {

namespace {

CRecorder* g_recorder = nullptr;

constexpr uint32_t kRateList[20] = {8000,   11025,  16000,   22050,   24000,   32000,  44100,
                                    48000,  88200,  96000,   176400,  192000,  352800, 384000,
                                    705600, 768000, 1411200, 1536000, 2822400, 3072000};
// The WAVE default masks of 2 to 10 channels.
// The driver's buffering the capture is opened with, in ms.
constexpr uint32_t kCaptureBufferingMs = 20;
constexpr uint64_t kMaxBlockRate = 50000;

// The sample formats of the format mask's bits 1 to 22: kind, bits, valid bits.
struct SFormatBit {
    int32_t kind;
    uint16_t bits;
    uint16_t validBits;
};
constexpr SFormatBit kFormatBits[22] = {
    {0, 8, 0},   {1, 8, 0},   {0, 16, 0},  {0, 16, 0},  {1, 16, 0}, {1, 16, 0},
    {0, 32, 24}, {0, 32, 24}, {1, 32, 24}, {1, 32, 24}, {0, 24, 0}, {0, 24, 0},
    {1, 24, 0},  {1, 24, 0},  {0, 32, 0},  {0, 32, 0},  {1, 32, 0}, {1, 32, 0},
    {2, 32, 0},  {2, 32, 0},  {2, 64, 0},  {2, 64, 0},
};

uint32_t SampleFormatIndex(const sfx::SAudioFormat& f) {
    if (f.validBits != 0) return 0;
    if (f.sampleKind == sfx::kSampleKindFloat)
        return f.bitsPerSample == 64 ? 21 : f.bitsPerSample == 32 ? 19 : 0;
    if (f.sampleKind != sfx::kSampleKindSigned) return 0;
    switch (f.bitsPerSample) {
        case 32:
            return 15;
        case 24:
            return 11;
        case 16:
            return 3;
        case 8:
            return 1;
        default:
            return 0;
    }
}

// The largest divisor of rate × 1000 that does not exceed 50000: the
// capture's blocks per 1000 seconds.
uint64_t BlockRateFor(uint32_t rate) {
    const uint64_t frames = static_cast<uint64_t>(rate) * 1000;
    if (frames == 0) return 0;
    for (uint64_t d = kMaxBlockRate; d > 1; --d)
        if (frames % d == 0) return d;
    return 1;
}

bool SameDevice(const sfx::SAudioDeviceInfo& a, const sfx::SAudioDeviceInfo& b) {
    const char* ka = a.driverKey != nullptr ? a.driverKey : "";
    const char* kb = b.driverKey != nullptr ? b.driverKey : "";
    return a.driverIndex == b.driverIndex && oxa::strings::equals_nocase(ka, kb) &&
           a.format.sampleKind == b.format.sampleKind &&
           a.format.bitsPerSample == b.format.bitsPerSample &&
           a.format.validBits == b.format.validBits && a.format.sampleRate == b.format.sampleRate &&
           a.format.channelMask == b.format.channelMask &&
           a.format.blockAlign == b.format.blockAlign;
}

int64_t DeviceIdOf(const sfx::SAudioDeviceInfo& d) {
    return static_cast<int64_t>(util::HashName(d.name, d.driverKind));
}

// The real folder of a target folder: "idoc://" under the Documents folder,
// a plain absolute path as it is; empty for any other scheme, which the
// capture's file writer cannot reach.
std::string RealFolderOf(const std::string& folder) {
    if (folder.rfind("idoc://", 0) == 0) {
        std::string real;
        CUniString<std::string> view(real);
        return fs::ResolveIDocPath(view, folder.c_str()) ? real : std::string();
    }
    if (!folder.empty() && folder.front() == '/') return folder;
    return {};
}

// A network folder as the log shows it: never with a login in it.
std::string LoggedFolder(const std::string& folder) { return fs::UrlWithoutCredentials(folder); }

bool EnsureFolder(const std::string& real) {
    if (real.empty()) return false;
    std::error_code error;
    if (std::filesystem::is_directory(real, error)) return true;
    return std::filesystem::create_directories(real, error) && !error;
}

template <class T>
T* CreateEngineObject(uint32_t classId) {
    const sfx::mini::SBoundEntries& entries = sfx::mini::Entries();
    if (entries.query_interface == nullptr) return nullptr;
    const ovix::SIdRecord id{classId, 1, sfx::kEngineFamily};
    void* out = nullptr;
    if (entries.query_interface(&id, &out) != sfx::result::kOk) return nullptr;
    return static_cast<T*>(out);
}

void AddText(sfx::ITagCollection& tags, const char* key, const std::string& text) {
    const sfx::STagItem item{
        key, sfx::kTagKindText, 0, text.c_str(), static_cast<uint32_t>(text.size() + 1), 0};
    tags.Add(&item);
}

}  // namespace

uint32_t RecorderRateOfBit(uint32_t bit) { return bit >= 1 && bit <= 20 ? kRateList[bit - 1] : 0; }

uint32_t PickCaptureRate(uint32_t requested, uint32_t outFrequency, uint32_t rateMask,
                         uint32_t nativeRate) {
    if (requested != 0) return requested;
    if (outFrequency == 0) return nativeRate;
    uint32_t top = 0;
    for (uint32_t bit = 20; bit >= 1; --bit) {
        if ((rateMask & (1u << bit)) != 0) {
            top = bit;
            break;
        }
    }
    uint32_t list[21];
    uint32_t count = 0;
    for (uint32_t bit = 0; bit <= top; ++bit)
        if ((rateMask & (1u << bit)) != 0) list[count++] = RecorderRateOfBit(bit);
    if (count == 0) return nativeRate;
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == outFrequency) return outFrequency;
    uint32_t best = list[0];
    double bestDistance = 1.0;
    for (uint32_t i = 0; i < count; ++i) {
        const double distance = std::fabs(1.0 - static_cast<double>(list[i]) / outFrequency);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = list[i];
        }
    }
    return best;
}

CRecorder* CRecorder::Instance() { return g_recorder; }
void CRecorder::SetInstance(CRecorder* recorder) { g_recorder = recorder; }

CRecorder::CRecorder(IRecorderHost& host) : host_(host), device_(sfx::MakeEmptyDeviceInfo()) {}

CRecorder::~CRecorder() {
    ReleaseCapture();
    if (g_recorder == this) g_recorder = nullptr;
}

void CRecorder::Init() {
    // One listing of the inputs serves the log and the choice: each is a
    // walk of the system's device list.
    const std::vector<sfx::SAudioDeviceInfo> devices = host_.InputDevices();
    // The log names each input with its id, the one the settings row stores.
    for (const sfx::SAudioDeviceInfo& d : devices)
        host_.Log("recorder: input \"" + std::string(d.name) + "\" id " +
                  std::to_string(DeviceIdOf(d)));
    if (deviceId_ == 0 || device_.driverIndex == -1) SelectListedDevice(devices, deviceId_);
    if (device_.driverIndex != -1)
        host_.Log("recorder: records from \"" + std::string(device_.name) + "\"");
}

bool CRecorder::SelectDevice(int64_t id) { return SelectListedDevice(host_.InputDevices(), id); }

bool CRecorder::SelectListedDevice(const std::vector<sfx::SAudioDeviceInfo>& devices, int64_t id) {
    if (devices.empty()) return false;
    const sfx::SAudioDeviceInfo* chosen = &devices.front();
    for (const sfx::SAudioDeviceInfo& d : devices) {
        if (DeviceIdOf(d) == id) {
            chosen = &d;
            break;
        }
    }
    if (device_.driverIndex != -1 && SameDevice(*chosen, device_)) return true;
    device_ = *chosen;
    deviceId_ = DeviceIdOf(*chosen);
    // The requested rate is the one stored for this device.
    uint32_t stored = 0;
    if (host_.StoredDeviceRate(device_, stored)) frequency_ = stored;
    // A stored rate above the device's top rate comes down to it.
    uint32_t top = 0;
    for (uint32_t bit = 20; bit >= 1; --bit) {
        if ((device_.rateMask & (1u << bit)) != 0) {
            top = bit;
            break;
        }
    }
    if (top != 0 && frequency_ != 0) {
        const uint32_t bit = std::countr_zero(util::SampleRateToMask(frequency_));
        if (bit != 32 && bit > top) frequency_ = RecorderRateOfBit(top);
    }
    host_.RecorderDeviceChanged();
    return true;
}

void CRecorder::SetFrequency(uint32_t rate) {
    frequency_ = rate;
    host_.RecorderDeviceChanged();
}
uint32_t CRecorder::GetSampleFormatIndex() const {
    return SampleFormatIndex(formats_.Current().output);
}
void CRecorder::SetOutFrequency(uint32_t rate) { formats_.SetOutFrequency(rate); }
void CRecorder::SetOutChannelMask(uint32_t mask) { formats_.SetOutChannelMask(mask); }

sfx::SAudioFormat CRecorder::PickDeviceFormat() const {
    sfx::SAudioFormat f = device_.format;
    f.sampleRate = PickCaptureRate(frequency_, formats_.OutFrequency(), device_.rateMask,
                                   device_.format.sampleRate);
    const sfx::SAudioDeviceInfo& d = device_;
    uint32_t c = formats_.Current().output.channels;
    if (c == 0) c = 2;
    const uint32_t lowest = d.driverValues[3];
    const uint32_t highest = d.driverValues[4];
    if (lowest != 0 && c < lowest) c = lowest;
    if (highest != 0 && c > highest) c = highest;
    f.channels = c;
    f.channelMask = util::DefaultSpeakerMask(c);
    const uint32_t j = SampleFormatIndex(formats_.Current().output);
    int32_t k = -1;
    if (j >= 1 && (d.formatMask & (1u << j)) != 0) {
        k = static_cast<int32_t>(j);
    } else {
        for (int32_t b = static_cast<int32_t>(j) - 1; b >= 1; --b) {
            if ((d.formatMask & (1u << b)) != 0) {
                k = b;
                break;
            }
        }
    }
    if (k >= 1) {
        f.sampleKind = kFormatBits[k - 1].kind;
        f.bitsPerSample = kFormatBits[k - 1].bits;
        f.validBits = kFormatBits[k - 1].validBits;
    }
    f.blockAlign = f.channels * (f.bitsPerSample / 8u);
    f.totalFrames = -1;
    return f;
}

sfx::SAudioFormat CRecorder::CaptureFormat() const {
    sfx::SAudioFormat f = PickDeviceFormat();
    // A format whose own sample type is set asks the device for it: the
    // input driver converts, so the file gets the samples as they came.
    const sfx::SAudioFormat& own = formats_.Current().output;
    if (own.sampleKind >= 0 && own.bitsPerSample != 0) {
        f.sampleKind = own.sampleKind;
        f.bitsPerSample = own.bitsPerSample;
        f.validBits = own.validBits;
        f.blockAlign = f.channels * (f.bitsPerSample / 8u);
    }
    // WAVE stores 8-bit PCM unsigned, and its writer keeps the bytes it is
    // given: the device is asked for them so (signed bytes would play with
    // their sign bit turned over, a loud distortion).
    const SRecordingFormat& current = formats_.Current();
    if (current.key != nullptr && oxa::strings::equals_nocase(current.key, kRecordWavKey) &&
        current.Word(0) == 0 && f.bitsPerSample == 8 && f.sampleKind == sfx::kSampleKindSigned)
        f.sampleKind = sfx::kSampleKindUnsigned;
    return f;
}

void CRecorder::SetTargetSource(uint32_t id) {
    if (id == targetSource_) return;
    targetSource_ = id;
    host_.RecorderSettingsChanged();
}

bool CRecorder::ResolveTargetSource() {
    targetFolder_.clear();
    targetRefused_ = false;
    for (const SRecorderSource& s : host_.LibrarySources()) {
        if (targetSource_ != 0 && s.id != targetSource_) continue;
        if (s.folder.empty()) continue;
        SetTargetSource(s.id);
        targetFolder_ = s.folder;
        if (s.ignore && s.ignoreUser) return false;
        switch (RecordingTargetOf(s.folder)) {
            case ERecordingTarget::kLocal:
                if (!EnsureFolder(RealFolderOf(s.folder))) return false;
                break;
            case ERecordingTarget::kStaged:
                // The user chose this share: a recording that cannot reach
                // it fails rather than going elsewhere unasked.
                if (!host_.NetworkFolderUsable(s.folder)) {
                    targetRefused_ = true;
                    host_.Log("recorder: the network folder " + LoggedFolder(s.folder) +
                              " cannot be reached");
                    return false;
                }
                break;
            case ERecordingTarget::kReadOnly:
                targetRefused_ = true;
                host_.Log("recorder: the folder " + LoggedFolder(s.folder) +
                          " cannot be written (only SMB and SFTP shares take recordings)");
                return false;
        }
        host_.RefreshSource(s.id);
        return true;
    }
    return false;
}

bool CRecorder::CreateRecordingsSource() {
    if (!EnsureFolder(RealFolderOf(kRecordingsFolder))) return false;
    const uint32_t id = host_.CreateLibrarySource(kRecordingsFolder, kRecordingsSourceName);
    if (id == 0) return false;
    targetSource_ = id;
    targetFolder_ = kRecordingsFolder;
    host_.ShareSourceOverFtp(id);
    host_.RecorderSettingsChanged();
    return true;
}

bool CRecorder::AddRecordingsSource() {
    const std::string real = RealFolderOf(kRecordingsFolder);
    for (const SRecorderSource& s : host_.LibrarySources()) {
        // The same folder may be named by its scheme or by its real path.
        if (s.folder != kRecordingsFolder && (real.empty() || s.folder != real)) continue;
        host_.RefreshSource(s.id);
        return true;
    }
    std::error_code error;
    if (real.empty() || !std::filesystem::is_directory(real, error)) return false;
    return host_.CreateLibrarySource(kRecordingsFolder, kRecordingsSourceName) != 0;
}

sfx::ICapture* CRecorder::GetCapture() const {
    if (captureHandle_ == 0 || captureHandle_ >= 0x20000) return nullptr;
    const sfx::mini::System& client = sfx::mini::System::Instance();
    const auto& entry = client.captureHandles[captureHandle_ >> 16];
    return entry.object != nullptr && entry.serial == (captureHandle_ & 0xFFFF) ? entry.object
                                                                                : nullptr;
}

bool CRecorder::HasCapture() const { return GetCapture() != nullptr; }

uint32_t CRecorder::CaptureState() const { return sfx::mini::Capture(GetCapture()).GetState(); }

bool CRecorder::Prepare() {
    // A frozen player starts nothing and says nothing.
    if (host_.PlayerFrozen()) return false;
    if (device_.driverIndex == -1) SelectDevice(deviceId_);
    // Each attempt asks again; an earlier request's answer is stale.
    pendingUsbDevice_ = -1;
    if (device_.driverIndex != -1 && OpenCapture() && HasCapture()) return true;
    // An input waiting for the platform's grant has not failed yet.
    if (pendingUsbDevice_ != -1) return false;
    host_.PostFailureNotice();
    host_.RecordStateChanged();
    host_.RecordFailed();
    return false;
}

void CRecorder::OnCaptureOpenFailed(uint32_t code) {
    if (code == kCaptureOpenNeedsPermission && device_.driverKind == kUsbInputDeviceKind) {
        pendingUsbDevice_ = device_.driverIndex;
        host_.Log("recorder: asking for the USB input " + std::to_string(pendingUsbDevice_));
        host_.RequestUsbDevice(pendingUsbDevice_);
        return;
    }
    if (host_.UiVisible()) host_.ShowFormatSelection();
}

void CRecorder::OnUsbDeviceOpened(int64_t handle, int descriptor) {
    const bool ours = pendingUsbDevice_ != -1 && device_.driverKind == kUsbInputDeviceKind &&
                      device_.driverIndex == handle;
    pendingUsbDevice_ = -1;
    if (!ours) return;
    if (descriptor != -1) {
        Record();
        return;
    }
    host_.Log("recorder: the USB input " + std::to_string(handle) + " was not granted");
    if (host_.UiVisible()) host_.ShowFormatSelection();
}

void CRecorder::ReselectDevice() {
    Stop(false);
    SelectDevice(deviceId_);
}

void CRecorder::OnDeviceChosen(int64_t id) {
    if (CRecorder* recorder = Instance()) recorder->SelectDevice(id);
}

bool CRecorder::OpenCapture() {
    sfx::SAudioFormat f = CaptureFormat();
    if (!ResolveTargetSource()) {
        // A network target that cannot take the recording stays the
        // target: the failure is reported, nothing is retargeted.
        if (targetRefused_) {
            host_.Log("recorder: nothing is recorded; the target stays " +
                      LoggedFolder(targetFolder_));
            return false;
        }
        if (!CreateRecordingsSource()) {
            host_.Log("recorder: no folder to record into");
            return false;
        }
    }
    ovix::auto_deref_ptr<sfx::ICapture> capture(CreateEngineObject<sfx::ICapture>(sfx::kIdCapture));
    if (!capture) {
        host_.Log("recorder: the engine made no capture");
        return false;
    }
    // The file is created before the capture opens so that its name is
    // this recording's alone; the capture's writer then fills it.
    if (!OpenOutputFile()) {
        const int error = errno;
        host_.Log("recorder: " + LoggedFolder(GetOutputPath()) + ": " + std::strerror(error));
        return false;
    }
    WriteTags();

    // The profile of the input goes in before the capture opens: its
    // switches settle before the first block is heard.
    host_.ApplyRecorderProfile(true, deviceId_);

    const SRecordingFormat& format = formats_.Current();
    // An encoder that cannot take the capture format names the nearest it
    // can (Speex: 16-bit integers); the device is asked for that instead.
    sfx::SAudioFormat nearest = f;
    if (capture->CheckWriteFormat(format.key, &f, &nearest) == sfx::result::kUnsupportedFormat) {
        // The listener asked for the rate: a file at another one is said so.
        if (nearest.sampleRate != f.sampleRate)
            host_.Log("recorder: " + std::string(format.key) + " cannot be written at " +
                      std::to_string(f.sampleRate) + " Hz; it records at " +
                      std::to_string(nearest.sampleRate) + " Hz");
        f = nearest;
        f.totalFrames = -1;
    }
    sfx::SStreamFormatTarget target{};
    target.format = f;
    target.bitRateMode = format.bitrate.mode;
    target.minBitRate = format.bitrate.minimum;
    target.maxBitRate = format.bitrate.maximum;
    target.nominalBitRate = format.bitrate.nominal;
    if (format.optionsSize != 0) {
        target.encoderParams = format.options.data();
        target.encoderParamsSize = format.optionsSize;
    }
    sfx::SCaptureDesc desc{};
    desc.apiKey = "API<ovixsfx>";
    desc.driverKey = device_.driverKey;
    desc.deviceIndex = device_.driverIndex;
    desc.blockRate = BlockRateFor(f.sampleRate);
    desc.bufferingMs = kCaptureBufferingMs;
    desc.system = sfx::mini::System::Instance().system;
    // The capture also makes a sound of what it records, which the player
    // plays so that the input is heard while the file is written.
    desc.monitorId[0] = sfx::kIdSound;
    desc.monitorId[1] = 1;
    desc.monitorId[2] = sfx::kEngineFamily;
    desc.selectedChannel =
        outChMux_ >= 0 && static_cast<uint32_t>(outChMux_) < f.channels ? outChMux_ : -1;
    desc.sourceKey = "SRC<file>";
    desc.pathOrFile = openedPath_.c_str();
    desc.formatKey = format.key;
    desc.target = &target;
    desc.tags = tags_.get();
    const uint32_t opened = capture->Open(&desc, sizeof desc);
    if (opened != sfx::result::kOk) {
        host_.Log("recorder: the capture of " + std::string(device_.name) + " did not open (" +
                  std::to_string(opened) + ")");
        capture.reset();
        DeleteOpenedFile();
        host_.ApplyRecorderProfile(false, 0);
        OnCaptureOpenFailed(opened);
        return false;
    }
    captureHandle_ = sfx::mini::System::Instance().AddCaptureHandle(capture.get());
    // The table holds its own reference now.
    capture.reset();
    if (captureHandle_ == 0xFFFFFFFFu) {
        captureHandle_ = 0;
        DeleteOpenedFile();
        host_.ApplyRecorderProfile(false, 0);
        return false;
    }
    // A capture whose status cannot be read is of no use: it goes at once
    // with its file, its slot free for the next attempt.
    sfx::SCaptureStatus status{};
    if (GetCapture()->GetStatus(&status, sizeof status) != sfx::result::kOk) {
        host_.Log("recorder: the capture of " + std::string(device_.name) + " has no status");
        ReleaseCapture();
        DeleteOpenedFile();
        host_.ApplyRecorderProfile(false, 0);
        return false;
    }
    // The device goes into the device settings, where its rate is kept.
    host_.RememberInputDevice(device_, status.driver);
    monitor_ = status.monitorSound;
    if (monitor_ != nullptr && !host_.AttachCaptureSound(monitor_)) monitor_ = nullptr;
    host_.Log(monitor_ != nullptr ? "recorder: the input is heard through the output"
                                  : "recorder: the input is not heard");
    host_.Log("recorder: recording " + LoggedFolder(GetOutputPath()));
    if (staged_) host_.Log("recorder: staged in " + openedPath_);
    host_.RecordStateChanged();
    return true;
}

bool CRecorder::OpenOutputFile() {
    time_ = RecordingTimeAt(std::time(nullptr));
    const char* extension = FormatExtension(formats_.Current().key);
    const std::string name = RecordingFileName(namePrefix_, time_, extension);
    // A share is written through the staging folder: the name must be
    // free there and in the share, where the copy goes at the end.
    staged_ = RecordingTargetOf(targetFolder_) == ERecordingTarget::kStaged;
    const std::string real = staged_ ? host_.StagingFolder() : RealFolderOf(targetFolder_);
    std::function<bool(const std::string&)> takenAtTarget;
    if (staged_) {
        takenAtTarget = [this](const std::string& candidate) {
            return host_.NetworkFileExists(JoinRecordingPath(targetFolder_, candidate));
        };
    }
    std::string created;
    fileName_ = name;
    if (real.empty() || (staged_ && !EnsureFolder(real)) ||
        !CreateRecordingFile(real, name, created, takenAtTarget)) {
        openedPath_.clear();
        staged_ = false;
        return false;
    }
    fileName_ = created;
    openedPath_ = JoinRecordingPath(real, created);
    openedFolder_ = targetFolder_;
    openedSource_ = targetSource_;
    return true;
}

void CRecorder::WriteTags() {
    if (!tags_) tags_.reset(CreateEngineObject<sfx::ITagCollection>(sfx::kIdTagCollection));
    if (!tags_) return;
    tags_->Clear();
    title_ = RecordingTitle(namePrefix_, time_);
    AddText(*tags_, sfx::tag_key::kTitle, title_);
    std::string album = tagAlbum_;
    if (!IsTagTextSet(album)) {
        std::string display = targetFolder_;
        fs::MakeDisplayPath(display);
        album = AlbumFromDisplayPath(display);
    }
    if (!album.empty()) AddText(*tags_, sfx::tag_key::kAlbum, album);
    if (IsTagTextSet(tagArtist_)) AddText(*tags_, sfx::tag_key::kArtist, tagArtist_);
    AddText(*tags_, sfx::tag_key::kDate, std::to_string(time_.year));
    AddText(*tags_, sfx::tag_key::kDescription, RecordingDescription(time_));
}

int64_t CRecorder::CapturedFrames() const {
    sfx::ICapture* capture = GetCapture();
    if (capture == nullptr) return -1;
    sfx::SCaptureProgress progress{-1, -1, {0, 0}};
    capture->GetProgress(&progress, sizeof progress);
    return progress.currentFrame;
}

int64_t CRecorder::RecordedMs() const {
    sfx::ICapture* capture = GetCapture();
    if (capture == nullptr) return 0;
    sfx::SCaptureStatus status{};
    sfx::SCaptureProgress progress{-1, -1, {0, 0}};
    if (capture->GetStatus(&status, sizeof status) != sfx::result::kOk ||
        status.format == nullptr || status.format->sampleRate == 0 ||
        capture->GetProgress(&progress, sizeof progress) != sfx::result::kOk)
        return 0;
    const int64_t frames = sfx::CaptureWrittenFrames(progress);
    return frames > 0 ? frames * 1000 / status.format->sampleRate : 0;
}

bool CRecorder::IsRecordingInto(const std::string& path) const {
    if (path.empty() || openedPath_.empty() || !HasCapture()) return false;
    if (path == openedPath_ || path == GetOutputPath()) return true;
    const std::string real = RealFolderOf(path);
    return !real.empty() && real == openedPath_;
}

bool CRecorder::Record() {
    if (!HasCapture()) {
        if (!Prepare()) return false;
        if (!HasCapture()) return false;
    }
    if (!writePaused_ && IsCapturing()) return true;
    if (!SetWritePaused(false)) return false;
    if (!IsCapturing()) sfx::mini::Capture(GetCapture()).Start();
    wasRecording_ = wasCapturing_ = false;
    // The log says where in the captured input the file goes on.
    host_.Log("recorder: writing from captured frame " + std::to_string(CapturedFrames() + 1));
    host_.RecordStateChanged();
    return true;
}

bool CRecorder::StartNew(bool paused) {
    Stop(false);
    if (!Prepare()) return false;
    if (paused && !SetWritePaused(true)) {
        Stop(false);
        return false;
    }
    host_.RecordStateChanged();
    return true;
}

void CRecorder::Pause() {
    if (!HasCapture() || writePaused_ || !IsCapturing()) return;
    sfx::mini::Capture(GetCapture()).Stop();
    host_.Log("recorder: held at captured frame " + std::to_string(CapturedFrames() + 1));
    host_.RecordStateChanged();
}

bool CRecorder::SetWritePaused(bool paused) {
    if (paused == writePaused_) return true;
    sfx::ICapture* capture = GetCapture();
    if (capture == nullptr) return false;
    // The capture writes its own file: it is the one told to hold the writes.
    // Nothing is held back meanwhile, so writing resumes with the next block.
    uint32_t flag = paused ? 1 : 0;
    uint32_t length = sizeof flag;
    if (capture->Control(sfx::kDriverControlSuspendWrite, &flag, &length) != sfx::result::kOk)
        return false;
    writePaused_ = paused;
    if (paused) {
        // Armed: the input goes on being read while nothing is written.
        if (!IsCapturing()) sfx::mini::Capture(capture).Start();
        host_.Log("recorder: armed at captured frame " + std::to_string(CapturedFrames() + 1));
        host_.RecordStateChanged();
    }
    return true;
}

void CRecorder::CheckCapture() {
    const uint32_t state = CaptureState();
    if ((state & sfx::kCaptureStateWriteFailed) != 0) {
        host_.Log("recorder: the file " + (staged_ ? openedPath_ : GetOutputPath()) +
                  " took no more audio");
        Stop(true);
        return;
    }
    if (state != 0 && OutputFileGone()) Stop(true);
}

bool CRecorder::OutputFileGone() const {
    if (openedPath_.empty()) return false;
    struct stat info {};
    return ::stat(openedPath_.c_str(), &info) != 0 && errno == ENOENT;
}

void CRecorder::Stop(bool failed) {
    sfx::ICapture* capture = GetCapture();
    if (capture == nullptr) return;
    int64_t written = -1;
    const uint32_t state = CaptureState();
    if (state != 0 && (state & sfx::kCaptureStateClosed) == 0) {
        capture->Stop();
        sfx::SCaptureProgress progress{-1, -1, {0, 0}};
        capture->GetProgress(&progress, sizeof progress);
        host_.Log("recorder: stopped at captured frame " +
                  std::to_string(progress.currentFrame + 1));
        capture->Close();
        // Counted once the file is finished: on a full disk the close learns
        // how much of what the writer took the file still holds.
        capture->GetProgress(&progress, sizeof progress);
        written = sfx::CaptureWrittenFrames(progress);
    }
    ReleaseCapture();
    host_.ApplyRecorderProfile(false, 0);
    // A folder deleted from outside took the file with it: the capture wrote
    // on into a file no path names, and nothing of the recording is left.
    const bool gone = OutputFileGone();
    if (gone) {
        host_.Log("recorder: the file " + (staged_ ? openedPath_ : GetOutputPath()) +
                  " is gone; the recording is lost");
        failed = true;
    }
    if (!failed) {
        Finalize(written);
        return;
    }
    // What a failed recording wrote up to the failure stays a playable file
    // (the capture's close finished it); an attempt that wrote nothing goes.
    if (gone) {
        openedPath_.clear();
        staged_ = false;
    } else if (written > 0) {
        host_.Log("recorder: kept " + std::to_string(written) + " frames in " +
                  (staged_ ? openedPath_ : GetOutputPath()));
        // This stop reports the failure itself.
        ImportOrDeliver(false);
        openedPath_.clear();
    } else {
        DeleteOpenedFile();
    }
    host_.Log("recorder: the recording failed");
    if (!host_.PlayerFrozen()) host_.PostFailureNotice();
    host_.RecordStateChanged();
    host_.RecordFailed();
}

void CRecorder::ReleaseCapture() {
    // The monitor leaves the mix before its capture releases it.
    if (monitor_ != nullptr) host_.DetachCaptureSound(monitor_);
    monitor_ = nullptr;
    if (captureHandle_ != 0 && captureHandle_ < 0x20000) {
        sfx::mini::System& client = sfx::mini::System::Instance();
        auto& entry = client.captureHandles[captureHandle_ >> 16];
        if (entry.object != nullptr && entry.serial == (captureHandle_ & 0xFFFF)) {
            sfx::ICapture* capture = entry.object;
            entry.object = nullptr;
            capture->Release();
        }
    }
    captureHandle_ = 0;
    writePaused_ = false;
    tags_.reset();
}

void CRecorder::Finalize(int64_t framesWritten) {
    // A recording that wrote no audio frame is no recording; any other is
    // kept, whatever the library later makes of it.
    if (framesWritten <= 0) {
        host_.Log("recorder: nothing was recorded into " + fileName_);
        DeleteOpenedFile();
    } else {
        host_.Log("recorder: recorded " + (staged_ ? openedPath_ : GetOutputPath()));
        ImportRecording();
    }
    openedPath_.clear();
    host_.RecordStateChanged();
}

void CRecorder::ImportRecording() { ImportOrDeliver(true); }

void CRecorder::ImportOrDeliver(bool reportFailure) {
    if (staged_) {
        // A staged recording reaches its library once its copy arrived.
        staged_ = false;
        if (!DeliverStaged()) {
            host_.Log("recorder: the recording stays in " + openedPath_ +
                      ": no copy to its network folder could start");
            if (reportFailure) ReportDeliveryFailure();
        }
        return;
    }
    if (openedSource_ == 0 || openedFolder_.empty()) return;
    // The file goes into the source and by the folder it was opened in,
    // even when the target changed meanwhile; a source whose own scan is
    // still to come (or an import that failed) takes it in with a refresh.
    if (host_.ImportRecording(openedSource_, openedFolder_, fileName_))
        host_.Log("recorder: imported " + JoinRecordingPath(openedFolder_, fileName_));
    else
        host_.RefreshSource(openedSource_);
}

void CRecorder::DeleteOpenedFile() {
    if (!openedPath_.empty()) ::unlink(openedPath_.c_str());
    openedPath_.clear();
    staged_ = false;
}

bool CRecorder::DeliverStaged() {
    if (openedSource_ == 0 || openedFolder_.empty() || openedPath_.empty()) return false;
    SStagedRecording recording;
    recording.source = openedSource_;
    recording.folder = openedFolder_;
    recording.file = fileName_;
    recording.staged = openedPath_;
    if (!host_.CopyStagedRecording(recording)) return false;
    host_.Log("recorder: copying " + fileName_ + " to " + LoggedFolder(openedFolder_));
    return true;
}

void CRecorder::ReportDeliveryFailure() {
    if (!host_.PlayerFrozen()) host_.PostFailureNotice();
    host_.RecordStateChanged();
    host_.RecordFailed();
}

void CRecorder::OnStagedCopyDone(const SStagedRecording& recording, bool copied) {
    if (!copied) {
        // The recording is not lost: it waits in the staging folder.
        host_.Log("recorder: " + recording.file + " could not be copied to " +
                  LoggedFolder(recording.folder) + "; it stays in " + recording.staged);
        ReportDeliveryFailure();
        return;
    }
    ::unlink(recording.staged.c_str());
    const std::string path = LoggedFolder(JoinRecordingPath(recording.folder, recording.file));
    host_.Log("recorder: copied " + path);
    if (host_.ImportRecording(recording.source, recording.folder, recording.file))
        host_.Log("recorder: imported " + path);
    else
        host_.RefreshSource(recording.source);
    host_.RecordStateChanged();
}

void CRecorder::OnStagedCopyFinished(const SStagedRecording& recording, bool copied) {
    if (CRecorder* recorder = Instance()) recorder->OnStagedCopyDone(recording, copied);
}

void CRecorder::OnInterruption(bool began) {
    if (began) {
        // An armed recording was capturing without writing.
        wasRecording_ = !writePaused_ && IsCapturing();
        wasCapturing_ = writePaused_ && IsCapturing();
        Stop(false);
        return;
    }
    if (!wasRecording_ && !wasCapturing_) return;
    wasRecording_ = wasCapturing_ = false;
    Stop(false);
    if (Prepare()) Record();
}

void CRecorder::OnSourceDeleted(uint32_t source) {
    if (source != targetSource_ || source == 0) return;
    // Cleared first: the failed stop keeps the file but has no source left to refresh.
    targetSource_ = 0;
    if (openedSource_ == source) openedSource_ = 0;
    if (!writePaused_ && IsCapturing()) {
        host_.Log("recorder: the target source " + std::to_string(source) + " was deleted");
        Stop(true);
    }
    targetSource_ = 0;
    host_.RecorderSettingsChanged();
    ResolveTargetSource();
}

}  // namespace ovix::mp
