#include "shares/remote_folders.h"

#include <curl/curl.h>
#include <strings.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "services/curl_body.h"
#include "services/curl_sockets.h"
#include "shares/ftp_list_line.h"
#include "shares/web_files.h"
#include "util/places/net_url.h"
#include "util/places/url_coding.h"
#include "util/steady_ms.h"
#include "util/text.h"

namespace ovix::mp::fs {

namespace {
using Text8 = oxa::strings::fstring<char>;
}  // namespace

// ---- FTP -------------------------------------------------------------------

namespace {

constexpr int64_t kFailedBlockMs = 60000;
// A reply about the path a command named (not there, or not readable):
// "550", "450", and pyftpdlib's "501 No such directory." for MLSD. A server
// answers a command it does not know with "500" or "502" instead.
bool IsPathReply(int code) { return code == 550 || code == 450 || code == 501; }
// A listing line longer than this ends the transfer: no server sends such a
// line for one entry, and the unfinished text must not grow without bound.
constexpr size_t kMaxListLine = 64 * 1024;
// Folders nested deeper than this are not deleted: a tree delete never
// enters links, so only a server inventing folders gets this far.
constexpr int kMaxTreeDepth = 64;
constexpr long kConnectTimeoutS = 15;
// A transfer that moves nothing for this long is given up.
constexpr long kStallTimeS = 30;
// libcurl's timer for a second address (200 ms by default). Over TLS it waits
// on a listing's data connection alone until that timer fires, while the
// reply it needs already stands on the control connection: every listing paid
// it. At 1 ms libcurl falls into another wait of a second; 5 ms does not.
constexpr long kSecondAddressMs = 5;

void LogFtp(int level, const char* format, const std::string& server, long code) {
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(level, "FTP", format, server.c_str(), code);
}

// One record per server key; records live as long as the process.
struct SServerRecord {
    bool refusesUtf8 = false;
    bool listsWithList = false;
    int64_t failedAt = 0;  // monotonic ms; 0 when no failure
};
std::mutex g_servers_mutex;  // guards g_servers
std::map<std::string, SServerRecord> g_servers;

SServerRecord ServerRecord(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_servers_mutex);
    const auto it = g_servers.find(key);
    return it != g_servers.end() ? it->second : SServerRecord{};
}

bool IsRecentlyFailed(const std::string& key) {
    const SServerRecord record = ServerRecord(key);
    return record.failedAt != 0 && util::SteadyMs() - record.failedAt < kFailedBlockMs;
}

void SetFailed(const std::string& key, bool failed) {
    std::lock_guard<std::mutex> lock(g_servers_mutex);
    g_servers[key].failedAt = failed ? std::max<int64_t>(util::SteadyMs(), 1) : 0;
}

enum class EServerFlag { kRefusesUtf8, kListsWithList };
void SetExceptFlag(EServerFlag which, const std::string& key) {
    std::lock_guard<std::mutex> lock(g_servers_mutex);
    SServerRecord& record = g_servers[key];
    (which == EServerFlag::kRefusesUtf8 ? record.refusesUtf8 : record.listsWithList) = true;
}

// Resolve, connect, access-denied and time-out failures block the server.
bool MarksServerFailed(CURLcode code) {
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT ||
           code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_OPERATION_TIMEDOUT;
}

// One directory-operation connection: the easy handle is the operation's
// while it lives and goes back to the cache, clean of the per-request
// options, when it ends.
class CFtpConnection {
public:
    CFtpConnection(CURL* easy, std::string key, std::string path)
        : easy_(easy), key_(std::move(key)), path_(std::move(path)) {}
    ~CFtpConnection() {
        curl_easy_setopt(easy_, CURLOPT_QUOTE, nullptr);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, nullptr);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(easy_, CURLOPT_HEADER, 0L);
        ReturnWebHandle(key_, easy_);
        if (quote_ != nullptr) curl_slist_free_all(quote_);
    }
    CFtpConnection(const CFtpConnection&) = delete;
    CFtpConnection& operator=(const CFtpConnection&) = delete;

    CURL* Easy() const { return easy_; }
    const std::string& Key() const { return key_; }
    // The path of the URL, beginning with "/".
    const std::string& Path() const { return path_; }
    // True when "OPTS UTF8 ON" went with this connection.
    bool SentUtf8() const { return quote_ != nullptr; }
    bool SetUtf8PreCommand() {
        quote_ = curl_slist_append(nullptr, "OPTS UTF8 ON");
        if (quote_ == nullptr) return false;
        curl_easy_setopt(easy_, CURLOPT_QUOTE, quote_);
        return true;
    }

private:
    CURL* easy_;
    curl_slist* quote_ = nullptr;
    std::string key_;
    std::string path_;
};

