#include "fs/url_file.h"

#include <curl/curl.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fs/icy_probe.h"
#include "services/lost_servers.h"
#include "shares/web_files.h"
#include "util/places/net_url.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/steady_ms.h"

namespace ovix::mp {

namespace {

constexpr uint32_t kRingCapacity = 655350;  // ten times 65535
constexpr uint32_t kReadAhead = 4096;
// Received bytes parked beyond what the reader asked for; past this the
// transfer is paused (libcurl hands the bytes again later), so nothing is lost.
constexpr size_t kOverflowLimit = 33554432;
// The stream's first bytes kept to tell a reply without a length that starts
// over from the file's beginning.
constexpr size_t kHeadBytes = 16384;
constexpr int64_t kNothingAtAllMs = 45000;
// An FTP transfer's first wait on libcurl's sockets, before any byte of it
// came; each round that brings nothing doubles it, up to the longest.
constexpr int kFtpOpeningWaitMs = 1;
constexpr int kFtpOpeningWaitLongestMs = 128;

// The player's in-stream title hooks; empty until it installs them.
std::mutex g_title_hooks_mutex;  // guards g_title_hooks
SStreamTitleHooks g_title_hooks;

SStreamTitleHooks TitleHooks() {
    std::lock_guard<std::mutex> lock(g_title_hooks_mutex);
    return g_title_hooks;
}

// A header line's value when its name is `name` (ASCII case ignored).
bool HeaderValue(const char* line, size_t length, const char* name, std::string& value) {
    const size_t n = std::strlen(name);
    if (length <= n || ::strncasecmp(line, name, n) != 0 || line[n] != ':') return false;
    size_t from = n + 1, to = length;
    while (from < to && (line[from] == ' ' || line[from] == '\t')) ++from;
    while (to > from && (line[to - 1] == '\r' || line[to - 1] == '\n' || line[to - 1] == ' ')) --to;
    value.assign(line + from, to - from);
    return true;
}

class CUrlStreamFile final : public ovix::IFile,
                             public oxa::memory::class_linker,
                             public oxa::pointers::reference_counted {
public:
    CUrlStreamFile(uint32_t create_flags, const char* attached)
        : create_flags_(create_flags), attached_(attached != nullptr ? attached : "") {
        has_attached_ = attached != nullptr;
    }
    ~CUrlStreamFile() override { ReleaseHandles(); }

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    uint32_t Open(const void* source, const char*, uint32_t flags) override {
        const char* name = static_cast<const char*>(source);
        if (name == nullptr || *name == '\0') return 3;
        ReleaseHandles();
        open_flags_ = flags;
        position_ = 0;
        size_ = 0;
        cut_size_ = false;
        // The login comes out while the URL is still encoded: its "%2F",
        // "%23" or "%3F" decoded first would end the authority early.
        std::string given = name;
        std::string login, password;
        credentials_.clear();
        if (util::TakeUrlLogin(given, login, password) && !(login.empty() && password.empty()))
            credentials_ = login + ":" + password;
        std::string decoded;
        util::UrlDecode(decoded, given.data(), given.size(), false);
        std::replace(decoded.begin(), decoded.end(), '\\', '/');
        fs::SUrlParts parts;
        fs::SplitUrl(decoded, parts);
        port_ = parts.port;
        url_ = decoded;
        // A verbatim request goes out as it was given: decoding it first would
        // turn an encoded "&" or "=" of its query into a separator.
        verbatim_url_ = given;
        named_url_ = verbatim_url_;
        std::replace(named_url_.begin(), named_url_.end(), '\\', '/');
        named_url_ = util::EncodeNamePath(named_url_);
        key_ = fs::HandleKeyOf(url_);
        is_ftp_ = fs::IsFtpUrl(url_.c_str());
        is_http_ = parts.scheme == "http" || parts.scheme == "https";
        tls_ = parts.scheme == "ftps" ? fs::ETlsUse::kRequire : fs::ETlsUse::kNone;
        failure_ = util::EOpenFailure::kUnknown;
        if (credentials_.empty()) {
            // A URL without a login takes the login the user opened a URL
            // of the server with, else the saved entry serving it, as the
            // folder listings of the same server do. An FTP entry set to
            // "SSL/TLS" never logs in over a plain connection; an opened
            // URL's login goes over TLS wherever the server offers it.
            const std::optional<SNetInfo> typed = util::FindUrlLogin(url_);
            const std::optional<SNetInfo> saved = util::FindSavedNetEntryForUrl(url_);
            const std::optional<SNetInfo>& entry = typed ? typed : saved;
            if (entry && !entry->login.empty()) credentials_ = entry->login + ":" + entry->password;
            if (is_ftp_ && saved && saved->auth == kNetAuthNames[5])
                tls_ = fs::ETlsUse::kRequire;
            else if (is_ftp_ && typed && tls_ == fs::ETlsUse::kNone)
                tls_ = fs::ETlsUse::kTry;
        }
        stop_ = CUrlTransferStop::Current();
        stopped_ = false;
        request_url_.clear();
        ring_.clear();
        ring_.resize(kRingCapacity);  // without the ring the file works without replay
        if (Connect(false) == 0) return 0;
        // A library file's path holds its names as the folder's listing gave
        // them, where a "?" or a "%20" is part of a name, not a query or an
        // escape as the request above read them: a server without that file
        // is asked once more for the names as they stand.
        if ((create_flags_ & CFileURL::kVerbatim) != 0 ||
            failure_ != util::EOpenFailure::kNoSuchFile || named_url_ == request_url_ || Stopped())
            return 8;
        request_url_ = named_url_;
        return Connect(false) == 0 ? 0 : 8;
    }
    int32_t Close() override {
        ReleaseHandles();
        return 0;
    }
    uint32_t Read(void* buffer, uint32_t length) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t GetMemory(void**, int64_t*) override { return 7; }
    bool Seek(int64_t offset, int32_t origin) override;
    int64_t Tell() override { return position_; }
    bool Truncate(int64_t) override { return false; }
    int64_t GetSize() override { return size_; }
    const char* GetName() override { return url_.empty() ? nullptr : url_.c_str(); }
    uint32_t GetNameLength() override { return static_cast<uint32_t>(url_.size()); }
    const char* GetAttachedText() override { return has_attached_ ? attached_.c_str() : nullptr; }
    void* GetHandle() override { return easy_; }
    int64_t GetTime() override { return 0; }
    // A stopped transfer tells a failure (its last read was cut), and so does
    // one that ended with an error before its reader had every byte of it:
    // what was read is not the whole file, even when it looks complete.
    int32_t GetError() override {
        if (stopped_) return 1;
        return CutShort() ? 2 : 0;
    }
    void ClearError() override {}
    bool IsOpen() override { return easy_ != nullptr; }
    bool IsEof() override { return size_ >= 0 && size_ == position_; }
    bool IsSeekable() override { return (open_flags_ & ovix::kFileSeekable) != 0 && size_ > 0; }
    bool CanWrite() override { return false; }
    bool IsRemote() override { return true; }

    // Why the last Open failed, from the server's answer.
    util::EOpenFailure Failure() const { return failure_; }

    bool StoreSize(int64_t size) {
        if (size < 1 || easy_ == nullptr) return false;
        size_ = size;
        cut_size_ = false;
        return true;
    }
    // Waits until `count` bytes are parked for the next read, the transfer
    // ends, or `limit_ms` passed; what is parked, or -1 when not open.
    int64_t ReadAhead(size_t count, int64_t limit_ms) {
        if (easy_ == nullptr || multi_ == nullptr) return -1;
        count = std::min(count, kOverflowLimit / 2);
        const int64_t start = util::SteadyMs();
        while (running_ != 0 && Parked() < count && !status_refused_) {
            const int64_t left = limit_ms - (util::SteadyMs() - start);
            if (left <= 0) break;
            Pump(static_cast<int>(std::min<int64_t>(left, 1000)));
        }
        return static_cast<int64_t>(Parked());
    }

private:
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self) {
        return static_cast<CUrlStreamFile*>(self)->Received(data, size * count);
    }
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self) {
        static_cast<CUrlStreamFile*>(self)->HeaderLine(data, size * count);
        return size * count;
    }
    // libcurl's trace of an FTP control connection: which command each
    // reply answers (never the text of a command: PASS carries the password).
    static int FtpTrace(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        static_cast<CUrlStreamFile*>(self)->Traced(type, data, size);
        return 0;
    }
    void Traced(curl_infotype type, const char* data, size_t size);
    // Points the handle's FTP trace at this file, or (`on` false) at nothing,
    // as a handle parked for another owner must be.
    void TraceFtp(bool on);
    // Why the transfer that ended failed, from libcurl's result, the reply's
    // status and the FTP command refused.
    util::EOpenFailure TransferFailure() const;
    size_t Received(const char* data, size_t bytes);
    // Hands audio bytes to the reader's buffer, the rest parked.
    void Deliver(const char* data, size_t bytes);
    void HeaderLine(const char* line, size_t length);
    // A station's new metadata block, handed to the title hooks.
    void MetadataBlock(const std::string& block);
    uint32_t Connect(bool reconnect);
    uint32_t Fetch(uint8_t* destination, uint32_t count);
    // Waits until `count` bytes are parked, the transfer ends or 45 s pass
    // with none; false when given up as no longer wanted (CUrlOpenWanted).
    bool WaitParked(size_t count);
    // One round of libcurl's pump; false when the transfer has ended.
    bool Pump(int wait_ms);
    // Notes how the transfer ended, from libcurl's messages.
    void ReadMessages();
    // The length the reply announced, -1 when none.
    int64_t AnnouncedLength();
    void SetRange();
    bool RestartAt();
    void ReleaseHandles();
    void ResetBuffers();
    // True once the bound stop was requested; the transfer is then over.
    bool Stopped();
    void StoreInRing(const uint8_t* bytes, uint32_t count);
    void FillRing(uint32_t count);
    size_t Parked() const { return overflow_.size() - overflow_read_; }
    // The transfer ended with an error (libcurl's result, a refused reply, a
    // server gone silent) short of the length its server announced, and the
    // reader has had every byte that came.
    bool CutShort() const {
        if (running_ != 0 || (done_ != 2 && !stalled_)) return false;
        if (size_ > 0 && position_ >= size_ && !cut_size_) return false;
        return Parked() == 0 && position_ >= ring_end_;
    }

