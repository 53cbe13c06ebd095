#include "shares/smb_client.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "services/lost_servers.h"
#include "services/net_quit.h"
#include "shares/smb1_layer.h"
#include "shares/smb_context.h"
#include "util/files/own_sockets.h"
#include "util/places/net_url.h"
#include "util/steady_ms.h"
#include "util/text.h"

namespace ovix::mp::smb {

namespace {

// Every request's bound, a read's among them: a server silent that long
// counts as lost (a track then ends with a notice instead of waiting).
constexpr int kTimeoutMs = static_cast<int>(util::kNetworkReadBoundMs);
// A folder of more entries than this is cut there: a peer cannot keep a
// listing growing without end.
constexpr uint32_t kMaxEntries = 1000000;

// ---- the library's configuration ---------------------------------------------------------

std::atomic<bool> g_allowSmb1{false};
// One call into the library at a time, whatever its context: Debian's build
// offers no thread hooks (its smbc_thread_posix is not exported), so the
// library keeps one stack of temporary allocation frames and one loaded
// configuration for the whole process, and two threads' calls corrupt them
// (a read beside a context being made freed a frame twice). Taken after
// g_layersMutex and after a layer's own mutex.
std::mutex g_libraryLock;
std::once_flag g_libraryOnce;

// The folders StateFolder made afresh in the temporary folder: each is the
// run's alone and goes with the process, after the library's last context
// (g_anchor, defined below, so freed before), which may still write in it;
// or at once when the process ends without its static objects' end
// (RemoveMadeStateFoldersNow). One is removed only while its name still
// leads to the very folder made (the same device and inode, ours, no link),
// and nothing inside it is followed through a link: a link found there goes
// as a link. The removal takes no lock and allocates nothing, its calls the
// system's alone: a process that ends at once may do so while another of
// its threads holds any lock, the allocator's among them.
class CMadeFolders {
public:
    void Add(const std::string& path) {
        struct stat st {};
        if (path.size() >= sizeof(SMade::path) || ::lstat(path.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        const int n = count_.load(std::memory_order_relaxed);
        if (n >= kSlots) return;
        SMade& made = folders_[n];
        std::memcpy(made.path, path.c_str(), path.size() + 1);
        made.device = st.st_dev;
        made.inode = st.st_ino;
        count_.store(n + 1, std::memory_order_release);
    }
    void RemoveAll() {
        const int n = count_.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i) Remove(folders_[i]);
    }
    ~CMadeFolders() { RemoveAll(); }

private:
    // StateFolder makes one a run (the library is prepared once); a folder
    // past these is left as before.
    static constexpr int kSlots = 8;
    // The library makes a few levels; a deeper folder stays.
    static constexpr int kDepth = 8;
    // A folder read while its entries go may skip some: it is read again
    // until a pass finds nothing more to remove, this many times at most.
    static constexpr int kPasses = 4;
    struct SMade {
        char path[4096];
        dev_t device;
        ino_t inode;
    };
    static bool Same(const struct stat& st, const SMade& made) {
        return S_ISDIR(st.st_mode) && st.st_dev == made.device && st.st_ino == made.inode &&
               st.st_uid == ::geteuid();
    }
    static void Remove(const SMade& made) {
        struct stat st {};
        if (::lstat(made.path, &st) != 0 || !Same(st, made)) return;
        const int fd = ::open(made.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        const bool same = ::fstat(fd, &st) == 0 && Same(st, made);
        if (same) Empty(fd, 0);
        ::close(fd);
        if (same && ::lstat(made.path, &st) == 0 && Same(st, made)) ::rmdir(made.path);
    }
    // Removes what the open folder `fd` holds, read by getdents64 (the
    // system call, into this frame) rather than readdir, which allocates.
    static void Empty(int fd, int depth) {
        alignas(struct dirent64) char buffer[2048];
        for (int pass = 0; pass < kPasses; ++pass) {
            if (::lseek(fd, 0, SEEK_SET) != 0) return;
            bool removed = false;
            for (ssize_t got = 0; (got = ::getdents64(fd, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < got;) {
                    const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    const char* name = entry->d_name;
                    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                        continue;
                    struct stat st {};
                    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    if (!S_ISDIR(st.st_mode)) {
                        removed = ::unlinkat(fd, name, 0) == 0 || removed;
                        continue;
                    }
                    if (depth >= kDepth) continue;
                    const int inner =
                        ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (inner < 0) continue;
                    Empty(inner, depth + 1);
                    ::close(inner);
                    removed = ::unlinkat(fd, name, AT_REMOVEDIR) == 0 || removed;
                }
            }
            if (!removed) return;
        }
    }

    std::mutex mutex_;  // guards the slots' writes; the removal reads count_
    SMade folders_[kSlots] = {};
    std::atomic<int> count_{0};
};
CMadeFolders g_madeFolders;

// The context that is never used (PrepareLibrary); freed at the process's end,
// after every layer (g_layers is defined below it, so destroyed before it).
struct SAnchorContext {
    SMBCCTX* ctx = nullptr;
    ~SAnchorContext() {
        if (ctx != nullptr) smbc_free_context(ctx, 1);
    }
};
SAnchorContext g_anchor;
std::string g_confPath;

// Makes `path` (one level) or takes the one there when it is a folder of
// this user that no other may write in (`closed`: that no other may enter
// either, made so when it is ours): a link, another user's folder or no
// folder at all is refused, with why in `refusal`. The check is on the
// opened folder itself (O_NOFOLLOW), not on a name that could change.
bool TakeOwnFolder(const std::string& path, bool closed, std::string& refusal) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        refusal = path + ": " + std::strerror(errno);
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        refusal =
            path + (errno == ELOOP || errno == ENOTDIR ? ": a link or no folder"
                                                       : ": " + std::string(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        refusal = path + ": " + std::strerror(errno);
    } else if (st.st_uid != ::geteuid()) {
        refusal = path + ": owned by another user (uid " + std::to_string(st.st_uid) + ")";
        ok = false;
    } else if ((st.st_mode & (closed ? 077 : 022)) != 0 &&
               ::fchmod(fd, st.st_mode & (closed ? 0700 : 0755)) != 0) {
        refusal = path + ": open to other users and cannot be closed: " + std::strerror(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

// "kestrovpx/smb" below `base` (made when missing), each level ours.
std::string OwnFoldersBelow(const std::string& base, std::string& refusal) {
    ::mkdir(base.c_str(), 0700);  // ~/.cache on a first start; the base is the user's own
    const std::string top = base + "/kestrovpx", folder = top + "/smb";
    if (!TakeOwnFolder(top, false, refusal) || !TakeOwnFolder(folder, true, refusal)) return {};
    return folder;
}

}  // namespace

std::string StateFolder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] == '/') {
        base = run;
    }
    std::string refusal;
    if (!base.empty()) {
        std::string folder = OwnFoldersBelow(base, refusal);
        if (!folder.empty()) return folder;
    }
    // No folder of the user's own: one made afresh in the shared temporary
    // folder (mkdtemp makes it ours and closed, under a name no one could
    // have made first), never a fixed name there another user could hold.
    const char* tmp = std::getenv("TMPDIR");
    std::string made =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kestrovpx-smb-XXXXXX";
    const bool got = ::mkdtemp(made.data()) != nullptr;
    if (got) g_madeFolders.Add(made);
    if (oxalcp::CLog* log = util::GetLogger()) {
        if (!refusal.empty())
            log->warning("SMB", "state folder refused: %s; %s", refusal.c_str(),
                         got ? made.c_str() : "no private one could be made either");
        else if (!got)
            log->warning("SMB", "no state folder: none in the user's folders, and %s: %s",
                         made.c_str(), std::strerror(errno));
    }
    return got ? made : std::string();
}

void RemoveMadeStateFoldersNow() { g_madeFolders.RemoveAll(); }

namespace {

// The private smb.conf: the client's state stays under the caches folder, so
// the library touches neither the system's smb.conf nor /var.
void PrepareLibrary() {
    const std::string folder = StateFolder();
    // Without a folder of its own the library would read the system's
    // configuration and write under /var: no context is made.
    if (folder.empty()) return;
    g_confPath = folder + "/smb.conf";
    // Signing is offered and done whenever the server requires it, as
    // smbclient and SMB2 clients do by default; "desired" would sign every
    // packet for any server that merely allows it, and HMAC-SHA256 (SMB2)
    // or AES-CMAC (SMB3) over every read made a file take three to six
    // times as long to read. A server that requires encryption still gets
    // it (below).
    std::ofstream conf(g_confPath, std::ios::trunc);
    conf << "[global]\n"
         << "client min protocol = SMB2_02\n"
         << "client max protocol = SMB3_11\n"
         << "client signing = if_required\n"
         << "client smb encrypt = if_required\n"
         << "client use kerberos = off\n"
         << "lock directory = " << folder << "/lock\n"
         << "state directory = " << folder << "/state\n"
         << "cache directory = " << folder << "/cache\n"
         << "private dir = " << folder << "/private\n"
         << "ncalrpc dir = " << folder << "/ncalrpc\n"
         << "log level = 0\n";
    for (const char* sub : {"/lock", "/state", "/cache", "/private", "/ncalrpc"}) {
        ::mkdir((folder + sub).c_str(), 0700);
    }
    // The library ends its process-wide state with its last context, and a
    // context made right after that fails its first connection: one context
    // that is never used keeps that state until the process ends.
    std::lock_guard<std::mutex> lock(g_libraryLock);
    if (SMBCCTX* anchor = smbc_new_context()) {
        smbc_setDebug(anchor, 0);
        if (smbc_init_context(anchor) != nullptr) {
            smbc_setConfiguration(anchor, g_confPath.c_str());
            g_anchor.ctx = anchor;
        } else {
            smbc_free_context(anchor, 1);
        }
    }
}

// ---- layers --------------------------------------------------------------------------------

struct SLayer {
    // Guards ctx: a library context serves one thread at a time (through
    // SContextUse, never alone).
    std::mutex mutex;
    SMBCCTX* ctx = nullptr;
    std::string server;
    std::string share;
    std::string user;
    std::string password;
    std::string workgroup;
    std::atomic<int64_t> lastUse{0};
    std::atomic<int32_t> openFiles{0};
    // A request on its connection went unanswered for the whole bound (and
    // none was answered since): its server may be gone.
    std::atomic<bool> silent{false};
    // Made for a thread the quit lets finish its work (services/net_quit.h):
    // the connections its calls make outlast the quit.
    bool kept = false;

    ~SLayer() {
        if (ctx == nullptr) return;
        std::lock_guard<std::mutex> lock(g_libraryLock);
        smbc_free_context(ctx, 1);
    }
};

// ---- the quit and the work it lets finish -------------------------------------------------
//
// The library makes its connections itself, so the quit's hook finds them by
// their peer's port among the process's sockets. A thread the quit lets
// finish (a recording's copy to a share) works on layers of its own, and the
// connections made during their calls are noted by their sockets' inodes:
// the hook spares those and shuts every other one, so that another thread's
// wait (which holds the library lock that work needs next) ends at once.
// While such a call is inside the library it may be making a connection not
// noted yet: the hook passes then, and no other thread is inside the
// library meanwhile (one call at a time) to wait on anything.
std::mutex g_keptMutex;  // guards g_keptSockets and g_keptCallInLibrary
std::set<ino_t> g_keptSockets;
bool g_keptCallInLibrary = false;

uint16_t PortOf(const sockaddr_storage& a);

bool IsSmbPeer(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
           (PortOf(peer) == 445 || PortOf(peer) == 139);
}

ino_t InodeOf(int socket) {
    struct stat st {};
    return ::fstat(socket, &st) == 0 ? st.st_ino : 0;
}

// The inodes of the process's connections to an SMB port; nothing is shut.
std::set<ino_t> SmbSocketInodes() {
    std::set<ino_t> found;
    util::ShutDownOwnSockets([&](int socket) {
        if (IsSmbPeer(socket)) found.insert(InodeOf(socket));
        return false;
    });
    return found;
}

// A layer's context in use: the layer's own mutex, then the library. A kept
// layer's call notes the connections it made.
class SContextUse {
public:
    explicit SContextUse(SLayer& layer)
        : kept_(layer.kept), own_(layer.mutex), library_(g_libraryLock) {
        if (!kept_) return;
        {
            std::lock_guard<std::mutex> lock(g_keptMutex);
            g_keptCallInLibrary = true;
        }
        before_ = SmbSocketInodes();
    }
    ~SContextUse() {
        if (!kept_) return;
        const std::set<ino_t> after = SmbSocketInodes();
        std::lock_guard<std::mutex> lock(g_keptMutex);
        // Closed ones go (their inodes may serve other sockets later).
        for (auto it = g_keptSockets.begin(); it != g_keptSockets.end();)
            it = after.count(*it) != 0 ? std::next(it) : g_keptSockets.erase(it);
        for (const ino_t made : after)
            if (before_.count(made) == 0) g_keptSockets.insert(made);
        g_keptCallInLibrary = false;
    }
    SContextUse(const SContextUse&) = delete;
    SContextUse& operator=(const SContextUse&) = delete;

private:
    const bool kept_;
    std::lock_guard<std::mutex> own_;
    std::lock_guard<std::mutex> library_;
    std::set<ino_t> before_;
};

void AuthCallback(SMBCCTX* ctx, const char*, const char*, char* workgroup, int workgroup_size,
                  char* user, int user_size, char* password, int password_size) {
    auto* layer = static_cast<SLayer*>(smbc_getOptionUserData(ctx));
    if (layer == nullptr) return;
    auto put = [](char* out, int size, const std::string& text) {
        if (out == nullptr || size <= 0) return;
        const size_t n = text.size() < static_cast<size_t>(size - 1)
                             ? text.size()
                             : static_cast<size_t>(size - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    };
    put(workgroup, workgroup_size, layer->workgroup);
    put(user, user_size, layer->user);
    put(password, password_size, layer->password);
}

bool MakeContext(SLayer& layer) {
    std::call_once(g_libraryOnce, &PrepareLibrary);
    if (g_confPath.empty()) return false;
    std::lock_guard<std::mutex> lock(g_libraryLock);
    SMBCCTX* ctx = smbc_new_context();
    if (ctx == nullptr) return false;
    smbc_setDebug(ctx, 0);
    smbc_setOptionUserData(ctx, &layer);
    smbc_setFunctionAuthDataWithContext(ctx, &AuthCallback);
    smbc_setOptionUseKerberos(ctx, 0);
    smbc_setOptionFallbackAfterKerberos(ctx, 1);
    smbc_setOptionUseCCache(ctx, 0);
    // A refused login fails; it does not turn into a guest session.
    smbc_setOptionNoAutoAnonymousLogin(ctx, 1);
    smbc_setTimeout(ctx, kTimeoutMs);
    if (smbc_init_context(ctx) == nullptr) {
        smbc_free_context(ctx, 1);
        return false;
    }
    smbc_setConfiguration(ctx, g_confPath.c_str());
    smbc_setOptionProtocols(ctx, g_allowSmb1.load() ? "NT1" : "SMB2_02", "SMB3_11");
    layer.ctx = ctx;
    return true;
}

std::atomic<void (*)()> g_layerMadeHook{nullptr};

// Guards g_layers (not the layers' contexts).
std::mutex g_layersMutex;
std::map<std::string, std::shared_ptr<SLayer>> g_layers;

// The key of a share's layer in its map (the SMB2/3 and the SMB1 one). A
// kept thread's work (services/net_quit.h) has layers of its own, whose
// connections the quit spares while it cuts the others'.
std::string LayerKey(const std::string& server, const std::string& share, bool anonymous) {
    return std::string(util::NetQuitKeptThread() ? "kept\\" : "") +
           (anonymous ? "anon\\" : "user\\") + util::LowerAscii(server) + "\\" +
           util::LowerAscii(share);
}

// The layer under `key`, its last use renewed, when it logs in as `same`
// says; one made before the account was saved or changed gives way (its
// open files keep it alive). Called with g_layersMutex held.
template <class Layer, class SameLogin>
std::shared_ptr<Layer> FindLayerLocked(std::map<std::string, std::shared_ptr<Layer>>& layers,
                                       const std::string& key, SameLogin same) {
    auto found = layers.find(key);
    if (found == layers.end()) return nullptr;
    if (!same(*found->second)) {
        layers.erase(found);
        return nullptr;
    }
    found->second->lastUse.store(util::SteadyMs());
    return found->second;
}

// Takes `layer` out of its map.
template <class Layer>
void DropFrom(std::map<std::string, std::shared_ptr<Layer>>& layers,
              const std::shared_ptr<Layer>& layer) {
    std::lock_guard<std::mutex> lock(g_layersMutex);
    for (auto it = layers.begin(); it != layers.end(); ++it) {
        if (it->second == layer) {
            layers.erase(it);
            return;
        }
    }
}

// Moves the layers without open files and unused for `idle_ms` out of their
// map into `closing`. Called with g_layersMutex held.
template <class Layer>
void TakeIdleLocked(std::map<std::string, std::shared_ptr<Layer>>& layers,
                    std::vector<std::shared_ptr<Layer>>& closing, int64_t now, int64_t idle_ms) {
    for (auto it = layers.begin(); it != layers.end();) {
        const Layer& layer = *it->second;
        if (layer.openFiles.load() == 0 && now - layer.lastUse.load() >= idle_ms) {
            closing.push_back(it->second);
            it = layers.erase(it);
        } else {
            ++it;
        }
    }
}

// Where a seek from `origin` lands: at `offset` from the start, from
// `position`, or from the end that `end` gives (asked for that origin only;
// none known, nowhere). Nowhere for another origin or a place before the
// start.
template <class End>
std::optional<int64_t> SeekTarget(int64_t offset, int32_t origin, int64_t position, End end) {
    int64_t target = offset;
    if (origin == ovix::kSeekCurrent) {
        target = position + offset;
    } else if (origin == ovix::kSeekEnd) {
        const std::optional<int64_t> size = end();
        if (!size) return std::nullopt;
        target = *size + offset;
    } else if (origin != ovix::kSeekBegin) {
        return std::nullopt;
    }
    if (target < 0) return std::nullopt;
    return target;
}

std::shared_ptr<SLayer> MakeOrFindLayer(const std::string& server, const std::string& share,
                                        bool anonymous, bool& made) {
    const bool kept = util::NetQuitKeptThread();
    const std::string key = LayerKey(server, share, anonymous);
    std::string user, password;
    if (!anonymous) {
        SNetInfo entry;
        const std::string address = "smb://" + server + (share.empty() ? "" : "/" + share);
        if (NetEntries().FindByAddress(address, 1, entry)) {
            user = entry.login;
            password = entry.password;
        }
    }
    std::lock_guard<std::mutex> lock(g_layersMutex);
    if (auto found = FindLayerLocked(g_layers, key, [&](const SLayer& had) {
            return had.user == user && had.password == password;
        })) {
        return found;
    }
    auto layer = std::make_shared<SLayer>();
    layer->server = server;
    layer->share = share;
    layer->workgroup = "WORKGROUP";
    layer->user = std::move(user);
    layer->password = std::move(password);
    layer->kept = kept;
    if (!MakeContext(*layer)) return nullptr;
    layer->lastUse.store(util::SteadyMs());
    g_layers.emplace(key, layer);
    made = true;
    return layer;
}

std::shared_ptr<SLayer> TakeLayer(const std::string& server, const std::string& share,
                                  bool anonymous) {
    bool made = false;
    std::shared_ptr<SLayer> layer = MakeOrFindLayer(server, share, anonymous, made);
    if (made) {
        if (void (*hook)() = g_layerMadeHook.load()) hook();
    }
    return layer;
}

void DropLayer(const std::shared_ptr<SLayer>& layer) { DropFrom(g_layers, layer); }

// Splits a UNC text into server, share and the path inside the share.
bool SplitUnc(const std::string& unc, std::string& server, std::string& share, std::string& path) {
    std::string root;
    if (!SplitSharePath(unc, &root, &path)) return false;
    const size_t slash = root.rfind('\\');
    server = root.substr(0, slash);
    while (!server.empty() && server.front() == '\\') server.erase(0, 1);
    share = root.substr(slash + 1);
    return !server.empty() && !share.empty();
}

// Runs `body` with the layer's context locked; answers its result.
template <class Body>
auto WithLayer(const std::string& unc, Body body)
    -> decltype(body(std::declval<SLayer&>(), std::string())) {
    using Result = decltype(body(std::declval<SLayer&>(), std::string()));
    std::string server;
    std::string share;
    std::string path;
    if (!SplitUnc(unc, server, share, path)) return Result{};
    std::shared_ptr<SLayer> layer = TakeLayer(server, share, false);
    if (layer == nullptr) return Result{};
    SContextUse use(*layer);
    Result result = body(*layer, LibraryUrl(server, share, path));
    layer->lastUse.store(util::SteadyMs());
    return result;
}

// ---- the stream file -----------------------------------------------------------------------

int OpenFlagsOfMode(const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'w':
            return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a':
            return (plus ? O_RDWR : O_WRONLY) | O_CREAT;
        default:
            return plus ? O_RDWR : O_RDONLY;
    }
}

// Why the library refused to open a file (its errno): a missing file or
// share, no connection, or (EACCES or EPERM, which the library gives for a
// refused log-in and a refused file alike) the log-in when the share's own
// folder is refused too, else the file the login may not read.
util::EOpenFailure FailureOfOpenError(int error, SLayer& layer) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
            return util::EOpenFailure::kNoSuchFile;
        case EACCES:
        case EPERM: {
            struct stat st {};
            const std::string root = LibraryUrl(layer.server, layer.share, {});
            const bool refused =
                smbc_getFunctionStat(layer.ctx)(layer.ctx, root.c_str(), &st) < 0 &&
                (errno == EACCES || errno == EPERM);
            return refused ? util::EOpenFailure::kLoginRefused : util::EOpenFailure::kAccessDenied;
        }
        default:
            return util::OpenFailureOfConnectError(error);
    }
}

// Whether a failed open may be the connection's fault, not the server's
// answer about the file nor a wait through the whole bound. A connection
// that outlived its server's absence can answer anything (a stale one gave
// EINVAL for a file that is there).
bool MayBeTheConnection(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case EACCES:
        case EPERM:
        case EEXIST:
        case EISDIR:
        case ETIMEDOUT:
        case EAGAIN:
            return false;
        default:
            return true;
    }
}

// ---- closes on a connection that may be dead ------------------------------------------------

void SplitHostPort(const std::string& server, std::string& host, uint16_t& port);

void LogSmb(const char* format, const char* name, int cut, const char* outcome) {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("SMB", format, name, cut, outcome);
}

bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    if (a.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr,
                           sizeof(in6_addr)) == 0;
    return false;
}

uint16_t PortOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return 0;
}