// The credentials and TLS rule of a URL: its own "user:pass@" (old rows),
// else the login the user opened a URL of the server with, else the saved
// entry serving it. An entry set to "SSL/TLS" never sends its login over a
// plain connection; an opened URL's login goes over TLS wherever the server
// offers it.
struct SFtpLogin {
    std::string userpwd;
    ETlsUse tls = ETlsUse::kNone;
};
SFtpLogin LoginFor(const std::string& url, const util::SNetUrl& split) {
    SFtpLogin login;
    if (!split.credentials.empty()) {
        login.userpwd = split.credentials;
        return login;
    }
    const std::optional<SNetInfo> typed = util::FindUrlLogin(url);
    const std::optional<SNetInfo> saved = util::FindSavedNetEntryForUrl(url);
    const std::optional<SNetInfo>& entry = typed ? typed : saved;
    if (entry && !entry->login.empty()) login.userpwd = entry->login + ":" + entry->password;
    if (saved && saved->auth == kNetAuthNames[5])
        login.tls = ETlsUse::kRequire;
    else if (typed)
        login.tls = ETlsUse::kTry;
    return login;
}

// Opens a connection for `url` (first_try in: the caller wants "OPTS UTF8 ON"
// unless the server refused it; out: whether it goes with the connection).
std::unique_ptr<CFtpConnection> OpenDirConnection(const std::string& url, bool& first_try) {
    util::SNetUrl split;
    if (!util::SplitNetUrl(url, split) || split.host.empty()) return nullptr;
    if (split.scheme != "ftp" && split.scheme != "ftps") return nullptr;
    const std::string key = util::ServerKeyOf(split);
    if (IsRecentlyFailed(key)) return nullptr;
    if (first_try && ServerRecord(key).refusesUtf8) first_try = false;
    const SFtpLogin login = LoginFor(url, split);
    CURL* easy = TakeWebHandle(key);
    if (easy == nullptr) easy = curl_easy_init();
    if (easy == nullptr) return nullptr;
    auto connection = std::make_unique<CFtpConnection>(easy, key, split.path);
    // Every take sets every per-server option: a cached handle keeps what its
    // last user set.
    const std::string base = split.scheme + "://" + split.host + "/";
    curl_easy_setopt(easy, CURLOPT_URL, base.c_str());
    curl_easy_setopt(easy, CURLOPT_USERPWD,
                     login.userpwd.empty() ? nullptr : login.userpwd.c_str());
    curl_easy_setopt(easy, CURLOPT_PORT, static_cast<long>(split.port));
    curl_easy_setopt(easy, CURLOPT_USE_SSL,
                     login.tls == ETlsUse::kRequire ? CURLUSESSL_ALL
                     : login.tls == ETlsUse::kTry   ? CURLUSESSL_TRY
                                                    : CURLUSESSL_NONE);
    const std::string ca = GetWebCaFile();
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.empty() ? nullptr : ca.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    util::ListCurlSocketsForQuit(easy);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallTimeS);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    curl_easy_setopt(easy, CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, kSecondAddressMs);
    if (first_try && !connection->SetUtf8PreCommand()) return nullptr;
    return connection;
}

// Receives listing data (MLSD facts or LIST lines), cutting lines across
// chunks; a line longer than kMaxListLine ends the transfer.
class CListReceiver {
public:
    CListReceiver(oxa::fs::dir_list& out, uint32_t exclude, uint32_t include, bool mlsd,
                  std::set<std::string>* links)
        : out_(out), exclude_(exclude), include_(include), mlsd_(mlsd), links_(links) {}

    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<CListReceiver*>(user);
        const size_t n = size * count;
        if (n < 1) return n;
        if (n > 1) {
            size_t kept = n;
            if (data[kept - 1] == '\r' || data[kept - 1] == '\n') --kept;
            if (data[kept - 1] == '\r' || data[kept - 1] == '\n') --kept;
            if (kept == 0) return n;
        }
        if (self->out_.empty()) {
            if (uint32_t* dot = self->out_.add(".")) *dot = oxa::fs::kind_directory;
            if (uint32_t* dots = self->out_.add("..")) *dots = oxa::fs::kind_directory;
        }
        if (!self->Feed(data, n, false)) {
            self->overflowed_ = true;
            return 0;
        }
        return n;
    }

    void Flush() {
        if (unfinished_.empty()) return;
        std::string rest;
        rest.swap(unfinished_);
        Feed(rest.data(), rest.size(), true);
    }
    bool Overflowed() const { return overflowed_; }