    const uint32_t create_flags_;
    std::string attached_;
    bool has_attached_ = false;
    uint32_t open_flags_ = 0;
    std::string url_;           // decoded, without credentials: the name
    std::string verbatim_url_;  // as given, without credentials: a verbatim request
    std::string named_url_;     // the same, its path's names encoded as they stand
    std::string key_;           // the handle cache's key
    std::string request_url_;   // what libcurl gets
    std::string credentials_;   // "login:password" or empty; never shown
    uint16_t port_ = 0;
    bool is_ftp_ = false;
    bool is_http_ = false;
    fs::ETlsUse tls_ = fs::ETlsUse::kNone;
    util::EOpenFailure failure_ = util::EOpenFailure::kUnknown;
    // How the last transfer ended: libcurl's result and the server's last
    // reply code (an HTTP status or an FTP reply).
    CURLcode result_ = CURLE_OK;
    long reply_ = 0;
    // The FTP control connection: the command the next reply answers, and
    // what the replies told.
    char ftp_command_[5] = {};
    bool ftp_user_refused_ = false;  // 530 to USER, before any password
    bool ftp_tls_ = false;           // AUTH TLS was accepted
    int64_t size_ = 0;               // 0 before the first connect, -1 when the server names none
    // The size is what came of a transfer cut off before any length was named.
    bool cut_size_ = false;
    int64_t position_ = 0;
    bool reconnecting_ = false;
    CUrlTransferStop* stop_ = nullptr;  // bound at Open, or null
    bool stopped_ = false;
    // The server sent nothing for the read's bound: no more is asked of it.
    bool stalled_ = false;