// Ends this process's TCP connections to `server` (an SMB server's text,
// "host" or "host:port") whose peer has acknowledged nothing of what was
// sent to it for `silent_ms`: its host is gone from the network, and every
// request the library makes on such a connection (a close, the tree's
// disconnect, the log-off) would wait out its whole bound, with the library
// lock held. Shut down, they fail at once. A connection that is only idle,
// or whose peer acknowledges, is left alone. Answers how many were ended.
int CutUnansweredConnections(const std::string& server, uint32_t silent_ms) {
    std::string host;
    uint16_t port = 445;
    SplitHostPort(server, host, port);
    const bool defaultPort = server.find(':') == std::string::npos || port == 445;
    if (const std::string learnt = LanHostAddress(host); !learnt.empty()) host = learnt;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::vector<sockaddr_storage> peers;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return 0;
    for (const addrinfo* at = found; at != nullptr && peers.size() < 16; at = at->ai_next) {
        sockaddr_storage peer{};
        std::memcpy(&peer, at->ai_addr, std::min<size_t>(at->ai_addrlen, sizeof peer));
        peers.push_back(peer);
    }
    ::freeaddrinfo(found);
    return util::ShutDownOwnSockets([&](int socket) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        return ::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
               (PortOf(peer) == port || (defaultPort && PortOf(peer) == 139)) &&
               std::any_of(peers.begin(), peers.end(),
                           [&](const sockaddr_storage& p) { return SameAddress(p, peer); }) &&
               ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0 &&
               info.tcpi_unacked > 0 && info.tcpi_last_ack_recv >= silent_ms;
    });
}