private:
    // False when the unfinished line would pass the cap.
    bool Feed(char* text, size_t length, bool complete) {
        size_t start = 0;
        for (size_t i = 0; i < length; ++i) {
            if (text[i] != '\r' && text[i] != '\n') continue;
            const size_t end = i;
            if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') text[++i] = '\0';
            text[end] = '\0';
            if (!complete && !unfinished_.empty()) {
                unfinished_.append(text + start, end - start);
                if (unfinished_.size() > kMaxListLine) return false;
                std::string line;
                line.swap(unfinished_);
                Parse(line.data(), line.size());
            } else {
                Parse(text + start, end - start);
            }
            start = i + 1;
        }
        if (start < length) {
            if (complete) {
                Parse(text + start, length - start);
            } else {
                unfinished_.append(text + start, length - start);
                if (unfinished_.size() > kMaxListLine) return false;
            }
        }
        return true;
    }

    bool Passes(uint32_t kind) const {
        return (exclude_ & kind) == 0 && (include_ == 0 || (include_ & kind) != 0);
    }

    void Add(std::string_view name, uint32_t kind) {
        if (name.empty() || !Passes(kind)) return;
        // A name holding "/" would name another folder's entry.
        if (name.find('/') != std::string_view::npos) return;
        if (uint32_t* attributes = out_.add(name)) *attributes = kind;
    }

    void Parse(char* line, size_t length) {
        if (length > kMaxListLine) return;
        if (mlsd_) {
            ParseFacts(std::string_view(line, length));
            return;
        }
        SFtpListLine parsed;
        if (ParseListLine(line, static_cast<int32_t>(length), parsed) == 0) return;
        const std::string_view name(parsed.name, static_cast<size_t>(parsed.nameLength));
        Add(name, parsed.mayEnter != 0 ? oxa::fs::kind_directory : oxa::fs::kind_file);
        if (parsed.isLink != 0 && links_ != nullptr && !name.empty()) links_->emplace(name);
    }

    void ParseFacts(std::string_view line) {
        uint32_t kind = 0;
        std::string_view name;
        size_t start = 0;
        while (start <= line.size()) {
            size_t end = line.find(';', start);
            if (end == std::string_view::npos) end = line.size();
            const std::string_view field = line.substr(start, end - start);
            start = end + 1;
            if (!field.empty() && field[0] == ' ') {
                name = field.substr(1);
                if (name.empty()) return;
                if (kind != 0) break;
                continue;
            }
            const size_t equals = field.find('=');
            if (equals == std::string_view::npos) continue;
            if (!util::EqualsNoCase(field.substr(0, equals), "type")) continue;
            const std::string_view value = field.substr(equals + 1);
            kind = util::EqualsNoCase(value, "file")  ? oxa::fs::kind_file
                   : util::EqualsNoCase(value, "dir") ? oxa::fs::kind_directory
                                                      : 0;
            if (kind == 0 && include_ != 0) return;
            if (!Passes(kind)) return;
            if (end == line.size()) break;
        }
        if (kind != 0 && !name.empty()) Add(name, kind);
    }

    oxa::fs::dir_list& out_;
    uint32_t exclude_;
    uint32_t include_;
    bool mlsd_;
    std::set<std::string>* links_;  // names of links seen (LIST only), or null
    std::string unfinished_;
    bool overflowed_ = false;
};

size_t KeepLastReplyLine(char* data, size_t size, size_t count, void* user) {
    auto* text = static_cast<std::string*>(user);
    text->assign(data, std::min<size_t>(size * count, kMaxListLine));
    return size * count;
}

int ReplyCode(const std::string& reply) { return std::atoi(reply.c_str()); }

// Sends one command as the custom request of a listing transfer and answers
// the last reply line of the exchange (libcurl ends such a request with the
// same result whether the server agreed or not).
std::string FtpSendCommand(CFtpConnection& connection, const std::string& command) {
    std::string reply;
    CURL* easy = connection.Easy();
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, KeepLastReplyLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, command.c_str());
    curl_easy_perform(easy);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    return reply;
}

bool FtpChangeDirectory(CFtpConnection& connection, const std::string& path) {
    return ReplyCode(FtpSendCommand(connection, path.empty() ? "CWD" : "CWD " + path)) == 250;
}

std::string WithoutLeadingSlashes(const std::string& path) {
    size_t first = 0;
    while (first < path.size() && path[first] == '/') ++first;
    return path.substr(first);
}

// An empty listing may be a server that lists only the current folder:
// change into the path, list there, change back.
void FtpListViaCwd(CFtpConnection& connection, const std::string& path, const char* command,
                   CListReceiver& receiver) {
    const std::string reply = FtpSendCommand(connection, "PWD");
    if (ReplyCode(reply) != 257) return;
    const size_t open = reply.find('"');
    const size_t close = open == std::string::npos ? open : reply.find('"', open + 1);
    if (close == std::string::npos || close == open + 1) return;
    const std::string current = reply.substr(open + 1, close - open - 1);
    if (FtpChangeDirectory(connection, path)) {
        CURL* easy = connection.Easy();
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, command);
        if (curl_easy_perform(easy) == CURLE_OK) receiver.Flush();
    }
    FtpChangeDirectory(connection, current);
}

void SetReceiver(CURL* easy, CListReceiver& receiver) {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CListReceiver::OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &receiver);
}