    // In-stream titles: asked for on this transfer; the reply's blocks
    // taken out of the audio, and the station's headers.
    bool icy_asked_ = false;
    curl_slist* icy_header_ = nullptr;
    fs::CIcyDemux icy_;
    std::string icy_name_, icy_genre_, icy_description_;

    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    int running_ = 0;
    int done_ = 0;  // 0 running, 1 ended well, 2 ended with an error
    bool paused_ = false;
    // The status of the current transfer's reply has been looked at; it was
    // refused (an error page, or a whole body to a ranged request).
    bool status_checked_ = false;
    bool status_refused_ = false;
    int64_t transfer_from_ = 0;  // the position the current transfer started at
    // Bytes of the reply still to be passed over: a whole file sent again
    // to a ranged request, up to the position it was asked from.
    uint64_t skip_ = 0;
    // The stream's first bytes (up to kHeadBytes) from a transfer that
    // started at 0, and how many of them a reply passed over must still
    // equal: a reply without a length is the file again only when it begins
    // as the file did.
    std::vector<uint8_t> head_;
    size_t head_checked_ = 0;
    size_t head_to_check_ = 0;
    // Bytes of the current transfer received, FTP replies read (any
    // transfer's), and the next wait while an FTP transfer has sent none.
    uint64_t transfer_bytes_ = 0;
    uint64_t ftp_replies_ = 0;
    int ftp_opening_wait_ms_ = kFtpOpeningWaitMs;

    std::vector<uint8_t> overflow_;
    size_t overflow_read_ = 0;

    std::vector<uint8_t> ring_;  // empty when it could not be allocated
    uint32_t ring_write_ = 0;
    int64_t ring_fill_ = 0;
    int64_t ring_end_ = 0;  // the stream position after the newest byte in the ring

    uint8_t* destination_ = nullptr;
    uint32_t destination_left_ = 0;
};

size_t CUrlStreamFile::Received(const char* data, size_t bytes) {
    if (!status_checked_ && is_http_) {
        status_checked_ = true;
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        reply_ = status;
        // A server that ignores ranges answers one past the start with the
        // whole file: when it is the file of the size read before, the bytes
        // before the position are passed over, so that a reconnect or a seek
        // reads on instead of ending the track. Any other reply to a range,
        // and any error page, is not the file.
        // A stream without a length sent again from its start is told by
        // its first bytes, which must equal those read before; a station
        // (its metadata interval named) is never one.
        const int64_t announced = AnnouncedLength();
        const size_t head_needed = static_cast<size_t>(
            std::min<int64_t>(transfer_from_, static_cast<int64_t>(kHeadBytes)));
        const bool unsized_again = transfer_from_ > 0 && status == 200 && announced < 0 &&
                                   (size_ <= 0 || transfer_from_ < size_) && icy_.interval() == 0 &&
                                   !head_.empty() && head_.size() >= head_needed;
        const bool whole_again =
            unsized_again || (transfer_from_ > 0 && status == 200 && size_ > 0 &&
                              announced == size_ && transfer_from_ < size_);
        if (whole_again) skip_ = static_cast<uint64_t>(transfer_from_);
        if (unsized_again) {
            head_checked_ = 0;
            head_to_check_ = head_needed;
        }
        if (status >= 400 || (transfer_from_ > 0 && status != 206 && !whole_again) ||
            (transfer_from_ == 0 && status != 200 && status != 206 && status != 0)) {
            status_refused_ = true;
            return 0;  // ends the transfer with a write error
        }
    }
    if (destination_left_ == 0 && Parked() + bytes > kOverflowLimit) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    transfer_bytes_ += bytes;
    icy_.Feed(
        data, bytes, [this](const char* audio, size_t n) { Deliver(audio, n); },
        [this](const std::string& block) { MetadataBlock(block); });
    // A reply that did not begin as the file did is not the file.
    if (status_refused_) return 0;
    return bytes;
}