// A file's close taken over by the closing thread: its connection may be
// dead, or a request in flight held it.
struct SHandedClose {
    std::shared_ptr<SLayer> layer;
    SMBCFILE* handle = nullptr;
    std::string name;
};

// The thread that closes files whose connection may be dead (or is held by
// a request that may be waiting on a server that is gone), one after the
// other: such a close asks a server that may never answer, and the thread
// letting the file go (the player's frame among them) must not wait for it.
// It runs while closes are queued and ends when none is left.
class CCloser {
public:
    ~CCloser() { Finish(); }

    // False when too many closes wait already (the caller closes itself).
    bool Hand(SHandedClose close) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.size() >= kMaxQueued) return false;
        queue_.push_back(std::move(close));
        if (!running_) {
            // A thread that ended has let go of the mutex for the last time.
            if (thread_.joinable()) thread_.join();
            running_ = true;
            thread_ = std::thread([this] { Run(); });
        }
        return true;
    }

    // Waits until every queued close has run.
    void Finish() {
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending.swap(thread_);
        }
        if (ending.joinable()) ending.join();
    }

private:
    static constexpr size_t kMaxQueued = 64;

    void Run() {
        pthread_setname_np(pthread_self(), "mp:smbclose");
        for (;;) {
            SHandedClose close;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) {
                    running_ = false;
                    return;
                }
                close = std::move(queue_.front());
                queue_.pop_front();
            }
            CloseOne(close);
        }
    }

    static void CloseOne(SHandedClose& close) {
        SLayer& layer = *close.layer;
        // The next open makes a connection of its own; the files still open
        // on this one keep it until they close.
        DropLayer(close.layer);
        const int cut = CutUnansweredConnections(layer.server, static_cast<uint32_t>(kTimeoutMs));
        bool closed = false;
        {
            SContextUse use(layer);
            closed = smbc_getFunctionClose(layer.ctx)(layer.ctx, close.handle) == 0;
            if (layer.openFiles.load() == 0)
                smbc_getFunctionPurgeCachedServers(layer.ctx)(layer.ctx);
        }
        LogSmb(
            "smb: %s closed by the closing thread (%d unanswered connections "
            "ended): %s",
            close.name.c_str(), cut, closed ? "the server confirmed it" : "unconfirmed");
        // The layer's context goes here when this was its last holder.
        close.layer.reset();
    }

    std::mutex mutex_;  // guards queue_, running_ and thread_
    std::deque<SHandedClose> queue_;
    std::thread thread_;
    bool running_ = false;
};

