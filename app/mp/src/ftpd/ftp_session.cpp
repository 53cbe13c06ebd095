// A session's command loop: reading lines, the command table, logins and
// rights, the fixed replies, and the confinement of client paths to the
// account's home.
#include "ftpd/ftp_session.h"

#include <arpa/inet.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "util/files/file_access.h"

namespace ftp_srv_impl {

namespace {

// Upper bound on a client path as BuildVirtualPath returns it, measured after folding, so a longer
// text that folds down to 1024 bytes or fewer still passes.
constexpr size_t kMaximumVirtualPath = 1024;
// Upper bound on the paths that Resolve hands out. The joined text gets a rough check first, and
// the path realpath returns is then measured exactly, because a link can make it longer than the
// text that named it.
constexpr size_t kMaximumRealPath = 1024;

// In code order: the index is the command's code.
constexpr const char* kWords[] = {"QUIT", "USER", "PASS", "NOOP", "ALLO", "SITE", "HELP", "SYST",
                                  "STRU", "MODE", "TYPE", "CLNT", "PORT", "PASV", "LIST", "NLST",
                                  "CWD",  "XCWD", "FEAT", "MDTM", "PWD",  "XPWD", "CDUP", "XCUP",
                                  "STAT", "ABOR", "REST", "RETR", "STOR", "APPE", "STOU", "SIZE",
                                  "DELE", "RNFR", "RNTO", "MKD",  "XMKD", "RMD",  "XRMD", "OPTS"};

// `a` is the client's text and `b` the stored password: the number of rounds follows `a`. A
// difference in length is recorded before the loop, so with "ab" against "abc" both compared bytes
// match but `differ` started at 1 and the answer is still false.
bool SameSecret(const std::string& a, const std::string& b) {
    // No early exit: the time taken says nothing of how much matched.
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    // Positions past the end of `b` are compared with 0 instead of being read, since `a` may be
    // the longer one.
    for (size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return differ == 0;
}

}  // namespace

// Taken from the steady clock, so a change of the system's date neither ends a session early nor
// keeps one alive. The value means something only as a difference from another NowMs, not as a
// time of day.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The entry owns `control_socket` from here on and closes it in CloseSockets. Both addresses are
// kept in network byte order, as the socket calls deliver them, and an address whose lookup fails
// keeps its initial value.
CFtpServer::CClientEntry::CClientEntry(CFtpServer* server, int control_socket, uint64_t id)
    : server_(server), id_(id), control_socket_(control_socket) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(control_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        local_address_ = address.sin_addr.s_addr;
    // getsockname wrote its own result into `length`, so the full size has to be set again before
    // the next call.
    length = sizeof(address);
    if (::getpeername(control_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        peer_address_ = address.sin_addr.s_addr;
    // Gives the time-outs a starting point before Run has begun; Run sets it again once the
    // greeting is out.
    TouchActivity();
}

// The transfer thread is joined before the sockets close, because it may still be using them and
// because destroying a std::thread that is still joinable terminates the process. For the same
// reason the entry must not be destroyed from its own transfer thread.
CFtpServer::CClientEntry::~CClientEntry() {
    if (transfer_thread_.joinable()) transfer_thread_.join();
    CloseSockets();
}

// May be called repeatedly: each descriptor becomes -1 as it is closed, so a number the system has
// since given to another socket is not closed by mistake.
void CFtpServer::CClientEntry::CloseSockets() {
    std::lock_guard<std::mutex> lock(data_lock_);
    if (data_socket_ >= 0) {
        ::close(data_socket_);
        data_socket_ = -1;
    }
    if (control_socket_ >= 0) {
        ::close(control_socket_);
        control_socket_ = -1;
    }
}

// Makes a session blocked in poll or recv return, from another thread. The flag is set first, so
// the command loop finds it whenever it looks next. The socket is shut down but not closed: its
// number stays taken while the session's thread may still be using it.
void CFtpServer::CClientEntry::Wake() {
    stop_ = true;
    // Under the data lock: the session's own thread closes the socket
    // under it too.
    std::lock_guard<std::mutex> lock(data_lock_);
    if (control_socket_ >= 0) ::shutdown(control_socket_, SHUT_RDWR);
}

// Runs the owner's callback directly on the calling thread, which waits for it. `data` often
// points into a local string of the caller, so the callback must copy whatever it wants to keep.
void CFtpServer::CClientEntry::Raise(int32_t code, const void* data) {
    if (server_->client_event) server_->client_event(code, this, data);
}

void CFtpServer::CClientEntry::TouchActivity() { last_activity_ = NowMs(); }

int64_t CFtpServer::CClientEntry::SinceActivity() { return NowMs() - last_activity_.load(); }

// The event carries the text before CR LF is added and is raised before the first byte goes out,
// so it reports a reply about to be sent, not one delivered. The lock spans the whole line, which
// keeps replies from two threads from mixing. A text may hold several lines, as the FEAT answer
// does.
bool CFtpServer::CClientEntry::SendReply(std::string_view text) {
    std::string line(text);
    Raise(kEventReply, line.c_str());
    line += "\r\n";
    std::lock_guard<std::mutex> lock(send_lock_);
    size_t sent = 0;
    while (sent < line.size()) {
        // send may accept only part of the line, so the loop goes on from `sent`. MSG_NOSIGNAL
        // turns a vanished client into an error return; without it SIGPIPE could end the whole
        // process.
        ssize_t n = ::send(control_socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Raise(kEventSocketError, nullptr);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Client text belongs in the values, not in `format`, so that a percent sign in a file name is not
// taken as a directive. Output beyond 1085 characters is cut off. The longest PWD answer still
// fits: 1024 bytes of path and 28 of wording make 1052.
bool CFtpServer::CClientEntry::SendReplyFormat(const char* format, ...) {
    char text[1088];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, 1086, format, values);
    va_end(values);
    return SendReply(text);
}

// The body of the session's thread. The loop ends when stop_ is set, when ReceiveLine fails or
// when Dispatch returns false, and all three ways reach EndSession. That call comes last: after it
// this function uses no member any more.
void CFtpServer::CClientEntry::Run() {
    SendReply("220 Kestrov FTP.");
    transfer_state_ = kNoTransfer;
    TouchActivity();
    std::string line;
    while (!stop_) {
        if (!ReceiveLine(&line)) break;
        std::string argument;
        bool has_argument = false;
        int32_t code = ParseCommand(line, &argument, &has_argument);
        if (!Dispatch(code, argument, has_argument)) break;
    }
    server_->EndSession(this);
}

// Returns the next non-empty line without its ending, or false when the session is to end. Bytes
// after the line stay in buffer_ for the next call, so commands sent together are handled one by
// one. With "NOOP\r\n" the CR at index 4 yields "NOOP" and leaves the LF, which the next call
// drops as an empty line.
bool CFtpServer::CClientEntry::ReceiveLine(std::string* line) {
    size_t length = 0;
    bool discarding = false;
    bool told_too_long = false;
    size_t scanned = 0;
    for (;;) {
        if (control_socket_ < 0 || stop_) return false;
        // Scan what is pending: CR, LF and NUL end a line.
        for (; scanned < pending_; ++scanned) {
            char c = buffer_[scanned];
            if (c == '\r' || c == '\n' || c == '\0') {
                if (length > 0 && !discarding) {
                    // `length` counts the bytes since the last line ending, so the line begins
                    // that far before `scanned`.
                    line->assign(buffer_ + scanned - length, length);
                    ++scanned;
                    std::memmove(buffer_, buffer_ + scanned, pending_ - scanned);
                    pending_ -= scanned;
                    // The case is ignored here because ParseCommand accepts command words in
                    // either case. A bare "PASS" has nothing to hide and is reported as it came.
                    if (line->size() > 5 && ::strncasecmp(line->c_str(), "PASS ", 5) == 0) {
                        Raise(kEventCommandLine, "PASS ****");
                    } else {
                        Raise(kEventCommandLine, line->c_str());
                    }
                    return true;
                }
                // An over-long line ends here: the next one is told again.
                discarding = false;
                told_too_long = false;
                length = 0;
                // Keep only what follows.
                std::memmove(buffer_, buffer_ + scanned + 1, pending_ - scanned - 1);
                pending_ -= scanned + 1;
                // The loop's ++scanned wraps this round to 0, so the scan starts again at the
                // front of the moved bytes.
                scanned = static_cast<size_t>(-1);
                continue;
            }
            ++length;
        }
        // A full buffer must be emptied before the next recv: with no room left it would be asked
        // for 0 bytes, return 0, and be taken for the client having quit. `discarding` then stays
        // set across further buffers until a line ending clears it, so the tail of the long line
        // is not run as a command.
        if (pending_ >= kLineBuffer) {
            // A line that cannot fit: said once, then dropped up to its end.
            if (!discarding && !told_too_long) {
                SendReply("500 Command line is too long !");
                told_too_long = true;
            }
            discarding = true;
            pending_ = 0;
            scanned = 0;
            length = 0;
        }
        // This choice only sets how long poll waits; whether the session has run out of time is
        // decided further down. Before login the login limit counts, or the idle limit when no
        // login limit is set.
        int64_t timeout = logged_in_ ? server_->idle_timeout_ms : server_->login_timeout_ms;
        if (!logged_in_ && timeout == 0) timeout = server_->idle_timeout_ms;
        // One second at most, so that stop_ and the limits are looked at regularly. With a limit
        // of 5000 ms and 4700 ms gone the wait shrinks to 300. When the limit has passed but a
        // transfer holds the session open, the wait stays at 1000, which keeps the loop from
        // spinning.
        int wait_ms = 1000;
        if (timeout > 0) {
            int64_t left = timeout - SinceActivity();
            if (left > 0 && left < wait_ms) wait_ms = static_cast<int>(left);
        }
        pollfd wait{control_socket_, POLLIN, 0};
        int ready = ::poll(&wait, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready > 0) {
            ssize_t n = ::recv(control_socket_, buffer_ + pending_, kLineBuffer - pending_, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) {
                Raise(kEventClientQuit, nullptr);
                return false;
            }
            if (n < 0) {
                Raise(kEventSocketError, nullptr);
                return false;
            }
            pending_ += static_cast<size_t>(n);
            continue;
        }
        // A time-out: transfers running keep a logged-in session open.
        bool timed_out = false;
        // Reached only when poll found nothing to read, so bytes that have already arrived are
        // taken in before a limit can end the session. Without a login limit, a client that has
        // not logged in falls under the idle limit.
        if (!logged_in_ && server_->login_timeout_ms > 0)
            timed_out = SinceActivity() >= server_->login_timeout_ms;
        else if (transfer_state_ == kNoTransfer && server_->idle_timeout_ms > 0)
            timed_out = SinceActivity() >= server_->idle_timeout_ms;
        if (timed_out) {
            SendReply("421 Timeout: closing control connection.");
            // The event follows the login state, not the limit that ran out: a client not logged
            // in that is ended by the idle limit is reported as kEventLoginTimeout.
            Raise(logged_in_ ? kEventIdleTimeout : kEventLoginTimeout, nullptr);
            return false;
        }
    }
}

// Splits a line at its first blank into an upper-cased word and an argument, and returns the
// word's index in kWords or kUnknown. The rest of the line is left as it is, so "CWD my dir" gives
// "my dir", and a second blank after the word becomes part of the argument.
int32_t CFtpServer::CClientEntry::ParseCommand(const std::string& raw, std::string* argument,
                                               bool* has_argument) {
    // A client's abort arrives behind Telnet's interrupt and sync (IAC IP,
    // IAC DM): those bytes are no part of the command.
    size_t start = 0;
    // The bytes FF F4 FF F2 before "ABOR" are skipped as two pairs, leaving `start` at 4. A lone
    // byte from F0 upwards is skipped by itself; no command word begins with one.
    while (start < raw.size()) {
        unsigned char c = static_cast<unsigned char>(raw[start]);
        if (c == 0xff && start + 1 < raw.size())
            start += 2;
        else if (c >= 0xf0)
            ++start;
        else
            break;
    }
    std::string_view line(raw);
    line.remove_prefix(start);
    size_t blank = line.find(' ');
    std::string word(line.substr(0, blank));
    *has_argument = blank != std::string_view::npos;
    argument->assign(*has_argument ? line.substr(blank + 1) : std::string_view());
    // "USER " with nothing after the blank counts as having no argument. Dispatch relies on this:
    // where has_argument is true, argument[0] exists.
    if (argument->empty()) *has_argument = false;
    if (word.empty()) return kUnknown;
    // Only the ASCII letters are changed, so the result does not depend on the process's locale.
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // "list" arrives here as "LIST" and gives 14. A word added to kWords needs its code at the
    // same position, or every command after it would run as another one.
    for (size_t i = 0; i < sizeof(kWords) / sizeof(kWords[0]); ++i)
        if (word == kWords[i]) return static_cast<int32_t>(i);
    return kUnknown;
}

// Works on text alone and does not touch the disk; links are dealt with in Resolve. A null or
// empty argument stands for the current directory. From "/music", the argument "../films" becomes
// "/music/../films" and then "/films".
std::optional<std::string> CFtpServer::CClientEntry::BuildVirtualPath(
    const std::string* argument) const {
    std::string path;
    if (argument == nullptr || argument->empty())
        path = current_directory_;
    else if ((*argument)[0] == '/' || (*argument)[0] == '\\')
        path = *argument;
    else
        path = current_directory_ + "/" + *argument;
    if (!NormalizePath(path) || path.size() > kMaximumVirtualPath) return std::nullopt;
    return path;
}

// Expects a path from realpath and an account that is set. The byte after the prefix matters: for
// the home "/srv/ann" the path "/srv/anna" shares all eight characters, but its next one is 'a'
// and not '/', so it is refused. The home "/" ends in the slash itself and needs its own case.
bool CFtpServer::CClientEntry::Inside(const std::string& real) const {
    const std::string& home = account_->home_;
    if (real.compare(0, home.size(), home) != 0) return false;
    return real.size() == home.size() || real[home.size()] == '/' || home == "/";
}

// Turns a client's path into a real one inside the home, or gives nothing for every kind of
// failure alike. kExisting follows links to the end and needs the target to exist. kName resolves
// only the parent and keeps the last name as given, so it also serves names not yet made.
std::optional<CFtpServer::CClientEntry::SResolved> CFtpServer::CClientEntry::Resolve(
    const std::string* argument, EReach reach, std::string* virtual_out) const {
    if (account_ == nullptr) return std::nullopt;
    std::optional<std::string> virtual_path = BuildVirtualPath(argument);
    if (!virtual_path) return std::nullopt;
    const std::string& home = account_->home_;
    if (home.size() + virtual_path->size() + 1 > kMaximumRealPath + 4) return std::nullopt;
    // Written before the disk is consulted, so a caller may use it only when the result holds a
    // value, as CWD does.
    if (virtual_out != nullptr) *virtual_out = *virtual_path;
    SResolved out;
    char resolved[PATH_MAX];
    // The root needs no lookup, and with kName it would leave an empty last name.
    if (*virtual_path == "/") {
        out.real = home;
        out.is_home = true;
        return out;
    }
    if (reach == EReach::kExisting) {
        std::string joined = home + *virtual_path;
        if (::realpath(joined.c_str(), resolved) == nullptr) return std::nullopt;
        out.real = resolved;
        if (!Inside(out.real) || out.real.size() > kMaximumRealPath) return std::nullopt;
        // A link inside the home that leads back to it counts as the home too.
        out.is_home = out.real == home;
        return out;
    }
    // The name itself in its resolved parent: what is about to be made,
    // removed or renamed. A name that exists must still resolve inside, so a
    // link out (or a dangling one) is never written through.
    size_t slash = virtual_path->rfind('/');
    // For "/a/b.txt" under "/srv/ann" the parent is "/srv/ann/a" and the name "b.txt". For
    // "/b.txt" the slash is at 0 and the parent is the home itself.
    std::string parent = home + virtual_path->substr(0, slash);
    std::string name = virtual_path->substr(slash + 1);
    if (::realpath(parent.c_str(), resolved) == nullptr) return std::nullopt;
    std::string parent_real = resolved;
    if (!Inside(parent_real)) return std::nullopt;
    out.real = parent_real == "/" ? "/" + name : parent_real + "/" + name;
    if (out.real.size() > kMaximumRealPath) return std::nullopt;
    struct stat st {};
    // lstat also finds a dangling link, for which realpath then fails, so it is refused. When
    // nothing bears the name yet, the path is returned as it is. For a link leading inside,
    // out.real remains the link's own path, so removing or renaming acts on the link and not on
    // its target.
    if (::lstat(out.real.c_str(), &st) == 0) {
        if (::realpath(out.real.c_str(), resolved) == nullptr || !Inside(resolved))
            return std::nullopt;
        out.is_home = std::string(resolved) == home;
    }
    return out;
}

// Only a completed login was counted, so a session that merely named an account with USER leaves
// the count alone. Clearing account_ makes Resolve refuse until another login.
void CFtpServer::CClientEntry::LogOut() {
    std::lock_guard<std::mutex> lock(server_->account_lock_);
    if (logged_in_ && account_ != nullptr) {
        --account_->logged_in_;
        if (account_->logged_in_ <= 0 && account_->delete_pending_) delete account_;
    }
    logged_in_ = false;
    account_ = nullptr;
}

// USER ends the current login first, even when its argument is missing, and puts back the
// directory and any pending rename, so nothing of the former account carries over. An unknown name
// or a disabled account gets the same 331 as one with a password and fails only at PASS.
void CFtpServer::CClientEntry::HandleUser(const std::string& argument, bool has_argument) {
    if (logged_in_) {
        LogOut();
        current_directory_ = "/";
        rename_source_.clear();
    }
    if (!has_argument) {
        SendReply("501 Invalid number of arguments.");
        return;
    }
    // Carries the outcome out of the locked block, so that the reply and its event happen without
    // the account lock.
    bool logged_in_now = false;
    {
        std::lock_guard<std::mutex> lock(server_->account_lock_);
        account_ = nullptr;
        for (auto& account : server_->accounts_) {
            if (account->name_ == argument) {
                account_ = account.get();
                break;
            }
        }
        if (account_ != nullptr && account_->enabled_ && account_->password_.empty()) {
            ++account_->logged_in_;
            logged_in_ = true;
            logged_in_now = true;
        }
    }
    if (logged_in_now) {
        SendReply("230 User Logged In.");
        TouchActivity();
    } else {
        SendReply("331 Password required for this user.");
    }
}

// The result goes through Dispatch to Run, where false ends the loop: a refused PASS closes the
// connection, while one sent when already logged in is simply answered with 230.
bool CFtpServer::CClientEntry::HandlePass(const std::string& argument, bool has_argument) {
    ++password_tries_;
    if (logged_in_) {
        SendReply("230 User Logged In.");
        return true;
    }
    // Tells a refusal already answered, for a missing password or a full account, from wrong
    // credentials. Only the latter is passed to the login delays and made to wait.
    bool replied = false;
    bool success = false;
    {
        std::lock_guard<std::mutex> lock(server_->account_lock_);
        CAccountEntry* account = account_;
        // An unknown or disabled account leaves both flags false and so takes the same path as a
        // wrong password, with the same pause and reply.
        if (account != nullptr && account->enabled_) {
            if (!has_argument && !account->password_.empty()) {
                SendReply("501 Invalid number of arguments.");
                replied = true;
            } else if (account->password_.empty() || SameSecret(argument, account->password_)) {
                // With a maximum of 2 and two logins counted, the third gets the 421. The test and
                // the increment below share one hold of the lock, so two sessions cannot both take
                // the last place.
                if (account->maximum_sessions != 0 &&
                    account->logged_in_ >= static_cast<int32_t>(account->maximum_sessions)) {
                    SendReply("421 Too many users logged in for this account.");
                    replied = true;
                } else {
                    ++account->logged_in_;
                    logged_in_ = true;
                    success = true;
                }
            }
        }
    }
    if (success) {
        server_->login_delays_.Succeeded(peer_address_);
        SendReply("230 User Logged In.");
        TouchActivity();
        Raise(kEventLoggedIn, nullptr);
        return true;
    }
    // A wrong password (or user) is answered only after its address's pause;
    // a good one never waits.
    if (!replied) PauseAfterFailedLogin(server_->login_delays_.Failed(peer_address_, NowMs()));
    // When the tries are used up the event is raised in place of the 530 reply.
    if (server_->maximum_password_tries != 0 && password_tries_ >= server_->maximum_password_tries)
        Raise(kEventPasswordTriesUsed, nullptr);
    else if (!replied)
        SendReply("530 Login or password are incorrect!");
    return false;
}

// Blocks only this session's thread. A delay of 250 ms is slept as about 100, 100 and 50, and the
// remainder is worked out from `until` each time, so slices that overrun do not add up. A delay of
// 0 returns at once.
void CFtpServer::CClientEntry::PauseAfterFailedLogin(uint32_t delay_ms) {
    // In slices, so that a stopping server is not held up by the pause.
    const int64_t until = NowMs() + delay_ms;
    for (int64_t left = delay_ms; left > 0 && !stop_; left = until - NowMs())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 100)));
}

// Runs one command and returns whether the loop should go on: QUIT and a refused PASS give false,
// while other errors are answered and the session continues. QUIT, USER and PASS are handled
// before the login check; everything past it may rely on account_ being set.
bool CFtpServer::CClientEntry::Dispatch(int32_t code, const std::string& argument,
                                        bool has_argument) {
    if (code == kUnknown) {
        SendReply("500 Command not understood.");
        return true;
    }
    if (code == kQuit) {
        SendReply("221 Goodbye.");
        Raise(kEventClientQuit, nullptr);
        return false;
    }
    if (code == kUser) {
        HandleUser(argument, has_argument);
        return true;
    }
    if (code == kPass) return HandlePass(argument, has_argument);
    if (!logged_in_) {
        SendReply("530 Please login with USER and PASS.");
        return true;
    }
    // Read once per command, so a change of rights by the owner applies from the next command, not
    // in the middle of this one.
    const uint32_t rights = account_->Rights();
    // Sends the refusal itself, so a caller that gets false must not reply again.
    auto allowed = [&](uint32_t bit) {
        if (rights & bit) return true;
        SendReply("550 Permission denied.");
        return false;
    };
    // The commands acting on a name share their start: the right (none when
    // `bit` is 0), the argument, the name resolved without following it, and
    // the home itself refused where the command would lose it. False once a
    // reply has been sent; `real` is empty when the name could not be resolved.
    auto name_target = [&](uint32_t bit, bool refuse_home, std::optional<SResolved>* real) {
        if (bit != 0 && !allowed(bit)) return false;
        if (!has_argument) {
            SendReply("501 Syntax error in arguments.");
            return false;
        }
        *real = Resolve(&argument, EReach::kName);
        if (refuse_home && *real && (*real)->is_home) {
            SendReply("550 Permission denied.");
            return false;
        }
        return true;
    };
    // DELE and RMD: the name must be of `kind` (its link followed or not),
    // then it is removed and the event raised.
    auto remove_kind = [&](uint32_t bit, bool lstat_name, mode_t kind,
                           int (*remove_name)(const char*), const char* missing, const char* failed,
                           int32_t event, const char* done) {
        std::optional<SResolved> real;
        if (!name_target(bit, true, &real)) return;
        struct stat st {};
        // An unresolved name gives -1, and `st` is then not looked at. The two calls treat links
        // differently: stat lets DELE accept a link to a regular file, of which unlink removes
        // just the link, while lstat makes RMD refuse a link to a directory.
        const int got = !real        ? -1
                        : lstat_name ? ::lstat(real->real.c_str(), &st)
                                     : ::stat(real->real.c_str(), &st);
        if (got != 0 || (st.st_mode & S_IFMT) != kind) {
            SendReply(missing);
        } else if (remove_name(real->real.c_str()) != 0) {
            SendReply(failed);
        } else {
            Raise(event, real->real.c_str());
            SendReply(done);
        }
    };
    switch (code) {
        case kNoop:
        case kAllo:
            SendReply("200 NOOP Command Successful.");
            break;
        case kSite:
            SendReply("500 Command not understood.");
            break;
        case kHelp:
            SendReply("500 No Help Available.");
            break;
        case kSyst:
            SendReply("215 UNIX Type: L8");
            break;
        case kStru:
            if (!has_argument)
                SendReply("501 Invalid number of arguments.");
            else if (argument == "F")
                SendReply("200 STRU Command Successful.");
            else
                SendReply("504 STRU failled. Parametre not implemented");
            break;
        case kMode:
            if (!has_argument)
                SendReply("501 Invalid number of arguments.");
            else if (argument == "S")
                SendReply("200 MODE set to S.");
            else if (argument == "Z")
                SendReply("502 MODE Z non-implemented.");
            else
                SendReplyFormat("504 \"%s\": Unsupported transfer MODE.", argument.c_str());
            break;
        case kType:
            // Only the first letter counts, so "A N" is accepted, but it must be a capital: "i"
            // gets the 550.
            if (!has_argument) {
                SendReply("501 Invalid number of arguments.");
            } else if (argument[0] == 'I') {
                transfer_type_ = 1;
                SendReply("200 Binary transfer mode active.");
            } else if (argument[0] == 'A') {
                transfer_type_ = 0;
                SendReply("200 ASCII transfer mode active.");
            } else {
                SendReply("550 Error - unknown binary mode.");
            }
            break;
        case kClnt:
            if (!has_argument) {
                SendReply("501 Invalid number of arguments.");
            } else {
                Raise(kEventClientText, argument.c_str());
                SendReply("200 Ok.");
            }
            break;
        case kPort:
            HandlePort(argument, has_argument);
            break;
        case kPasv:
            HandlePasv();
            break;
        case kList:
        case kNlst:
            if (allowed(kRightList)) HandleListing(code, argument, has_argument);
            break;
        case kCwd:
        case kXcwd: {
            if (!has_argument) {
                SendReply("501 Invalid number of arguments.");
                break;
            }
            std::string virtual_path;
            auto real = Resolve(&argument, EReach::kExisting, &virtual_path);
            struct stat st {};
            // The tests run in order, and each needs the one before. The access check refuses a
            // directory the process could not list or enter, so the session does not move into it.
            if (real && ::stat(real->real.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                ovix::mp::util::EffectiveAccessRefusal(real->real, R_OK | X_OK) == 0) {
                // The virtual path is kept, not the real one, so PWD shows the client a path that
                // starts at its own root and later relative names build on it.
                current_directory_ = virtual_path;
                SendReply("250 CWD command successful.");
                Raise(kEventDirectoryChanged, real->real.c_str());
            } else {
                SendReply("550 No such file or directory.");
            }
            break;
        }
        case kFeat:
            // Sent as a single reply, so its lines leave under one hold of the send lock;
            // SendReply adds the last CR LF.
            SendReply(
                "211-Features:\r\n CLNT\r\n MDTM\r\n REST STREAM\r\n SIZE\r\n UTF8\r\n211 End");
            break;
        case kMdtm: {
            if (!has_argument) {
                SendReply("501 Invalid number of arguments.");
                break;
            }
            auto real = Resolve(&argument, EReach::kExisting);
            struct stat st {};
            struct tm when {};
            if (real && ::stat(real->real.c_str(), &st) == 0 && ::gmtime_r(&st.st_mtime, &when)) {
                // gmtime_r gives UTC, with years counted from 1900 and months from 0: tm_year 124
                // and tm_mon 0 print as 202401.
                SendReplyFormat("213 %04d%02d%02d%02d%02d%02d", when.tm_year + 1900,
                                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min,
                                when.tm_sec);
            } else {
                SendReply("550 No such file or directory.");
            }
            break;
        }
        case kPwd:
        case kXpwd:
            SendReplyFormat("257 \"%s\" is current directory.", current_directory_.c_str());
            break;
        case kCdup:
        case kXcup: {
            // A step on text alone, without a look at the disk: "/a/b" becomes "/a", and at "/" it
            // stays "/".
            std::string up = current_directory_ + "/..";
            NormalizePath(up);
            current_directory_ = up;
            SendReply("250 CDUP command successful.");
            break;
        }
        case kStat:
            // The fixed text needs no right; only STAT with a path shows files and therefore asks
            // for the listing right.
            if (!has_argument)
                SendReply(
                    "211 :: Kestrov FTP ::  - the direct access to a source entry over FTP "
                    "protocol.");
            else if (allowed(kRightList))
                HandleListing(code, argument, has_argument);
            break;
        case kAbor:
            HandleAbort();
            break;
        case kRest:
            HandleRest(argument, has_argument);
            break;
        case kRetr:
            if (allowed(kRightRetrieve)) HandleRetrieve(argument, has_argument);
            break;
        case kStor:
        case kAppe:
        case kStou:
            if (allowed(kRightStore)) HandleStore(code, argument, has_argument);
            break;
        case kSize: {
            if (!has_argument) {
                SendReply("501 Syntax error in arguments.");
                break;
            }
            auto real = Resolve(&argument, EReach::kExisting);
            struct stat st {};
            // Directories get the 550 as well, since only a regular file has a size that a
            // transfer would match.
            if (real && ::stat(real->real.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                SendReplyFormat("213 %lld", static_cast<long long>(st.st_size));
            else
                SendReply("550 No such file.");
            break;
        }
        case kDele:
            remove_kind(kRightDelete, false, S_IFREG, ::unlink, "550 No such file.",
                        "550 Can't Remove or Access Error.", kEventFileDeleted,
                        "250 DELE command successful.");
            break;
        case kRnfr: {
            std::optional<SResolved> real;
            // The delete right is asked for here, because a rename takes the name away from its
            // old place. RNTO passes 0 and relies on this check, since without a stored source it
            // goes no further.
            if (!name_target(kRightDelete, true, &real)) break;
            struct stat st {};
            // lstat, so that a link can be renamed as itself.
            if (real && ::lstat(real->real.c_str(), &st) == 0) {
                rename_source_ = real->real;
                SendReply("350 File or directory exists, ready for destination name.");
            } else {
                SendReply("550 No such file or directory.");
            }
            break;
        }
        case kRnto: {
            std::optional<SResolved> real;
            // A missing argument leaves the stored source in place, so the client may send RNTO
            // again. Once a rename has been tried the source is cleared, whether it worked or not.
            if (!name_target(0, false, &real)) break;
            if (rename_source_.empty()) {
                SendReply("503 Bad sequence of commands.");
                break;
            }
            // A target that already exists is not refused here: rename replaces an existing file.
            if (!real || real->is_home ||
                ::rename(rename_source_.c_str(), real->real.c_str()) != 0) {
                SendReply("550 Rename failure.");
            } else {
                // The pair points into both strings, so the source may be cleared only after the
                // event.
                SRenamePair pair{rename_source_.c_str(), real->real.c_str()};
                Raise(kEventRenamed, &pair);
                SendReply("250 Rename successful.");
            }
            rename_source_.clear();
            break;
        }
        case kMkd:
        case kXmkd: {
            std::optional<SResolved> real;
            if (!name_target(kRightMakeDir, false, &real)) break;
            struct stat st {};
            // An unresolved name covers a missing parent as well as a path leading out of the
            // home. MKD of "/" resolves to the home and is answered as already existing. The new
            // directory's mode is 0777 less the process's umask.
            if (!real) {
                SendReply("550 No such file or directory.");
            } else if (::lstat(real->real.c_str(), &st) == 0) {
                SendReply("550 File or Directory already exist.");
            } else if (::mkdir(real->real.c_str(), 0777) != 0) {
                SendReply("550 MKD Error creating directory.");
            } else {
                SendReply("250 MKD Command successful.");
            }
            break;
        }
        case kRmd:
        case kXrmd:
            // rmdir takes only an empty directory, so one with contents ends in the 450.
            remove_kind(kRightRemoveDir, true, S_IFDIR, ::rmdir, "550 Directory not found.",
                        "450 Internal error deleting the directory.", kEventDirectoryRemoved,
                        "250 Directory deleted successfully.");
            break;
        case kOpts:
            if (!has_argument)
                SendReply("501 Invalid number of arguments.");
            else if (argument == "UTF8 ON")
                SendReply("200 Always in UTF8 mode.");
            else
                SendReply("501 Option not understood.");
            break;
        default:
            SendReply("500 Command not understood.");
            break;
    }
    return true;
}

}  // namespace ftp_srv_impl