void CUrlStreamFile::MetadataBlock(const std::string& block) {
    const SStreamTitleHooks hooks = TitleHooks();
    if (hooks.block != nullptr) hooks.block({url_, block, icy_name_, icy_genre_, icy_description_});
}

void CUrlStreamFile::HeaderLine(const char* line, size_t length) {
    // A new reply (a redirect's, a restart's) starts its own count.
    if (length >= 5 &&
        (std::strncmp(line, "HTTP/", 5) == 0 || std::strncmp(line, "ICY ", 4) == 0)) {
        icy_.Start(0);
        return;
    }
    if (!icy_asked_) return;
    std::string value;
    if (HeaderValue(line, length, "icy-metaint", value)) {
        char* end = nullptr;
        const unsigned long interval = std::strtoul(value.c_str(), &end, 10);
        // Past 16 MiB it is no interval a station sends: the bytes stay as they are.
        if (end != value.c_str() && *end == '\0' && interval > 0 && interval <= (1u << 24)) {
            icy_.Start(static_cast<uint32_t>(interval));
        }
    } else if (HeaderValue(line, length, "icy-name", value)) {
        icy_name_ = value;
    } else if (HeaderValue(line, length, "icy-genre", value)) {
        icy_genre_ = value;
    } else if (HeaderValue(line, length, "icy-description", value)) {
        icy_description_ = value;
    }
}

void CUrlStreamFile::Deliver(const char* data, size_t bytes) {
    if (transfer_from_ == 0 && head_.size() < kHeadBytes && icy_.interval() == 0 &&
        transfer_bytes_ - bytes == head_.size()) {
        const size_t keep = std::min(bytes, kHeadBytes - head_.size());
        head_.insert(head_.end(), data, data + keep);
    }
    if (head_checked_ < head_to_check_) {
        const size_t n = std::min(bytes, head_to_check_ - head_checked_);
        if (std::memcmp(data, head_.data() + head_checked_, n) != 0) {
            status_refused_ = true;
            skip_ = 0;
            head_to_check_ = 0;
            return;
        }
        head_checked_ += n;
    }
    if (skip_ > 0) {
        const size_t passed = static_cast<size_t>(std::min<uint64_t>(skip_, bytes));
        skip_ -= passed;
        data += passed;
        bytes -= passed;
        if (bytes == 0) return;
    }
    size_t taken = 0;
    if (destination_ != nullptr && destination_left_ > 0) {
        taken = std::min<size_t>(destination_left_, bytes);
        std::memcpy(destination_, data, taken);
        destination_ += taken;
        destination_left_ -= static_cast<uint32_t>(taken);
    }
    if (taken < bytes) {
        if (overflow_read_ == overflow_.size()) {
            overflow_.clear();
            overflow_read_ = 0;
        }
        // As bytes, so the append is one block copy.
        const auto* rest = reinterpret_cast<const uint8_t*>(data) + taken;
        overflow_.insert(overflow_.end(), rest, rest + (bytes - taken));
    }
}

void CUrlStreamFile::ResetBuffers() {
    destination_ = nullptr;
    destination_left_ = 0;
    overflow_.clear();
    overflow_read_ = 0;
    ring_write_ = 0;
    ring_fill_ = 0;
    ring_end_ = 0;
}

void CUrlStreamFile::Traced(curl_infotype type, const char* data, size_t size) {
    if (type == CURLINFO_HEADER_OUT) {
        size_t n = 0;
        while (n < size && n < sizeof ftp_command_ - 1 && data[n] >= 'A' && data[n] <= 'Z') {
            ftp_command_[n] = data[n];
            ++n;
        }
        ftp_command_[n] = '\0';
        return;
    }
    if (type != CURLINFO_HEADER_IN || size < 3) return;
    for (size_t i = 0; i < 3; ++i)
        if (data[i] < '0' || data[i] > '9') return;
    const int code = (data[0] - '0') * 100 + (data[1] - '0') * 10 + (data[2] - '0');
    ++ftp_replies_;
    if (std::strcmp(ftp_command_, "USER") == 0 && code == 530) ftp_user_refused_ = true;
    if (std::strcmp(ftp_command_, "AUTH") == 0 && code == 234) ftp_tls_ = true;
}

void CUrlStreamFile::TraceFtp(bool on) {
    if (easy_ == nullptr || !is_ftp_) return;
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, on ? &CUrlStreamFile::FtpTrace : nullptr);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, on ? this : nullptr);
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, on ? 1L : 0L);
}