CCloser& Closer() {
    // Made after the layers' map and the library lock, so gone before them.
    static CCloser closer;
    return closer;
}

bool HandOverClose(const std::shared_ptr<SLayer>& layer, SMBCFILE* handle,
                   const std::string& name) {
    return Closer().Hand({layer, handle, name});
}

class CFileSMB final : public ovix::CStreamFileBase {
public:
    ~CFileSMB() override { CFileSMB::Close(); }
    // Why the last Open failed.
    util::EOpenFailure Failure() const { return failure_; }

    OVIX_STREAM_FILE_OPERATIONS;
    bool IsRemote() override { return true; }

private:
    bool OpenLocked(const char* mode);
    // After an open failed on a broken connection: drops the library's
    // connection and opens once more.
    bool RetryOpenLocked(const char* mode);
    // After a failed request: drops the library's connection, opens the
    // file again at the same position; false when that fails too.
    bool ReopenLocked();

    // Whether the connection may be dead: a request of this file or of
    // another on its connection failed or went unanswered, or its server
    // was found lost since the open.
    bool MayBeDead() const;
    // After a request: answered, or its failure noted.
    void NoteAnswered();
    void NoteFailed();
    // One request at the file's position, after a seek there: what it
    // moved, or -1 with error_ set when the seek or the request failed.
    template <class Request>
    ssize_t AtPosition(Request request);

    std::shared_ptr<SLayer> layer_;
    SMBCFILE* handle_ = nullptr;
    std::string url_;
    std::string name_;
    std::string mode_;
    int64_t position_ = 0;
    int64_t openedAtMs_ = 0;  // the lost servers' clock
    int32_t error_ = 0;
    bool eof_ = false;
    bool failed_ = false;  // a request of this open failed
    util::EOpenFailure failure_ = util::EOpenFailure::kUnknown;
};

uint32_t CFileSMB::Open(const void* source, const char* mode, uint32_t) {
    if (source == nullptr || mode == nullptr || mode[0] == '\0') return 3;
    Close();
    const std::string unc = static_cast<const char*>(source);
    std::string server;
    std::string share;
    std::string path;
    if (!SplitUnc(unc, server, share, path) || path.empty()) return 8;
    layer_ = TakeLayer(server, share, false);
    if (layer_ == nullptr) return 8;
    url_ = LibraryUrl(server, share, path);
    name_ = "smb://" + unc;
    mode_ = mode;
    openedAtMs_ = static_cast<int64_t>(oxa::time::monotonic_ms());
    failed_ = false;
    // Outlives the lock: a failed open lets go of the layer, which may be
    // its last holder (a layer is freed with no lock of it held).
    const std::shared_ptr<SLayer> held = layer_;
    SContextUse use(*held);
    failure_ = util::EOpenFailure::kUnknown;
    // A connection the server dropped while it was away (its host a black
    // hole and back) is dropped here too and the open made once more on a
    // fresh one; the server's own answers, and a wait that took the whole
    // bound (a second would wait as long), are not asked again.
    if (!OpenLocked(mode) && (!MayBeTheConnection(error_) || !RetryOpenLocked(mode))) {
        failure_ = FailureOfOpenError(error_, *held);
        layer_.reset();
        return 8;
    }
    if (mode[0] == 'a') {
        const off_t end = smbc_getFunctionLseek(layer_->ctx)(layer_->ctx, handle_, 0, SEEK_END);
        position_ = end < 0 ? 0 : end;
    }
    layer_->openFiles.fetch_add(1);
    return 0;
}