uint32_t ListWithList(CFtpConnection& connection, oxa::fs::dir_list& out, uint32_t exclude,
                      uint32_t include, std::set<std::string>* links, bool* listed = nullptr,
                      CURLcode* result = nullptr) {
    out.clear();
    CListReceiver receiver(out, exclude, include, false, links);
    CURL* easy = connection.Easy();
    SetReceiver(easy, receiver);
    const std::string path = WithoutLeadingSlashes(connection.Path());
    const std::string command = path.empty() ? "LIST" : "LIST " + path;
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, command.c_str());
    const CURLcode code = curl_easy_perform(easy);
    if (listed != nullptr) *listed = code == CURLE_OK;
    if (result != nullptr) *result = code;
    if (code != CURLE_OK) {
        if (receiver.Overflowed())
            LogFtp(oxalcp::level_error, "%s: a listing line passed the cap (%ld)", connection.Key(),
                   static_cast<long>(kMaxListLine));
        out.clear();
    } else {
        receiver.Flush();
        if (out.empty()) FtpListViaCwd(connection, path, "LIST", receiver);
    }
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    return static_cast<uint32_t>(out.size());
}

// `listed` (optional) tells a transfer that ended well from a failed one,
// which an empty folder cannot: both give 0 entries.
uint32_t ListFolder(oxa::fs::dir_list& out, const std::string& url, uint32_t exclude,
                    uint32_t include, std::set<std::string>* links, bool* used_mlsd,
                    bool* listed = nullptr) {
    out.clear();
    if (used_mlsd != nullptr) *used_mlsd = false;
    if (listed != nullptr) *listed = false;
    bool first_try = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<CFtpConnection> connection = OpenDirConnection(url, first_try);
        if (!connection) return 0;
        if (ServerRecord(connection->Key()).listsWithList)
            return ListWithList(*connection, out, exclude, include, links, listed);
        CListReceiver receiver(out, exclude, include, true, links);
        CURL* easy = connection->Easy();
        SetReceiver(easy, receiver);
        const std::string path = WithoutLeadingSlashes(connection->Path());
        const std::string command = path.empty() ? "MLSD" : "MLSD " + path;
        std::string reply;
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, KeepLastReplyLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, command.c_str());
        const CURLcode code = curl_easy_perform(easy);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
        if (code == CURLE_OK) {
            receiver.Flush();
            if (out.empty()) FtpListViaCwd(*connection, connection->Path(), "MLSD", receiver);
            if (used_mlsd != nullptr) *used_mlsd = true;
            if (listed != nullptr) *listed = true;
        } else if (MarksServerFailed(code)) {
            LogFtp(oxalcp::level_warning, "%s: not answering (%ld), left alone for 60 s",
                   connection->Key(), code);
            SetFailed(connection->Key(), true);
        } else if (code == CURLE_FTP_COULDNT_RETR_FILE) {
            // libcurl gives this one result for a command the server does not
            // know and for a folder that is not there (renamed or removed on
            // the server): only the first makes the server a LIST server.
            if (IsPathReply(ReplyCode(reply))) return 0;
            SetExceptFlag(EServerFlag::kListsWithList, connection->Key());
            return ListWithList(*connection, out, exclude, include, links, listed);
        } else if (code == CURLE_QUOTE_ERROR) {
            SetExceptFlag(EServerFlag::kRefusesUtf8, connection->Key());
            if (connection->SentUtf8()) {
                first_try = false;
                continue;
            }
        } else if (receiver.Overflowed()) {
            LogFtp(oxalcp::level_error, "%s: a listing line passed the cap (%ld)",
                   connection->Key(), static_cast<long>(kMaxListLine));
            out.clear();
        }
        return static_cast<uint32_t>(out.size());
    }
    return static_cast<uint32_t>(out.size());
}

// The parent URL and the name of a URL's last part.
void SplitLastPart(const std::string& url, std::string& parent, std::string& name) {
    const size_t separator = url.find_last_of("/\\");
    if (separator == std::string::npos) {
        parent.clear();
        name = url;
        return;
    }
    const bool root = separator >= 2 && url.compare(separator - 2, 2, ":/") == 0;
    parent = url.substr(0, root ? separator + 1 : separator);
    name = separator + 1 < url.size() ? url.substr(separator + 1) : url;
}

uint32_t FtpStatByList(const std::string& url) {
    std::string parent;
    std::string name;
    SplitLastPart(url, parent, name);
    oxa::fs::dir_list list;
    bool first_try = true;
    std::unique_ptr<CFtpConnection> connection = OpenDirConnection(parent, first_try);
    if (!connection || ListWithList(*connection, list, 0, 0xFFFFFFFFu, nullptr) == 0) return 0;
    const uint32_t* kind = list.find(name);
    return kind != nullptr ? *kind & (oxa::fs::kind_directory | oxa::fs::kind_file) : 0;
}

struct SMlstReply {
    int lines = 0;
    int first_code = 0;  // the reply code of the first line
    uint32_t kind = 0;
};