util::EOpenFailure CUrlStreamFile::TransferFailure() const {
    using util::EOpenFailure;
    switch (result_) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return EOpenFailure::kUnreachable;
        case CURLE_OPERATION_TIMEDOUT:
            // Silent from the start: nothing of the server ever came.
            return reply_ == 0 ? EOpenFailure::kUnreachable : EOpenFailure::kUnknown;
        case CURLE_PEER_FAILED_VERIFICATION:
            return EOpenFailure::kUntrusted;
        case CURLE_USE_SSL_FAILED:
            return EOpenFailure::kNoEncryption;
        case CURLE_LOGIN_DENIED:
            // A server that refuses the user before any password, on a
            // connection without TLS, wants the login encrypted.
            if (ftp_user_refused_ && !ftp_tls_ && tls_ != fs::ETlsUse::kRequire)
                return EOpenFailure::kEncryptionRequired;
            return credentials_.empty() ? EOpenFailure::kNoLogin : EOpenFailure::kLoginRefused;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return EOpenFailure::kNoSuchFile;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_FTP_COULDNT_RETR_FILE:
            // 550: no such file or folder on the server.
            return reply_ == 550 ? EOpenFailure::kNoSuchFile : EOpenFailure::kUnknown;
        default:
            break;
    }
    if (is_http_) {
        if (reply_ == 401 || reply_ == 407)
            return credentials_.empty() ? EOpenFailure::kNoLogin : EOpenFailure::kLoginRefused;
        if (reply_ == 404 || reply_ == 410) return EOpenFailure::kNoSuchFile;
    }
    return EOpenFailure::kUnknown;
}

void CUrlStreamFile::SetRange() {
    transfer_from_ = position_;
    transfer_bytes_ = 0;
    ftp_opening_wait_ms_ = kFtpOpeningWaitMs;
    status_checked_ = false;
    status_refused_ = false;
    skip_ = 0;
    head_checked_ = 0;
    head_to_check_ = 0;
    if (position_ == 0) head_.clear();
    done_ = 0;
    paused_ = false;
    if (position_ > 0) {
        char range[64];
        if (size_ > 0)
            std::snprintf(range, sizeof range, "%lld-%lld", static_cast<long long>(position_),
                          static_cast<long long>(size_ - 1));
        else
            std::snprintf(range, sizeof range, "%lld-", static_cast<long long>(position_));
        curl_easy_setopt(easy_, CURLOPT_RANGE, range);
    } else {
        curl_easy_setopt(easy_, CURLOPT_RANGE, nullptr);
    }
}

bool CUrlStreamFile::Stopped() {
    if (!stopped_ && stop_ != nullptr && stop_->Requested()) {
        stopped_ = true;
        running_ = 0;
        done_ = 2;
    }
    return stopped_;
}

uint32_t CUrlStreamFile::Connect(bool reconnect) {
    stalled_ = false;
    if (!fs::WebLibraryReady()) return 9;
    if (Stopped()) return 8;
    if (url_.empty()) return 8;
    if (reconnect) {
        ReleaseHandles();
    } else {
        ResetBuffers();
    }
    if (easy_ == nullptr) {
        if (request_url_.empty()) {
            // As a typed URL reads, written anew segment by segment: a
            // "%3F" or "%2F" of a name stays in its name, where decoding the
            // whole URL first made it a query's start or a folder's end.
            if ((create_flags_ & CFileURL::kVerbatim) != 0) {
                request_url_ = verbatim_url_;
            } else {
                std::string typed = verbatim_url_;
                std::replace(typed.begin(), typed.end(), '\\', '/');
                request_url_ = util::RecodeUrl(typed);
            }
        }
        // A handle the folder listings parked comes without a multi handle.
        if (is_ftp_ && fs::TakeWebHandle(key_, &easy_, &multi_) && multi_ == nullptr)
            multi_ = curl_multi_init();
        if (easy_ == nullptr || multi_ == nullptr) {
            ReleaseHandles();
            easy_ = curl_easy_init();
            multi_ = curl_multi_init();
            if (easy_ == nullptr || multi_ == nullptr) {
                ReleaseHandles();
                return 2;
            }
            fs::SetCurlOptions(easy_, request_url_.c_str(), tls_, is_ftp_);
        }
        // A parked handle keeps what its last owner set: set it all again.
        fs::RefreshTakenHandle(easy_, credentials_, port_, tls_);
        TraceFtp(true);
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            ReleaseHandles();
            return 2;
        }
        if (stop_ != nullptr) stop_->Attach(multi_);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CUrlStreamFile::WriteCallback);
        curl_easy_setopt(easy_, CURLOPT_URL, request_url_.c_str());
        if (is_http_) {
            // Only a web handle reads its headers here: an FTP handle may
            // be parked for another file, this one gone.
            curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
            curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CUrlStreamFile::HeaderCallback);
            const SStreamTitleHooks hooks = TitleHooks();
            icy_asked_ = hooks.wanted != nullptr && hooks.block != nullptr && hooks.wanted();
            if (icy_asked_ && icy_header_ == nullptr)
                icy_header_ = curl_slist_append(nullptr, "Icy-MetaData: 1");
            curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, icy_asked_ ? icy_header_ : nullptr);
            curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION,
                             static_cast<long>(CURL_HTTP_VERSION_2TLS));
            // An error status with an empty body ends the transfer too.
            curl_easy_setopt(easy_, CURLOPT_FAILONERROR, 1L);
        }
        if ((create_flags_ & CFileURL::kCompressed) != 0)
            curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    }
    result_ = CURLE_OK;
    reply_ = 0;
    ftp_user_refused_ = false;
    ftp_tls_ = false;
    SetRange();
    if (curl_multi_perform(multi_, &running_) != CURLM_OK) return 8;
    ReadMessages();
    if (running_ == 0) {
        if (Parked() == 0 || status_refused_) {
            failure_ = TransferFailure();
            ReleaseHandles();
            return 8;
        }
        // A transfer cut short still has the length its server announced:
        // what came is not the whole file.
        const int64_t announced = done_ == 2 ? AnnouncedLength() : -1;
        if (size_ == 0) {
            size_ = announced > 0 ? announced : static_cast<int64_t>(Parked());
            cut_size_ = done_ == 2 && announced <= 0;
        }
    }
    if (reconnect || size_ != 0) return 0;
    // An open given up as no longer wanted fails whatever came of the file.
    const bool wanted = WaitParked(4);
    if (!wanted || Parked() == 0 || status_refused_) {
        failure_ = TransferFailure();
        ReleaseHandles();
        return 8;
    }
    if (running_ != 0) {
        size_ = AnnouncedLength();
    } else {
        const int64_t announced = done_ == 2 ? AnnouncedLength() : -1;
        size_ = announced > 0 ? announced : static_cast<int64_t>(Parked());
        cut_size_ = done_ == 2 && announced <= 0;
    }
    return 0;
}