bool CFileSMB::OpenLocked(const char* mode) {
    handle_ =
        smbc_getFunctionOpen(layer_->ctx)(layer_->ctx, url_.c_str(), OpenFlagsOfMode(mode), 0644);
    if (handle_ == nullptr) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool CFileSMB::RetryOpenLocked(const char* mode) {
    // The quit cut the connection: a new one would wait again.
    if (util::NetworkQuitRequested()) return false;
    smbc_getFunctionPurgeCachedServers(layer_->ctx)(layer_->ctx);
    return OpenLocked(mode);
}

bool CFileSMB::ReopenLocked() {
    if (util::NetworkQuitRequested()) return false;
    SMBCCTX* ctx = layer_->ctx;
    if (handle_ != nullptr) {
        smbc_getFunctionClose(ctx)(ctx, handle_);
        handle_ = nullptr;
    }
    smbc_getFunctionPurgeCachedServers(ctx)(ctx);
    const std::string mode = ReopenMode(mode_);
    if (!OpenLocked(mode.c_str())) return false;
    if (smbc_getFunctionLseek(ctx)(ctx, handle_, position_, SEEK_SET) < 0) return false;
    return true;
}

bool CFileSMB::MayBeDead() const {
    return failed_ || layer_->silent.load() || util::ServerLostSince(name_, openedAtMs_);
}

void CFileSMB::NoteAnswered() { layer_->silent.store(false); }

void CFileSMB::NoteFailed() {
    failed_ = true;
    if (error_ == ETIMEDOUT || error_ == EAGAIN) layer_->silent.store(true);
}

template <class Request>
ssize_t CFileSMB::AtPosition(Request request) {
    SMBCCTX* ctx = layer_->ctx;
    if (handle_ != nullptr &&
        smbc_getFunctionLseek(ctx)(ctx, handle_, position_, SEEK_SET) == position_) {
        const ssize_t n = request(ctx);
        if (n >= 0) {
            position_ += n;
            layer_->lastUse.store(util::SteadyMs());
            NoteAnswered();
            return n;
        }
    }
    error_ = errno != 0 ? errno : EIO;
    return -1;
}

int32_t CFileSMB::Close() {
    if (layer_ == nullptr) return 0;
    int32_t result = 0;
    layer_->openFiles.fetch_sub(1);
    layer_->lastUse.store(util::SteadyMs());
    if (handle_ != nullptr) {
        std::unique_lock<std::mutex> own(layer_->mutex, std::try_to_lock);
        std::unique_lock<std::mutex> library(g_libraryLock, std::defer_lock);
        if (own.owns_lock()) library.try_lock();
        // Another request in flight holds the connection or the library and
        // may be waiting on a server that is gone: a file only read has no
        // close result to hear, and does not wait for it either.
        const bool busy = !library.owns_lock();
        if (MayBeDead() || (busy && !CanWrite())) {
            if (library.owns_lock()) library.unlock();
            if (own.owns_lock()) own.unlock();
            // Closed by the closing thread; its result is only logged there.
            if (HandOverClose(layer_, handle_, name_)) handle_ = nullptr;
        }
        if (handle_ != nullptr) {
            if (!own.owns_lock()) own.lock();
            if (!library.owns_lock()) library.lock();
            result = smbc_getFunctionClose(layer_->ctx)(layer_->ctx, handle_) < 0 ? EIO : 0;
            handle_ = nullptr;
            layer_->lastUse.store(util::SteadyMs());
        }
    }
    layer_.reset();
    position_ = 0;
    eof_ = false;
    failed_ = false;
    return result;
}

uint32_t CFileSMB::Read(void* buffer, uint32_t length) {
    if (layer_ == nullptr || buffer == nullptr || length == 0) return 0;
    SContextUse use(*layer_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t n = AtPosition(
            [&](SMBCCTX* ctx) { return smbc_getFunctionRead(ctx)(ctx, handle_, buffer, length); });
        if (n >= 0) {
            eof_ = n == 0;
            return static_cast<uint32_t>(n);
        }
        // A server that let a request go unanswered for the whole bound is
        // not asked again (a new connection to it would wait as long); one
        // that closed the connection is, once.
        if (error_ == ETIMEDOUT || error_ == EAGAIN || attempt != 0 || !ReopenLocked()) break;
    }
    NoteFailed();
    util::NoteLostServer(name_);
    return 0;
}

uint32_t CFileSMB::Write(const void* buffer, uint32_t length) {
    if (layer_ == nullptr || buffer == nullptr || length == 0) return 0;
    SContextUse use(*layer_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // One request: a short answer ends the write there, advanced by
        // what the server took.
        const ssize_t n = AtPosition(
            [&](SMBCCTX* ctx) { return smbc_getFunctionWrite(ctx)(ctx, handle_, buffer, length); });
        if (n >= 0) return static_cast<uint32_t>(n);
        if (attempt == 0 && !ReopenLocked()) break;
    }
    // A server's refusal (a full disk) leaves the close to the caller, who
    // hears its result; a write it left unanswered does not.
    if (error_ == ETIMEDOUT || error_ == EAGAIN) NoteFailed();
    return 0;
}

uint32_t CFileSMB::GetMemory(void**, int64_t*) { return 7; }

bool CFileSMB::Seek(int64_t offset, int32_t origin) {
    if (layer_ == nullptr) return false;
    const std::optional<int64_t> target =
        SeekTarget(offset, origin, position_, [this]() -> std::optional<int64_t> {
            const int64_t size = GetSize();
            if (size < 0) return std::nullopt;
            return size;
        });
    if (!target) return false;
    position_ = *target;
    eof_ = false;
    return true;
}

int64_t CFileSMB::Tell() { return layer_ != nullptr ? position_ : -1; }

bool CFileSMB::Truncate(int64_t size) {
    if (layer_ == nullptr || handle_ == nullptr || size < 0) return false;
    SContextUse use(*layer_);
    return smbc_getFunctionFtruncate(layer_->ctx)(layer_->ctx, handle_, size) == 0;
}

int64_t CFileSMB::GetSize() {
    if (layer_ == nullptr) return -1;
    SContextUse use(*layer_);
    struct stat st {};
    if (handle_ == nullptr || smbc_getFunctionFstat(layer_->ctx)(layer_->ctx, handle_, &st) < 0) {
        return -1;
    }
    return st.st_size;
}

const char* CFileSMB::GetName() { return name_.empty() ? nullptr : name_.c_str(); }
uint32_t CFileSMB::GetNameLength() { return static_cast<uint32_t>(name_.size()); }
void* CFileSMB::GetHandle() { return handle_; }

int64_t CFileSMB::GetTime() {
    if (layer_ == nullptr) return 0;
    SContextUse use(*layer_);
    struct stat st {};
    if (handle_ == nullptr || smbc_getFunctionFstat(layer_->ctx)(layer_->ctx, handle_, &st) < 0) {
        return 0;
    }
    return st.st_mtime;
}

int32_t CFileSMB::GetError() { return error_; }
void CFileSMB::ClearError() { error_ = 0; }
bool CFileSMB::IsOpen() { return layer_ != nullptr && handle_ != nullptr; }
bool CFileSMB::IsEof() { return eof_; }
bool CFileSMB::IsSeekable() { return true; }
bool CFileSMB::CanWrite() { return mode_.find_first_of("wa+") != std::string::npos; }

// ---- the own SMB1 layers -------------------------------------------------------------------

// One own SMB1 connection per server and share, like the library's layers;
// a connection that broke is made again by the next request that needs it.
// Requests of several threads run on it beside each other (the layer queues
// them by kind); making the connection again waits until none runs.
struct SSmb1Layer final : public IKeepAlive, public std::enable_shared_from_this<SSmb1Layer> {
    // Shared by the requests, exclusive for a connect (and the generation it
    // raises).
    std::shared_mutex mutex;
    CNatLayerSMB layer;
    CNatLayerSMB::SOptions options;
    uint32_t generation = 0;  // raised by every connect, so files know to reopen
    std::atomic<int64_t> lastUse{0};
    std::atomic<int32_t> openFiles{0};
    bool echoArmed = false;  // under the exclusive lock

    // With the exclusive lock: connects when the connection is gone; false
    // when that fails.
    bool EnsureLocked(CNatLayerSMB::EConnect* result = nullptr) {
        if (layer.Connected()) return true;
        const CNatLayerSMB::EConnect r = layer.Connect(options);
        if (result != nullptr) *result = r;
        if (r != CNatLayerSMB::EConnect::Ok) return false;
        ++generation;
        // One timer serves the layer across its reconnects; a listing
        // connection is never kept alive.
        if (!echoArmed && !options.listing) {
            if (CSMBContext* context = GetGlobalContext()) {
                context->ArmEcho(weak_from_this());
                echoArmed = true;
            }
        }
        return true;
    }

    // Connected, making the connection again when it is gone.
    bool Ensure() {
        {
            std::shared_lock<std::shared_mutex> shared(mutex);
            if (layer.Connected()) return true;
        }
        std::unique_lock<std::shared_mutex> exclusive(mutex);
        return EnsureLocked();
    }

    // Ends the connection and makes it again, unless another caller has
    // done so since `seen` (the generation its file was opened in).
    bool Reconnect(uint32_t seen) {
        std::unique_lock<std::shared_mutex> exclusive(mutex);
        if (generation != seen && layer.Connected()) return true;
        layer.Disconnect();
        return EnsureLocked();
    }

    // Context thread: a connection busy connecting is left to the next tick.
    void OnEchoTick(int64_t now_ms) override {
        std::shared_lock<std::shared_mutex> shared(mutex, std::try_to_lock);
        if (!shared.owns_lock() || openFiles.load() == 0) return;
        layer.KeepAlive(now_ms);
    }
};

// Guarded by g_layersMutex, like g_layers.
std::map<std::string, std::shared_ptr<SSmb1Layer>> g_smb1Layers;
// Servers that took none of the SMB1 dialects: SMB2/3 serves them.
std::set<std::string> g_smb2Only;

// "host:port" (not an IPv6 literal without brackets) into its parts.
void SplitHostPort(const std::string& server, std::string& host, uint16_t& port) {
    host = server;
    port = 445;
    const size_t colon = server.rfind(':');
    if (colon == std::string::npos) return;
    const bool bracketed = !server.empty() && server.front() == '[';
    if (!bracketed && server.find(':') != colon) return;  // a bare IPv6 address
    if (bracketed && (colon == 0 || server[colon - 1] != ']')) return;
    const std::string digits = server.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return;
    }
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) return;
    host = server.substr(0, colon);
    port = static_cast<uint16_t>(value);
}

bool UsesSmb1(const std::string& server) {
    if (!g_allowSmb1.load()) return false;
    std::lock_guard<std::mutex> lock(g_layersMutex);
    return g_smb2Only.count(util::LowerAscii(server)) == 0;
}

uint64_t OwnerKey() {
    return static_cast<uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

// The server's SMB1 layer for the share, connected; null when it cannot be
// had. `fallback` tells that the server takes no SMB1 dialect at all, so the
// caller goes on with SMB2/3.
std::shared_ptr<SSmb1Layer> TakeSmb1Layer(const std::string& server, const std::string& share,
                                          bool anonymous, bool& fallback,
                                          util::EOpenFailure* why = nullptr, bool listing = false) {
    fallback = false;
    // A kept thread's connection is made (and so listed as kept) on it.
    const std::string key = LayerKey(server, share, anonymous);
    SNetInfo entry;
    bool saved = false;
    if (!anonymous) {
        const std::string address = "smb://" + server + (share == "IPC$" ? "" : "/" + share);
        saved = NetEntries().FindByAddress(address, 1, entry);
    }
    {
        std::lock_guard<std::mutex> lock(g_layersMutex);
        if (auto found = FindLayerLocked(g_smb1Layers, key, [&](const SSmb1Layer& had) {
                return had.options.user == entry.login && had.options.password == entry.password;
            })) {
            return found;
        }
    }
    auto layer = std::make_shared<SSmb1Layer>();
    CNatLayerSMB::SOptions& o = layer->options;
    SplitHostPort(server, o.host, o.port);
    if (const std::string learnt = LanHostAddress(o.host); !learnt.empty()) o.host = learnt;
    o.share = share;
    o.anonymous = anonymous;
    o.owner = OwnerKey();
    o.timeoutMs = kTimeoutMs;
    o.listing = listing;
    if (saved) {
        o.user = entry.login;
        o.password = entry.password;
        o.level = CNatLayerSMB::LevelOfAuthName(entry.auth);
    }
    CNatLayerSMB::EConnect result = CNatLayerSMB::EConnect::Failed;
    {
        std::unique_lock<std::shared_mutex> lock(layer->mutex);
        if (!layer->EnsureLocked(&result)) {
            if (why != nullptr) *why = layer->layer.Failure();
            if (result == CNatLayerSMB::EConnect::NoDialect) {
                std::lock_guard<std::mutex> lock2(g_layersMutex);
                g_smb2Only.insert(util::LowerAscii(server));
                fallback = true;
            }
            return nullptr;
        }
    }
    layer->lastUse.store(util::SteadyMs());
    {
        std::lock_guard<std::mutex> lock(g_layersMutex);
        auto [it, added] = g_smb1Layers.emplace(key, layer);
        if (!added) return it->second;  // another thread was first
    }
    if (void (*hook)() = g_layerMadeHook.load()) hook();
    return layer;
}

void DropSmb1Layer(const std::shared_ptr<SSmb1Layer>& layer) { DropFrom(g_smb1Layers, layer); }

// Runs `body` on the share's SMB1 layer; a connection lost on the way is
// made again once and the request repeated. `handled` is false when the
// server takes no SMB1 dialect (the caller then asks SMB2/3).
template <class Result, class Body>
Result WithSmb1(const std::string& unc, bool& handled, Body body) {
    handled = true;
    std::string server;
    std::string share;
    std::string path;
    if (!SplitUnc(unc, server, share, path)) return Result{};
    bool fallback = false;
    std::shared_ptr<SSmb1Layer> layer = TakeSmb1Layer(server, share, false, fallback);
    if (layer == nullptr) {
        handled = !fallback;
        return Result{};
    }
    Result result{};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!layer->Ensure()) break;
        std::shared_lock<std::shared_mutex> shared(layer->mutex);
        result = body(layer->layer, path);
        if (result || layer->layer.Connected()) break;
    }
    layer->lastUse.store(util::SteadyMs());
    return result;
}