size_t OnMlstReplyLine(char* data, size_t size, size_t count, void* user) {
    auto* reply = static_cast<SMlstReply*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.empty()) return n;
    ++reply->lines;
    if (reply->lines == 1) {
        reply->first_code = std::atoi(std::string(line.substr(0, 3)).c_str());
        return reply->first_code == 250 ? n : 0;
    }
    if (reply->lines != 2) return n;
    size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return n;
    line.remove_prefix(first);
    size_t start = 0;
    while (start < line.size() && line[start] != ' ') {
        size_t end = line.find(';', start);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view fact = line.substr(start, end - start);
        const size_t equals = fact.find('=');
        if (equals == 4 && strncasecmp(fact.data(), "type", 4) == 0) {
            const std::string_view value = fact.substr(5);
            if (value.size() == 4 && strncasecmp(value.data(), "file", 4) == 0)
                reply->kind = oxa::fs::kind_file;
            else if (value.size() == 3 && strncasecmp(value.data(), "dir", 3) == 0)
                reply->kind = oxa::fs::kind_directory;
            break;
        }
        start = end + 1;
    }
    return n;
}

// DELE or RMD on the URL's path: true only on the server's 250.
bool FtpPathCommand(const std::string& url, const char* verb) {
    bool first_try = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<CFtpConnection> connection = OpenDirConnection(url, first_try);
        if (!connection || connection->Path().empty() || connection->Path() == "/") return false;
        std::string reply;
        CURL* easy = connection->Easy();
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, KeepLastReplyLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply);
        const std::string command = std::string(verb) + " " + connection->Path();
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, command.c_str());
        const CURLcode code = curl_easy_perform(easy);
        if (MarksServerFailed(code)) {
            SetFailed(connection->Key(), true);
            return false;
        }
        if (code == CURLE_QUOTE_ERROR && connection->SentUtf8()) {
            SetExceptFlag(EServerFlag::kRefusesUtf8, connection->Key());
            first_try = false;
            continue;
        }
        return ReplyCode(reply) == 250;
    }
    return false;
}

// Lists for a tree delete with LIST whatever the server's MLSD: LIST lines
// mark links, while an MLSD server may report a link's target (a folder
// outside the tree) as a folder of its own.
uint32_t ListForDelete(oxa::fs::dir_list& out, const std::string& url, std::set<std::string>& links,
                       bool& listed) {
    out.clear();
    listed = false;
    bool first_try = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<CFtpConnection> connection = OpenDirConnection(url, first_try);
        if (!connection) return 0;
        CURLcode code = CURLE_OK;
        const uint32_t count =
            ListWithList(*connection, out, 0, 0xFFFFFFFFu, &links, &listed, &code);
        if (MarksServerFailed(code)) SetFailed(connection->Key(), true);
        if (code != CURLE_QUOTE_ERROR || !connection->SentUtf8()) return count;
        SetExceptFlag(EServerFlag::kRefusesUtf8, connection->Key());
        first_try = false;
    }
    return 0;
}

bool DeleteTree(const std::string& url, bool remove_self, int depth) {
    if (depth > kMaxTreeDepth) return false;
    oxa::fs::dir_list list;
    std::set<std::string> links;
    bool listed = false;
    if (ListForDelete(list, url, links, listed) == 0) {
        // An empty folder sends no data at all; a failed listing fails.
        if (!listed) return false;
        return remove_self ? FtpPathCommand(url, "RMD") : true;
    }
    list.remove_dots();
    bool result = true;
    for (const oxa::fs::dir_list::entry& entry : list) {
        const std::string child = util::ChildUrl(url, entry.name);
        const bool folder =
            (entry.attributes & oxa::fs::kind_directory) != 0 && links.count(entry.name) == 0;
        const bool done =
            folder ? DeleteTree(child, true, depth + 1) : FtpPathCommand(child, "DELE");
        result = result && done;
    }
    if (remove_self) result = FtpPathCommand(url, "RMD");
    return result;
}

// A folder's URL as a typed URL reads: its path's names percent-decoded
// ("My%20Music" the folder "My Music"), an escape of a "/" left as written
// (no name holds one); empty when nothing in the path is decoded. A decoded
// CR, LF or NUL never reaches a command: such a URL does not split.
std::string TypedFolderUrl(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    if (path == std::string::npos || url.find('%', path) == std::string::npos) return {};
    std::string typed = url.substr(0, path);
    for (size_t at = path; at < url.size();) {
        const size_t next = std::min(url.find('/', at + 1), url.size());
        std::string segment;
        util::UrlDecode(segment, url.data() + at + 1, next - at - 1, false);
        if (segment.find('/') != std::string::npos) segment = url.substr(at + 1, next - at - 1);
        typed += "/" + segment;
        at = next;
    }
    return typed == url ? std::string() : typed;
}

uint32_t FtpStatAsNamed(const std::string& url);

}  // namespace

// A folder is asked for first as a typed URL reads, then, when the server
// has no such folder, by its names as they stand (a listing's, where a
// "%20" is part of a name): the rule a file's open keeps.
uint32_t FtpListDirectory(oxa::fs::dir_list& out, const Text8& url_text, uint32_t exclude,
                          uint32_t include) {
    const std::string url(url_text.c_str(), url_text.length());
    const std::string typed = TypedFolderUrl(url);
    // A LIST server lists a folder it does not have as empty: only entries
    // tell that the typed one is there (an empty one lists as empty either way).
    if (!typed.empty()) {
        const uint32_t count = ListFolder(out, typed, exclude, include, nullptr, nullptr);
        if (count > 0) return count;
    }
    return ListFolder(out, url, exclude, include, nullptr, nullptr);
}