bool CUrlStreamFile::Pump(int wait_ms) {
    if (Stopped()) return false;
    if (paused_ && Parked() < kOverflowLimit / 2) {
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    long timeout = -1;
    if (curl_multi_timeout(multi_, &timeout) != CURLM_OK || timeout < 0) timeout = 1000;
    int wait = static_cast<int>(std::min<long>(timeout < 2000 ? timeout : 1000, wait_ms));
    // Until an FTP transfer's bytes flow, libcurl may wait on the wrong
    // socket: with TLS on the data connection it waits for that handshake
    // alone, which the server answers only once it has the RETR, while the
    // reply to the command before it stands unread on the control
    // connection, until libcurl's next timer (its 200 ms for a second
    // address) makes it look. The wait is cut short then, longer after each
    // round in which nothing came, so that a slow server costs few rounds.
    const bool opening = is_ftp_ && transfer_bytes_ == 0;
    const uint64_t replies = ftp_replies_;
    if (opening) wait = std::min(wait, ftp_opening_wait_ms_);
    if (curl_multi_poll(multi_, nullptr, 0, wait, nullptr) != CURLM_OK ||
        curl_multi_perform(multi_, &running_) != CURLM_OK) {
        running_ = 0;
    }
    if (opening) {
        ftp_opening_wait_ms_ = ftp_replies_ != replies || transfer_bytes_ != 0
                                   ? kFtpOpeningWaitMs
                                   : std::min(ftp_opening_wait_ms_ * 2, kFtpOpeningWaitLongestMs);
    }
    ReadMessages();
    if (Stopped()) return false;
    return running_ != 0;
}

void CUrlStreamFile::ReadMessages() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        done_ = message->data.result == CURLE_OK ? 1 : 2;
        result_ = message->data.result;
        long reply = 0;
        if (curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK && reply != 0)
            reply_ = reply;
    }
    if (status_refused_) done_ = 2;
}

int64_t CUrlStreamFile::AnnouncedLength() {
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        length = -1;
    return length >= 0 ? static_cast<int64_t>(length) : -1;
}

bool CUrlStreamFile::WaitParked(size_t count) {
    const int64_t start = util::SteadyMs();
    while (running_ != 0 && Parked() < count && !status_refused_) {
        if (!CUrlOpenWanted::Wanted()) {
            running_ = 0;
            return false;
        }
        Pump(1000);
        if (Parked() == 0 && util::SteadyMs() - start >= kNothingAtAllMs) running_ = 0;
    }
    return true;
}