class CFileSMB1 final : public ovix::CStreamFileBase {
public:
    ~CFileSMB1() override { CFileSMB1::Close(); }

    // `unc` names the file; false, with the reason in `why`, when it cannot
    // be opened.
    bool OpenOn(std::shared_ptr<SSmb1Layer> layer, const std::string& unc, const std::string& path,
                const char* mode, util::EOpenFailure& why) {
        layer_ = layer;
        path_ = path;
        name_ = "smb://" + unc;
        mode_ = mode;
        // `layer` outlives the lock, as in CFileSMB::Open.
        bool ok = false;
        bool asked = false;
        for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
            if (!layer->Ensure()) break;
            std::shared_lock<std::shared_mutex> shared(layer->mutex);
            asked = true;
            ok = OpenLocked(mode);
            if (!ok && layer->layer.Connected()) break;
        }
        if (!ok) {
            // The open's own answer; without one, the connect's.
            why = asked && layer_->layer.Connected() ? openFailure_ : layer_->layer.Failure();
            layer_.reset();
            return false;
        }
        if (mode[0] == 'a') position_ = size_;
        layer_->openFiles.fetch_add(1);
        return true;
    }

    uint32_t Open(const void*, const char*, uint32_t) override { return 7; }

    int32_t Close() override {
        if (layer_ == nullptr) return 0;
        int32_t result = 0;
        {
            std::shared_lock<std::shared_mutex> shared(layer_->mutex);
            if (open_ && generation_ == layer_->generation && layer_->layer.Connected()) {
                result = layer_->layer.Close(fid_) ? 0 : EIO;
            }
            open_ = false;
            layer_->lastUse.store(util::SteadyMs());
        }
        layer_->openFiles.fetch_sub(1);
        layer_.reset();
        return result;
    }

    uint32_t Read(void* buffer, uint32_t length) override {
        if (layer_ == nullptr || buffer == nullptr || length == 0) return 0;
        std::shared_lock<std::shared_mutex> shared(layer_->mutex);
        auto* out = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        bool reopened = false;
        while (done < length) {
            int32_t n = -1;
            if (ReadyLocked()) {
                n = layer_->layer.Read(fid_, position_, out + done,
                                       std::min(length - done, layer_->layer.MaxReadChunk()));
            }
            if (n < 0) {
                error_ = EIO;
                // Once per call: the connection is made again and the file
                // reopened where it was.
                if (reopened || !Reopen(shared)) {
                    util::NoteLostServer(name_);
                    break;
                }
                reopened = true;
                continue;
            }
            if (n == 0) {
                eof_ = true;
                break;
            }
            position_ += n;
            done += static_cast<uint32_t>(n);
        }
        layer_->lastUse.store(util::SteadyMs());
        return done;
    }

    uint32_t Write(const void* buffer, uint32_t length) override {
        if (layer_ == nullptr || buffer == nullptr || length == 0) return 0;
        std::shared_lock<std::shared_mutex> shared(layer_->mutex);
        const auto* in = static_cast<const uint8_t*>(buffer);
        uint32_t done = 0;
        bool reopened = false;
        while (done < length) {
            const uint32_t want = std::min(length - done, layer_->layer.MaxWriteChunk());
            int32_t n = -1;
            if (ReadyLocked()) n = layer_->layer.Write(fid_, position_, in + done, want);
            if (n < 0) {
                error_ = EIO;
                if (reopened || !Reopen(shared)) break;
                reopened = true;
                continue;
            }
            position_ += n;
            done += static_cast<uint32_t>(n);
            if (position_ > size_) size_ = position_;
            // A short answer ends the write there, advanced by what the
            // server took.
            if (static_cast<uint32_t>(n) < want) break;
        }
        layer_->lastUse.store(util::SteadyMs());
        return done;
    }

    uint32_t GetMemory(void**, int64_t*) override { return 7; }

    bool Seek(int64_t offset, int32_t origin) override {
        if (layer_ == nullptr) return false;
        const std::optional<int64_t> target = SeekTarget(
            offset, origin, position_, [this]() -> std::optional<int64_t> { return size_; });
        if (!target) return false;
        position_ = *target;
        eof_ = false;
        return true;
    }

    int64_t Tell() override { return layer_ != nullptr ? position_ : -1; }

    bool Truncate(int64_t size) override {
        if (layer_ == nullptr || size < 0) return false;
        std::shared_lock<std::shared_mutex> shared(layer_->mutex);
        if (!ReadyLocked() || !layer_->layer.Truncate(fid_, size)) return false;
        size_ = size;
        return true;
    }

    int64_t GetSize() override { return layer_ != nullptr ? size_ : -1; }
    const char* GetName() override { return name_.empty() ? nullptr : name_.c_str(); }
    uint32_t GetNameLength() override { return static_cast<uint32_t>(name_.size()); }
    void* GetHandle() override { return reinterpret_cast<void*>(static_cast<uintptr_t>(fid_)); }
    int64_t GetTime() override { return mtime_; }
    int32_t GetError() override { return error_; }
    void ClearError() override { error_ = 0; }
    bool IsOpen() override { return layer_ != nullptr && open_; }
    bool IsEof() override { return eof_; }
    bool IsSeekable() override { return true; }
    bool CanWrite() override { return mode_.find_first_of("wa+") != std::string::npos; }
    bool IsRemote() override { return true; }

private:
    bool OpenLocked(const char* mode) {
        CNatLayerSMB::SOpened opened;
        const bool answered = layer_->layer.Open(path_, mode, opened);
        openFailure_ = opened.failure;
        if (!answered || opened.directory) {
            if (opened.directory && layer_->layer.Connected()) layer_->layer.Close(opened.fid);
            return false;
        }
        fid_ = opened.fid;
        size_ = opened.size;
        mtime_ = opened.mtime;
        generation_ = layer_->generation;
        open_ = true;
        return true;
    }

    // The file is open on the layer's present connection.
    bool ReadyLocked() {
        return open_ && generation_ == layer_->generation && layer_->layer.Connected();
    }

    // With `shared` held, which it leaves held: the connection is made again
    // (unless another caller did since this file's open, whose connection
    // then serves), and the file opened again. A reopen never truncates what
    // the first open (or the writes since) made: 'w' and 'a' become "r+",
    // keeping 'b'.
    bool Reopen(std::shared_lock<std::shared_mutex>& shared) {
        open_ = false;
        const uint32_t seen = generation_;
        shared.unlock();
        const bool connected = layer_->Reconnect(seen);
        shared.lock();
        if (!connected) return false;
        const int64_t size = size_;
        if (!OpenLocked(ReopenMode(mode_).c_str())) return false;
        if (size_ < size) size_ = size;
        return true;
    }

    std::shared_ptr<SSmb1Layer> layer_;
    std::string path_;
    std::string name_;
    std::string mode_;
    uint16_t fid_ = 0;
    uint32_t generation_ = 0;
    bool open_ = false;
    util::EOpenFailure openFailure_ = util::EOpenFailure::kUnknown;  // of the last open asked
    int64_t position_ = 0;
    int64_t size_ = 0;
    int64_t mtime_ = 0;
    int32_t error_ = 0;
    bool eof_ = false;
};

ovix::IFile* OpenSmb1File(const std::string& unc, const char* mode, bool& handled,
                          util::EOpenFailure& why) {
    handled = true;
    std::string server;
    std::string share;
    std::string path;
    if (!SplitUnc(unc, server, share, path) || path.empty()) return nullptr;
    bool fallback = false;
    std::shared_ptr<SSmb1Layer> layer = TakeSmb1Layer(server, share, false, fallback, &why);
    if (layer == nullptr) {
        handled = !fallback;
        return nullptr;
    }
    ovix::auto_deref_ptr<CFileSMB1> file(new (std::nothrow) CFileSMB1);
    if (!file || !file->OpenOn(std::move(layer), unc, path, mode, why)) return nullptr;
    return file.detach();
}

// ---- the scan ------------------------------------------------------------------------------

bool ProbePort445(uint32_t host_order_address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(445);
    sa.sin_addr.s_addr = htonl(host_order_address);
    bool open = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        open = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1500) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return open;
}

}  // namespace

std::string ReopenMode(const std::string& mode) {
    if (mode.empty() || mode[0] == 'r') return mode;
    return mode.find('b') != std::string::npos ? "r+b" : "r+";
}

// ---- paths ----------------------------------------------------------------------------------