uint32_t FtpStat(const Text8& url_text, bool) {
    const std::string url(url_text.c_str(), url_text.length());
    const std::string typed = TypedFolderUrl(url);
    const uint32_t kind = typed.empty() ? 0 : FtpStatAsNamed(typed);
    return kind != 0 ? kind : FtpStatAsNamed(url);
}

namespace {

uint32_t FtpStatAsNamed(const std::string& url) {
    bool first_try = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<CFtpConnection> connection = OpenDirConnection(url, first_try);
        if (!connection) return 0;
        if (ServerRecord(connection->Key()).listsWithList) return FtpStatByList(url);
        CURL* easy = connection->Easy();
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        CURLcode code = curl_easy_perform(easy);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        if (MarksServerFailed(code)) {
            SetFailed(connection->Key(), true);
            return 0;
        }
        if (code == CURLE_QUOTE_ERROR) {
            SetExceptFlag(EServerFlag::kRefusesUtf8, connection->Key());
            if (!connection->SentUtf8()) return 0;
            first_try = false;
            continue;
        }
        if (code != CURLE_OK && code != CURLE_FTP_COULDNT_RETR_FILE) return 0;
        curl_slist* mlst = curl_slist_append(nullptr, ("MLST " + connection->Path()).c_str());
        if (mlst == nullptr) return 0;
        SMlstReply reply;
        curl_easy_setopt(easy, CURLOPT_QUOTE, mlst);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnMlstReplyLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply);
        code = curl_easy_perform(easy);
        curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
        curl_slist_free_all(mlst);
        if (code == CURLE_OK) return reply.kind;
        // A path that is not there, on a server that knows MLST.
        if (code == CURLE_WRITE_ERROR && IsPathReply(reply.first_code)) return 0;
        if (code == CURLE_WRITE_ERROR) {
            SetExceptFlag(EServerFlag::kListsWithList, connection->Key());
            connection.reset();
            return FtpStatByList(url);
        }
        return 0;
    }
    return 0;
}

}  // namespace

bool FtpFileExists(const Text8& url) { return (FtpStat(url, true) & oxa::fs::kind_file) != 0; }

bool FtpDirectoryExists(const Text8& url) {
    return (FtpStat(url, false) & oxa::fs::kind_directory) != 0;
}

bool FtpDeleteFile(const Text8& url) {
    return FtpPathCommand(std::string(url.c_str(), url.length()), "DELE");
}

bool FtpRemoveDirectory(const Text8& url) {
    return FtpPathCommand(std::string(url.c_str(), url.length()), "RMD");
}

bool FtpDeleteTree(const Text8& url, bool remove_self) {
    return DeleteTree(std::string(url.c_str(), url.length()), remove_self, 0);
}

SFtpServerState GetFtpServerState(const std::string& url) {
    util::SNetUrl split;
    if (!util::SplitNetUrl(url, split)) return {};
    const std::string key = util::ServerKeyOf(split);
    const SServerRecord record = ServerRecord(key);
    return {record.refusesUtf8, record.listsWithList, IsRecentlyFailed(key)};
}

void ForgetFtpServers() {
    std::lock_guard<std::mutex> lock(g_servers_mutex);
    g_servers.clear();
}

// ----- WebDAV -----