uint32_t CUrlStreamFile::Fetch(uint8_t* destination, uint32_t count) {
    uint32_t taken = 0;
    if (destination != nullptr && Parked() > 0) {
        taken = static_cast<uint32_t>(std::min<size_t>(count, Parked()));
        std::memcpy(destination, overflow_.data() + overflow_read_, taken);
        overflow_read_ += taken;
        if (overflow_read_ == overflow_.size()) {
            overflow_.clear();
            overflow_read_ = 0;
        }
    }
    if (taken == count || running_ == 0 || easy_ == nullptr) return taken;
    destination_ = destination + taken;
    destination_left_ = count - taken;
    int64_t since = util::SteadyMs();
    uint32_t delivered = 0;
    // Bytes passed over on the way to the position are the server's answer too.
    uint64_t received = transfer_bytes_;
    do {
        Pump(1000);
        const uint32_t now_delivered = count - taken - destination_left_;
        const int64_t now = util::SteadyMs();
        if (now_delivered != delivered || transfer_bytes_ != received) since = now;
        delivered = now_delivered;
        received = transfer_bytes_;
        // A server that sends nothing for the read's bound is taken for
        // lost: the reader (the engine's, playing) gets what came, then the
        // end, instead of waiting on a line that may never answer again.
        if (now - since >= util::kNetworkReadBoundMs) {
            running_ = 0;
            stalled_ = true;
        }
    } while (running_ != 0 && destination_left_ > 0);
    destination_ = nullptr;
    destination_left_ = 0;
    return taken + delivered;
}

void CUrlStreamFile::StoreInRing(const uint8_t* bytes, uint32_t count) {
    if (ring_.empty() || count == 0) return;
    // An empty ring (after a restart or a reconnect) starts where the
    // network stands: at the reader's position.
    if (ring_fill_ == 0) ring_end_ = position_;
    const uint32_t capacity = static_cast<uint32_t>(ring_.size());
    if (count > capacity) {
        bytes += count - capacity;
        ring_end_ += count - capacity;
        count = capacity;
    }
    const uint32_t first = std::min(count, capacity - ring_write_);
    std::memcpy(ring_.data() + ring_write_, bytes, first);
    std::memcpy(ring_.data(), bytes + first, count - first);
    ring_write_ = (ring_write_ + count) % capacity;
    ring_fill_ = std::min<int64_t>(ring_fill_ + count, capacity);
    ring_end_ += count;
}

void CUrlStreamFile::FillRing(uint32_t count) {
    if (ring_.size() < count || running_ == 0) return;
    uint8_t ahead[kReadAhead];
    const uint32_t got = Fetch(ahead, std::min<uint32_t>(count, kReadAhead));
    StoreInRing(ahead, got);
}

uint32_t CUrlStreamFile::Read(void* buffer, uint32_t length) {
    if (buffer == nullptr || easy_ == nullptr) return 0;
    if (size_ > 0) length = static_cast<uint32_t>(std::min<int64_t>(length, size_ - position_));
    if (length == 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int retries = reconnecting_ ? util::kNetworkReconnects : 0;
    for (;;) {
        uint32_t copied = 0;
        // Bytes between position and the ring's end come from the ring; the
        // network stands at the ring's end.
        if (!ring_.empty() && position_ < ring_end_ && ring_end_ - position_ <= ring_fill_) {
            const int64_t ahead = ring_end_ - position_;
            copied = static_cast<uint32_t>(std::min<int64_t>(length, ahead));
            const uint32_t capacity = static_cast<uint32_t>(ring_.size());
            uint32_t at = static_cast<uint32_t>(
                (ring_write_ + capacity - static_cast<uint32_t>(ahead % capacity)) % capacity);
            for (uint32_t done = 0; done < copied;) {
                const uint32_t run = std::min(copied - done, capacity - at);
                std::memcpy(out + done, ring_.data() + at, run);
                done += run;
                at = (at + run) % capacity;
            }
            position_ += copied;
        }
        uint32_t fetched = 0;
        if (copied < length) {
            fetched = Fetch(out + copied, length - copied);
            StoreInRing(out + copied, fetched);
            position_ += fetched;
        }
        if (!ring_.empty() && ring_end_ - position_ < kReadAhead)
            FillRing(kReadAhead -
                     static_cast<uint32_t>(std::max<int64_t>(ring_end_ - position_, 0)));
        if (copied + fetched > 0 || stopped_ || done_ != 2 || retries >= util::kNetworkReconnects ||
            position_ <= 0 || position_ == size_ || running_ != 0) {
            if (fetched > 0) reconnecting_ = false;
            if (copied + fetched == 0 && !stopped_ && (stalled_ || done_ == 2))
                util::NoteLostServer(url_);
            return copied + fetched;
        }
        // A refused reply is no fault of the line: reconnecting gets it again.
        if (status_refused_) return 0;
        if (size_ != -1 && position_ + 65536 >= size_) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(util::kNetworkReconnectPauseMs));
        if (Connect(true) != 0) {
            util::NoteLostServer(url_);
            return 0;
        }
        reconnecting_ = true;
        ++retries;
    }
}

bool CUrlStreamFile::Seek(int64_t offset, int32_t origin) {
    if (easy_ == nullptr) return false;
    const int64_t end = size_ >= 0 ? size_ : ring_fill_ + static_cast<int64_t>(Parked());
    int64_t target = 0;
    switch (origin) {
        case ovix::kSeekBegin:
            target = offset;
            break;
        case ovix::kSeekEnd:
            target = end - (offset < 0 ? -offset : offset);
            break;
        case ovix::kSeekCurrent:
            target = position_ + offset;
            break;
        default:
            return false;
    }
    if (target < 0 || target > end) return false;
    if (target == position_) return true;
    if (!ring_.empty() && ring_end_ != 0 && target < ring_end_ && ring_fill_ != 0 &&
        ring_end_ - target <= ring_fill_) {
        position_ = target;
        if (!(target == 0 && size_ == -1)) return true;
    }
    // The ring no longer follows the stream: the parked bytes stood at its end.
    position_ = target;
    ResetBuffers();
    if (target == size_) return true;
    return RestartAt();
}