bool SplitSharePath(std::string_view unc, std::string* root, std::string* path) {
    std::string text(unc);
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    size_t start = 0;
    std::string lead;
    if (text.size() > 3 && text[0] == '\\' && text[1] == '\\') {
        start = 2;
        lead = "\\\\";
    }
    const size_t server_end = text.find('\\', start);
    if (server_end == std::string::npos || server_end == start || server_end + 1 >= text.size()) {
        return false;
    }
    size_t share_end = text.find('\\', server_end + 1);
    if (share_end == std::string::npos) share_end = text.size();
    if (share_end == server_end + 1) return false;
    std::string r = lead + text.substr(start, share_end - start);
    std::string p = share_end < text.size() ? text.substr(share_end + 1) : std::string();
    while (!p.empty() && p.back() == '\\') p.pop_back();
    if (root != nullptr) *root = r;
    if (path != nullptr) *path = p;
    return true;
}

bool GetServerPart(std::string_view unc, std::string* out) {
    size_t start = 0;
    if (unc.size() > 2 && (unc[0] == '\\' || unc[0] == '/') && (unc[1] == '\\' || unc[1] == '/')) {
        start = 2;
    }
    const size_t end = unc.find_first_of("\\/", start);
    if (end == std::string_view::npos || end == start || end + 1 >= unc.size()) return false;
    if (out != nullptr) *out = std::string(unc.substr(0, end));
    return true;
}

std::string LibraryUrl(const std::string& server, const std::string& share,
                       const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto encode = [](std::string& out, const std::string& segment) {
        for (unsigned char c : segment) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~') {
                out.push_back(static_cast<char>(c));
            } else if (c == '\\' || c == '/') {
                out.push_back('/');
            } else {
                out.push_back('%');
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            }
        }
    };
    std::string url = "smb://";
    // A host the system cannot resolve is reached at the address the LAN
    // host refresh learnt for its name.
    const std::string learnt = LanHostAddress(server);
    // An IPv6 literal keeps its brackets and colons.
    if (!learnt.empty()) {
        url += learnt;
    } else if (!server.empty() && server.front() == '[') {
        url += server;
    } else {
        encode(url, server);
    }
    if (!share.empty()) {
        url += '/';
        encode(url, share);
    }
    if (!path.empty()) {
        url += '/';
        encode(url, path);
    }
    return url;
}

// ---- entries --------------------------------------------------------------------------------

void CNetEntryStore::Put(const SNetInfo& entry) { util::PutKnownNetEntry(entry); }

void CNetEntryStore::Remove(uint32_t id) { util::RemoveKnownNetEntry(id); }

bool CNetEntryStore::Has(uint32_t id) const {
    SNetInfo ignored;
    return Find(id, ignored);
}

bool CNetEntryStore::Find(uint32_t id, SNetInfo& out) const {
    for (SNetInfo& entry : util::KnownNetEntries()) {
        if (entry.id == id) {
            out = std::move(entry);
            return true;
        }
    }
    return false;
}

NetInfoList CNetEntryStore::List() const { return util::KnownNetEntries(); }

bool CNetEntryStore::FindByAddress(const std::string& address, uint32_t kind, SNetInfo& out) const {
    // A login the user opened a URL of the server with comes first.
    if (std::optional<SNetInfo> login = util::FindUrlLogin(address); login && login->kind == kind) {
        out = std::move(*login);
        return true;
    }
    NetInfoList entries = util::KnownNetEntries();
    entries.sort([](const SNetInfo& a, const SNetInfo& b) { return a.id < b.id; });
    for (SNetInfo& entry : entries) {
        if (entry.kind != kind) continue;
        if (util::NetEntryServesUrl(util::NetEntryUrl(entry), address)) {
            out = std::move(entry);
            return true;
        }
    }
    return false;
}

CNetEntryStore& NetEntries() {
    static CNetEntryStore store;
    return store;
}

bool HasHostNameEntry() {
    for (const SNetInfo& entry : NetEntries().List()) {
        const std::string& text = entry.address;
        if (text.empty() || text.find("://") != std::string::npos || util::IsUnsetNetText(text)) {
            continue;
        }
        std::string host = text.substr(0, text.find_first_of("/\\"));
        in6_addr v6{};
        in_addr v4{};
        if (::inet_pton(AF_INET, host.c_str(), &v4) != 1 &&
            ::inet_pton(AF_INET6, host.c_str(), &v6) != 1) {
            return true;
        }
    }
    return false;
}

// ---- operations -----------------------------------------------------------------------------

void SetAllowSmb1(bool allow) { g_allowSmb1.store(allow); }

namespace {

// The server of a UNC text when the own SMB1 layer is to be asked first.
bool Smb1First(const std::string& unc) {
    std::string server;
    std::string share;
    std::string path;
    return SplitUnc(unc, server, share, path) && UsesSmb1(server);
}

// Runs `smb1` on the SMB1 layer where the server speaks only SMB1, and `body`
// on the SMB2/3 context otherwise or when the server takes no SMB1 dialect
// after all; answers the result of the one that ran.
template <class Smb1Body, class Body>
auto WithSmb1OrLayer(const std::string& unc, Smb1Body smb1, Body body)
    -> decltype(body(std::declval<SLayer&>(), std::string())) {
    using Result = decltype(body(std::declval<SLayer&>(), std::string()));
    if (Smb1First(unc)) {
        bool handled = false;
        const Result result = WithSmb1<Result>(unc, handled, smb1);
        if (handled) return result;
    }
    return WithLayer(unc, body);
}

// A change of the one entry `unc` names: the SMB1 layer's request (never on
// the share's root), or the SMB2/3 call on the context and the entry's URL.
template <class Call>
bool ChangeEntry(const std::string& unc, bool (CNatLayerSMB::*smb1)(const std::string&),
                 Call call) {
    return WithSmb1OrLayer(
        unc,
        [smb1](CNatLayerSMB& layer, const std::string& path) {
            return !path.empty() && (layer.*smb1)(path);
        },
        [&call](SLayer& layer, const std::string& url) { return call(layer.ctx, url.c_str()); });
}

}  // namespace

uint32_t GetAttributes(const std::string& unc) {
    return WithSmb1OrLayer(
        unc,
        [](CNatLayerSMB& layer, const std::string& path) -> uint32_t {
            return path.empty() ? oxa::fs::kind_directory : layer.QueryInformation(path);
        },
        [](SLayer& layer, const std::string& url) -> uint32_t {
            struct stat st {};
            if (smbc_getFunctionStat(layer.ctx)(layer.ctx, url.c_str(), &st) < 0) return 0;
            uint32_t kind = S_ISDIR(st.st_mode) ? oxa::fs::kind_directory : oxa::fs::kind_file;
            if ((st.st_mode & S_IWUSR) == 0) kind |= oxa::fs::kind_read_only;
            return kind;
        });
}

ovix::IFile* OpenFile(const std::string& unc, const char* mode, util::EOpenFailure* why) {
    util::EOpenFailure failure = util::EOpenFailure::kUnknown;
    if (why != nullptr) *why = failure;
    if (mode == nullptr || mode[0] == '\0') return nullptr;
    if (Smb1First(unc)) {
        bool handled = false;
        ovix::IFile* file = OpenSmb1File(unc, mode, handled, failure);
        if (handled) {
            if (file == nullptr && why != nullptr) *why = failure;
            return file;
        }
    }
    ovix::auto_deref_ptr<CFileSMB> file(new (std::nothrow) CFileSMB);
    if (!file) return nullptr;
    if (file->Open(unc.c_str(), mode, ovix::kFileSeekable) != 0) {
        if (why != nullptr) *why = file->Failure();
        return nullptr;
    }
    return file.detach();
}

uint32_t ListDirectory(oxa::fs::dir_list& out, const std::string& unc, uint32_t exclude,
                       uint32_t include) {
    out.clear();
    if (Smb1First(unc)) {
        bool handled = false;
        const bool ok =
            WithSmb1<bool>(unc, handled, [&](CNatLayerSMB& layer, const std::string& path) {
                return layer.ListDirectory(path, out, exclude, include);
            });
        if (handled) {
            if (!ok) out.clear();
            return ok ? static_cast<uint32_t>(out.size()) : 0;
        }
    }
    return WithLayer(unc, [&](SLayer& layer, const std::string& url) -> uint32_t {
        SMBCCTX* ctx = layer.ctx;
        SMBCFILE* dir = smbc_getFunctionOpendir(ctx)(ctx, url.c_str());
        if (dir == nullptr) return 0;
        uint32_t seen = 0;
        while (seen < kMaxEntries) {
            const smbc_dirent* entry = smbc_getFunctionReaddir(ctx)(ctx, dir);
            if (entry == nullptr) break;
            ++seen;
            uint32_t kind = 0;
            if (entry->smbc_type == SMBC_DIR || entry->smbc_type == SMBC_FILE_SHARE) {
                kind = oxa::fs::kind_directory;
            } else if (entry->smbc_type == SMBC_FILE) {
                kind = oxa::fs::kind_file;
            } else {
                continue;
            }
            if (exclude != 0 && (kind & exclude) != 0) continue;
            if (include != 0 && (kind & include) == 0) continue;
            // A name holding a separator or NUL is not one entry of this
            // folder.
            const std::string_view name(entry->name, ::strnlen(entry->name, entry->namelen + 1));
            if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) continue;
            if (uint32_t* bits = out.add(name)) *bits = kind;
        }
        smbc_getFunctionClosedir(ctx)(ctx, dir);
        return static_cast<uint32_t>(out.size());
    });
}