namespace {

// What a PROPFIND or DELETE may bring back: a bigger reply is refused whole.
constexpr size_t kDavBodyLimit = 16u << 20;
// Deeper XML than a multistatus reply needs is refused before it is parsed
// (the parser recurses per level).
constexpr int kDavMaxDepth = 64;
constexpr char kPropfindBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><propfind xmlns=\"DAV:\"><prop><displayname/>"
    "<resourcetype/></prop></propfind>";

struct SDavRequest {
    std::string url;          // decoded, without credentials
    std::string given;        // as given, without credentials
    std::string credentials;  // "login:password" or empty
    util::SCurlBody body{kDavBodyLimit};
};

// Each reply's status line starts a new body: the body of a 401 that
// libcurl answers with credentials is not the answer's.
size_t DavHeaderLine(char* data, size_t size, size_t count, void* user) {
    const size_t bytes = size * count;
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
        static_cast<SDavRequest*>(user)->body.text.clear();
    return bytes;
}

// The decoded URL without its credentials, which are kept apart.
SDavRequest DavRequestFor(const Text8& url) {
    SDavRequest request;
    const char* text = url.c_str();
    std::string decoded;
    util::UrlDecode(decoded, text, std::strlen(text), false);
    SUrlParts parts;
    SplitUrl(decoded, parts);
    request.credentials = parts.credentials;
    request.url = UrlWithoutCredentials(decoded);
    request.given = UrlWithoutCredentials(text);
    // A folder without a login of its own (a source's, stored without one)
    // is listed with the login the user gave the server for the run, else
    // its saved entry's, as its files are opened.
    if (request.credentials.empty()) {
        std::optional<SNetInfo> entry = util::FindUrlLogin(request.url);
        if (!entry) entry = util::FindSavedNetEntryForUrl(request.url);
        if (entry && !entry->login.empty())
            request.credentials = entry->login + ":" + entry->password;
    }
    return request;
}

// Sends `method` to `url` (with a trailing '/' when `collection`), its
// path all names: a WebDAV path has no query. The HTTP status, or 0 when the
// transfer failed.
long DavSendTo(SDavRequest& request, std::string target, const char* method, const char* depth,
               bool collection, bool with_body) {
    if (collection && target.back() != '/') target += '/';
    if (!collection)
        while (target.size() > 1 && target.back() == '/') target.pop_back();
    const std::string encoded = util::EncodeNamePath(target);
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return 0;
    SetCurlOptions(easy, encoded.c_str(), ETlsUse::kNone, false);
    RefreshTakenHandle(easy, request.credentials, 0, ETlsUse::kNone);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, (std::string("Depth: ") + depth).c_str());
    if (with_body) headers = curl_slist_append(headers, "Content-Type: text/xml");
    curl_easy_setopt(easy, CURLOPT_URL, encoded.c_str());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (with_body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, kPropfindBody);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(sizeof kPropfindBody - 1));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request.body);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &util::SCurlBody::Collect);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DavHeaderLine);
    // HTTP/1.1: a server that answers a request body's first round with 401
    // may reset the HTTP/2 stream while libcurl still sends the body, which
    // fails the round the credentials would have won.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // A body sent with a redirect would be sent again elsewhere: none followed.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    long status = 0;
    if (curl_easy_perform(easy) == CURLE_OK && !request.body.cut)
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return status;
}

// Sends `method` to the request's URL decoded (a folder the user typed may
// write its names' blanks "%20"); a server without it is asked once more
// for the URL as given, whose names are a listing's as they stand (a "%20"
// in one is part of the name), and that URL is then the request's.
long DavSend(SDavRequest& request, const char* method, const char* depth, bool collection,
             bool with_body) {
    if (!WebLibraryReady() || request.url.empty()) return 0;
    const long status = DavSendTo(request, request.url, method, depth, collection, with_body);
    if (status != 404 || request.given.empty() || request.given == request.url) return status;
    request.body.text.clear();
    const long named = DavSendTo(request, request.given, method, depth, collection, with_body);
    if (named != 404) request.url = request.given;
    return named;
}

// Whether the XML nests deeper than `limit` elements (a rough count of
// opening and closing tags; comments, declarations and empty elements do not
// deepen).
bool NestsDeeperThan(const std::string& xml, int limit) {
    int depth = 0;
    for (size_t i = 0; i + 1 < xml.size(); ++i) {
        if (xml[i] != '<') continue;
        const char next = xml[i + 1];
        if (next == '/') {
            --depth;
        } else if (next != '?' && next != '!') {
            const size_t close = xml.find('>', i);
            if (close == std::string::npos) break;
            if (xml[close - 1] != '/' && ++depth > limit) return true;
            i = close;
        }
    }
    return false;
}

// The element's name after its namespace prefix.
bool IsDavElement(const TiXmlNode* node, const char* local) {
    if (node == nullptr || node->Type() != TiXmlNode::TINYXML_ELEMENT) return false;
    const char* name = node->Value();
    const char* colon = std::strchr(name, ':');
    return strcasecmp(colon != nullptr ? colon + 1 : name, local) == 0;
}

const TiXmlNode* FirstDavChild(const TiXmlNode* node, const char* local) {
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr;
         child = child->NextSibling())
        if (IsDavElement(child, local)) return child;
    return nullptr;
}

// The path of an href (an absolute path, or a full URL whose path is taken).
std::string HrefPath(const std::string& href) {
    const size_t scheme = href.find("://");
    if (scheme == std::string::npos) return href;
    const size_t path = href.find('/', scheme + 3);
    return path == std::string::npos ? "/" : href.substr(path);
}

struct SDavResponse {
    std::string path;  // decoded
    uint32_t kind = 0;
};