bool CUrlStreamFile::RestartAt() {
    stalled_ = false;
    if (curl_multi_remove_handle(multi_, easy_) != CURLM_OK) return false;
    ResetBuffers();
    SetRange();
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
    return curl_multi_perform(multi_, &running_) == CURLM_OK;
}

void CUrlStreamFile::ReleaseHandles() {
    if (stop_ != nullptr && multi_ != nullptr) stop_->Detach(multi_);
    if (easy_ != nullptr && multi_ != nullptr && running_ == 0 && done_ == 0) ReadMessages();
    // A transfer that ended well left its control connection logged in, held
    // by the multi handle: the next file of the server goes on it instead of
    // a fresh login. One still running loses its connection when it leaves
    // the multi handle (libcurl ends a download cut short by closing it,
    // without waiting on the server); the handle still keeps its TLS session
    // for the next. Nothing here waits for the rest of a transfer.
    if (is_ftp_ && (running_ != 0 || done_ == 1) && !stopped_ && easy_ != nullptr &&
        multi_ != nullptr) {
        // The next owner is not this file.
        TraceFtp(false);
        fs::ReturnWebHandle(key_, easy_, multi_);
    } else if (is_ftp_) {
        // A pair taken logged in may still hold its connection: its goodbye
        // waits on the server, never here.
        fs::DiscardWebHandles(easy_, multi_);
    } else {
        if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
        if (easy_ != nullptr) curl_easy_cleanup(easy_);
        if (multi_ != nullptr) curl_multi_cleanup(multi_);
    }
    easy_ = nullptr;
    multi_ = nullptr;
    running_ = 0;
    // No handle refers to the request's header list any more.
    if (icy_header_ != nullptr) curl_slist_free_all(icy_header_);
    icy_header_ = nullptr;
    icy_.Start(0);
    ResetBuffers();
}

thread_local CUrlTransferStop* t_bound_stop = nullptr;
thread_local CUrlOpenWanted::Check t_wanted_check = nullptr;
thread_local const void* t_wanted_context = nullptr;

}  // namespace

void SetStreamTitleHooks(const SStreamTitleHooks& hooks) {
    std::lock_guard<std::mutex> lock(g_title_hooks_mutex);
    g_title_hooks = hooks;
}

void CUrlTransferStop::Request() {
    flag_.store(1, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mutex_);
    if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CUrlTransferStop::RequestAt(int64_t steady_ms) {
    deadline_.store(steady_ms, std::memory_order_release);
}

bool CUrlTransferStop::Requested() const {
    if (flag_.load(std::memory_order_acquire) != 0) return true;
    const int64_t deadline = deadline_.load(std::memory_order_acquire);
    return deadline != 0 && util::SteadyMs() >= deadline;
}

CUrlTransferStop::Scope::Scope(CUrlTransferStop& stop) : previous_(t_bound_stop) {
    t_bound_stop = &stop;
}

CUrlTransferStop::Scope::~Scope() { t_bound_stop = previous_; }

CUrlTransferStop* CUrlTransferStop::Current() { return t_bound_stop; }

CUrlOpenWanted::Scope::Scope(Check check, const void* context)
    : previous_check_(t_wanted_check), previous_context_(t_wanted_context) {
    t_wanted_check = check;
    t_wanted_context = context;
}

CUrlOpenWanted::Scope::~Scope() {
    t_wanted_check = previous_check_;
    t_wanted_context = previous_context_;
}

bool CUrlOpenWanted::Wanted() {
    return t_wanted_check == nullptr || t_wanted_check(t_wanted_context);
}

void CUrlTransferStop::Attach(void* multi) {
    std::lock_guard<std::mutex> lock(mutex_);
    multi_ = multi;
    // A request that came before this handle existed still ends its wait.
    if (multi_ != nullptr && Requested()) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CUrlTransferStop::Detach(void* multi) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (multi_ == multi) multi_ = nullptr;
}

ovix::IFile* CFileURL::Create(uint32_t create_flags, const char* attached) {
    return new (std::nothrow) CUrlStreamFile(create_flags, attached);
}

util::EOpenFailure CFileURL::FailureOf(ovix::IFile* file) {
    auto* url = dynamic_cast<CUrlStreamFile*>(file);
    return url != nullptr ? url->Failure() : util::EOpenFailure::kUnknown;
}

bool CFileURL::SetSize(ovix::IFile* file, int64_t size) {
    auto* url = dynamic_cast<CUrlStreamFile*>(file);
    return url != nullptr && url->StoreSize(size);
}

int64_t CFileURL::ReadAhead(ovix::IFile* file, uint32_t bytes, int64_t limit_ms) {
    auto* url = dynamic_cast<CUrlStreamFile*>(file);
    return url != nullptr ? url->ReadAhead(bytes, limit_ms) : -1;
}

}  // namespace ovix::mp