bool DeleteFile(const std::string& unc) {
    return ChangeEntry(unc, &CNatLayerSMB::DeleteFile, [](SMBCCTX* ctx, const char* url) {
        return smbc_getFunctionUnlink(ctx)(ctx, url) == 0;
    });
}

bool CreateDirectory(const std::string& unc) {
    return ChangeEntry(unc, &CNatLayerSMB::CreateDirectory, [](SMBCCTX* ctx, const char* url) {
        return smbc_getFunctionMkdir(ctx)(ctx, url, 0755) == 0;
    });
}

bool RemoveDirectory(const std::string& unc) {
    return ChangeEntry(unc, &CNatLayerSMB::DeleteDirectory, [](SMBCCTX* ctx, const char* url) {
        return smbc_getFunctionRmdir(ctx)(ctx, url) == 0;
    });
}

bool Rename(const std::string& from, const std::string& to) {
    std::string from_root;
    std::string to_root;
    std::string to_path;
    if (!SplitSharePath(from, &from_root, nullptr) || !SplitSharePath(to, &to_root, &to_path)) {
        return false;
    }
    if (from_root != to_root) return false;
    if (Smb1First(from)) {
        bool handled = false;
        const bool ok =
            WithSmb1<bool>(from, handled, [&](CNatLayerSMB& layer, const std::string& path) {
                return !path.empty() && !to_path.empty() && layer.Rename(path, to_path, true);
            });
        if (handled) return ok;
    }
    std::string server;
    std::string share;
    std::string ignored;
    if (!SplitUnc(to, server, share, ignored)) return false;
    const std::string to_url = LibraryUrl(server, share, to_path);
    return WithLayer(from, [&](SLayer& layer, const std::string& url) {
        return smbc_getFunctionRename(layer.ctx)(layer.ctx, url.c_str(), layer.ctx,
                                                 to_url.c_str()) == 0;
    });
}

bool DeleteTree(const std::string& unc, bool remove_top) {
    oxa::fs::dir_list list;
    if (ListDirectory(list, unc, 0, 0xFFFFFFFFu) == 0) return false;
    bool ok = true;
    std::string base = unc;
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    for (const auto& entry : list) {
        if (entry.name == "." || entry.name == "..") continue;
        const std::string child = base + entry.name;
        const bool done = (entry.attributes & oxa::fs::kind_directory) != 0
                              ? DeleteTree(child, true)
                              : DeleteFile(child);
        ok = ok && done;
    }
    if (remove_top) ok = RemoveDirectory(unc) && ok;
    return ok;
}

bool ListShares(const std::string& server, std::vector<std::string>& out, bool anonymous) {
    out.clear();
    if (server.empty() || server.find_first_of("/\\") != std::string::npos) return false;
    if (UsesSmb1(server)) {
        bool fallback = false;
        std::shared_ptr<SSmb1Layer> pipe =
            TakeSmb1Layer(server, "IPC$", anonymous, fallback, nullptr, true);
        if (pipe != nullptr) {
            bool ok = false;
            {
                std::unique_lock<std::shared_mutex> lock(pipe->mutex);
                ok = pipe->layer.EnumSharesRpc(out);
                // A server without the server-service pipe may still
                // answer the older share enumeration.
                if (!ok && pipe->EnsureLocked()) ok = pipe->layer.EnumSharesRap(out);
                pipe->layer.Disconnect();
            }
            // A listing connection does not stay.
            DropSmb1Layer(pipe);
            if (!ok) out.clear();
            return ok;
        }
        if (!fallback) return false;
    }
    std::shared_ptr<SLayer> layer = TakeLayer(server, std::string(), anonymous);
    if (layer == nullptr) return false;
    oxa::fs::dir_list names;
    bool ok = false;
    {
        SContextUse use(*layer);
        SMBCCTX* ctx = layer->ctx;
        const std::string url = LibraryUrl(server, std::string(), std::string());
        if (SMBCFILE* dir = smbc_getFunctionOpendir(ctx)(ctx, url.c_str())) {
            ok = true;
            uint32_t seen = 0;
            while (seen++ < kMaxEntries) {
                const smbc_dirent* entry = smbc_getFunctionReaddir(ctx)(ctx, dir);
                if (entry == nullptr) break;
                if (entry->smbc_type != SMBC_FILE_SHARE) continue;
                names.add(
                    std::string_view(entry->name, ::strnlen(entry->name, entry->namelen + 1)));
            }
            smbc_getFunctionClosedir(ctx)(ctx, dir);
        }
    }
    // A listing connection does not stay.
    DropLayer(layer);
    names.sort();
    for (const auto& entry : names) out.push_back(entry.name);
    return ok;
}

bool ScanSubnet(const std::string& subnet, std::vector<SScannedServer>& out, uint32_t limit,
                bool list_shares) {
    out.clear();
    const size_t slash = subnet.find('/');
    if (slash == std::string::npos) return false;
    in_addr base{};
    if (::inet_pton(AF_INET, subnet.substr(0, slash).c_str(), &base) != 1) return false;
    const std::string bits_text = subnet.substr(slash + 1);
    if (bits_text.empty() || bits_text.size() > 2 ||
        bits_text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int bits = std::atoi(bits_text.c_str());
    if (bits < 1 || bits > 32) return false;
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    const uint32_t network = ntohl(base.s_addr) & mask;
    const uint32_t last = network | ~mask;
    std::vector<uint32_t> hosts;
    for (uint64_t a = bits >= 31 ? network : network + 1u; a <= (bits >= 31 ? last : last - 1u);
         ++a) {
        if (hosts.size() >= limit) break;
        hosts.push_back(static_cast<uint32_t>(a));
    }
    std::vector<uint8_t> open(hosts.size(), 0);
    std::atomic<size_t> next{0};
    const size_t workers = hosts.size() < 32 ? hosts.size() : 32;
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (size_t i = next.fetch_add(1); i < hosts.size(); i = next.fetch_add(1)) {
                open[i] = ProbePort445(hosts[i]) ? 1 : 0;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (open[i] == 0) continue;
        in_addr a{};
        a.s_addr = htonl(hosts[i]);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a, text, sizeof text);
        SScannedServer server;
        server.address = text;
        SNetInfo probe;
        util::SetNetEntryAddress(probe, server.address);
        sockaddr_storage peer{};
        reinterpret_cast<sockaddr_in&>(peer).sin_family = AF_INET;
        reinterpret_cast<sockaddr_in&>(peer).sin_addr = a;
        ResolveServerName(probe, &peer);
        server.serverText = probe.serverText;
        server.name = probe.serverName;
        if (list_shares) ListShares(server.address, server.shares, true);
        out.push_back(std::move(server));
    }
    return true;
}

uint32_t SweepIdleLayers(int64_t idle_ms) {
    const int64_t now = util::SteadyMs();
    std::vector<std::shared_ptr<SLayer>> closing;
    std::vector<std::shared_ptr<SSmb1Layer>> closing1;
    {
        std::lock_guard<std::mutex> lock(g_layersMutex);
        TakeIdleLocked(g_layers, closing, now, idle_ms);
        TakeIdleLocked(g_smb1Layers, closing1, now, idle_ms);
    }
    return static_cast<uint32_t>(closing.size() + closing1.size());
}

void SetLayerMadeHook(void (*hook)()) { g_layerMadeHook.store(hook); }

void CloseAllLayers() {
    Closer().Finish();
    std::map<std::string, std::shared_ptr<SLayer>> closing;
    std::map<std::string, std::shared_ptr<SSmb1Layer>> closing1;
    {
        std::lock_guard<std::mutex> lock(g_layersMutex);
        closing.swap(g_layers);
        closing1.swap(g_smb1Layers);
        g_smb2Only.clear();
    }
}

uint32_t LayerCount() {
    std::lock_guard<std::mutex> lock(g_layersMutex);
    return static_cast<uint32_t>(g_layers.size() + g_smb1Layers.size());
}

int CutAllConnections() {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    if (g_keptCallInLibrary) return 0;
    return util::ShutDownOwnSockets(
        // The own SMB1 layer's sockets are listed: a kept one is spared too.
        [](int socket) {
            return IsSmbPeer(socket) && g_keptSockets.count(InodeOf(socket)) == 0 &&
                   !util::NetSocketKept(socket);
        });
}

}  // namespace ovix::mp::smb