// The responses of a multistatus reply; false when the body is none.
bool ParseMultistatus(const std::string& body, std::vector<SDavResponse>& responses) {
    if (body.empty() || NestsDeeperThan(body, kDavMaxDepth)) return false;
    TiXmlDocument document;
    document.Parse(body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) return false;
    const TiXmlNode* multistatus = nullptr;
    for (const TiXmlNode* node = document.FirstChild(); node != nullptr && multistatus == nullptr;
         node = node->NextSibling())
        if (IsDavElement(node, "multistatus")) multistatus = node;
    if (multistatus == nullptr) return false;
    for (const TiXmlNode* node = multistatus->FirstChild(); node != nullptr;
         node = node->NextSibling()) {
        if (!IsDavElement(node, "response")) continue;
        SDavResponse response;
        bool has_href = false;
        for (const TiXmlNode* part = node->FirstChild(); part != nullptr;
             part = part->NextSibling()) {
            if (IsDavElement(part, "href") && part->FirstChild() != nullptr &&
                part->FirstChild()->Value() != nullptr && !has_href) {
                const char* href = part->FirstChild()->Value();
                std::string decoded;
                util::UrlDecode(decoded, href, std::strlen(href), false);
                response.path = HrefPath(decoded);
                has_href = true;
            } else if (IsDavElement(part, "propstat")) {
                if (response.kind == 0) response.kind = oxa::fs::kind_file;
                const TiXmlNode* prop = FirstDavChild(part, "prop");
                const TiXmlNode* type =
                    prop != nullptr ? FirstDavChild(prop, "resourcetype") : nullptr;
                if (type != nullptr && FirstDavChild(type, "collection") != nullptr)
                    response.kind = oxa::fs::kind_directory;
            }
        }
        if (has_href) responses.push_back(response);
    }
    return true;
}

bool PassesMasks(uint32_t kind, uint32_t exclude, uint32_t include) {
    return (exclude & kind) == 0 && (include == 0 || (include & kind) != 0);
}

// The member's name below the collection's path, or empty when the href is
// the collection itself, lies elsewhere, or is no usable name.
std::string MemberName(std::string path, const std::string& collection) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.size() <= collection.size() || path.compare(0, collection.size(), collection) != 0 ||
        path[collection.size()] != '/')
        return {};
    std::string name = path.substr(collection.size() + 1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    return name;
}

uint32_t WebDavPropfind(oxa::fs::dir_list* out, const Text8& url, uint32_t exclude,
                        uint32_t include) {
    SDavRequest request = DavRequestFor(url);
    const bool listing = out != nullptr;
    const long status = DavSend(request, "PROPFIND", listing ? "1" : "0", listing, true);
    std::vector<SDavResponse> responses;
    // Only a multistatus reply is an answer: an error page is no folder.
    if (status != 207 || !ParseMultistatus(request.body.text, responses)) return 0;
    if (!listing) return responses.empty() ? 0 : responses.front().kind;
    std::string collection = HrefPath(request.url);
    while (collection.size() > 1 && collection.back() == '/') collection.pop_back();
    if (collection == "/") collection.clear();
    out->add(".")[0] = oxa::fs::kind_directory;
    out->add("..")[0] = oxa::fs::kind_directory;
    for (const SDavResponse& response : responses) {
        const std::string name = MemberName(response.path, collection);
        if (name.empty() || response.kind == 0 || out->find(name) != nullptr ||
            !PassesMasks(response.kind, exclude, include))
            continue;
        if (uint32_t* kind = out->add(name)) *kind = response.kind;
    }
    return static_cast<uint32_t>(out->size());
}

// DELETE: done only when the server says so (200 or 204; a 207 names
// members that could not be deleted).
bool WebDavDelete(const Text8& url, bool is_file) {
    SDavRequest request = DavRequestFor(url);
    if (HrefPath(request.url).size() <= 1) return false;
    const long status = DavSend(request, "DELETE", is_file ? "0" : "infinity", !is_file, false);
    return status == 200 || status == 204;
}

}  // namespace

bool WebDavFileExists(const Text8& url) {
    return (WebDavPropfind(nullptr, url, 0, 0xFFFFFFFFu) & oxa::fs::kind_file) != 0;
}

bool WebDavDirectoryExists(const Text8& url) {
    return (WebDavPropfind(nullptr, url, 0, 0xFFFFFFFFu) & oxa::fs::kind_directory) != 0;
}

uint32_t WebDavListDirectory(oxa::fs::dir_list& out, const Text8& url, uint32_t exclude,
                             uint32_t include) {
    out.clear();
    return WebDavPropfind(&out, url, exclude, include);
}

bool WebDavDeleteFile(const Text8& url) { return WebDavDelete(url, true); }

bool WebDavDeleteTree(const Text8& url, bool remove_self) {
    oxa::fs::dir_list list;
    // A failed listing is no empty folder: nothing is deleted, and it fails.
    if (WebDavListDirectory(list, url, 0, 0xFFFFFFFFu) == 0) return false;
    std::string base = url.c_str();
    if (base.empty() || base.back() != '/') base += '/';
    bool all = true;
    for (const auto& entry : list) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string child_url = base + entry.name;
        Text8 child;
        child.assign(child_url.data(), static_cast<uint32_t>(child_url.size()));
        const bool done = (entry.attributes & oxa::fs::kind_directory) != 0
                              ? WebDavDeleteTree(child, true)
                              : WebDavDelete(child, true);
        all = all && done;
    }
    if (remove_self) all = WebDavDelete(url, false) && all;
    return all;
}

}  // namespace ovix::mp::fs
