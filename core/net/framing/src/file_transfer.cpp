// File transfer.

#include "ovixnet/file_transfer.h"

#include <limits.h>
#include <oxalib/fs.h>
#include <oxalib/module.h>
#include <oxalib/oxacrypt/crc.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "ovixnet/compress.h"
#include "ovixnet/framing_creators.h"
#include "ovixnet/module_services.h"
#include "ovixnet/result.h"

namespace ovix::net::proc {

namespace {

void CopyCut(char (&out)[256], const char* text) {
    const size_t n = std::min<size_t>(std::strlen(text), 255);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Whether any component of text, split at '/' and '\', is "..".
bool HasParentComponent(const char* text) {
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
            if (*p == 0) return false;
            start = p + 1;
        }
    }
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) return {};
    return buf;
}

const SIdRecord* CoderFor(uint32_t flags, SIdRecord* id) {
    id->version = 1;
    id->module_id = ovix::net::kModuleId;
    id->class_id = (flags & 1) != 0 ? kClassCompressZlib : kClassCompressHuffVit;
    return id;
}

}  // namespace

uint32_t CFileTransfer::Id(const char* directory, const char* name) {
    oxacrypt::CRC32 crc(0xFFFFFFFFu);
    crc.update(directory, static_cast<uint32_t>(std::strlen(directory)));
    crc.update(name, static_cast<uint32_t>(std::strlen(name)));
    uint8_t out[4];
    crc.finalize(out);
    return uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16 |
           uint32_t{out[3]} << 24;
}

CFileTransfer::~CFileTransfer() {
    StopTimers();
    Reset();
}

uint32_t CFileTransfer::Init(IDevice* device, IWritable* writer, uint16_t opcode,
                             ProcessorCallback callback, void* user, const void* settings) {
    {
        oxa::threads::unique_lock g(mutex_);
        if (uint32_t r = Bind(device, writer, opcode, callback, user, true); r != 0) return r;
        SFileTransferSettings s;
        if (settings != nullptr) s = *static_cast<const SFileTransferSettings*>(settings);
        folder_ = RealPath(s.folder != nullptr ? s.folder : oxa::fs::current_dir());
        max_size_ = s.max_size;
    }
    return StartTimer(2, OnTimer, "CFileTransfer_Timer");
}

bool CFileTransfer::OnTimer(IDevice*, int32_t elapsed, const char*, void* user) {
    static_cast<CFileTransfer*>(static_cast<CProcessorBase*>(user))->Tick(elapsed);
    return true;
}

size_t CFileTransfer::outgoing() {
    oxa::threads::unique_lock g(mutex_);
    return out_.size();
}

size_t CFileTransfer::incoming() {
    oxa::threads::unique_lock g(mutex_);
    return in_.size();
}

void CFileTransfer::Report(const Packet* packet, const SFileTransfer* t, uint8_t failed) {
    if (callback_ == nullptr) return;
    SFileTransferInfo info{t->file, t->size, t->done, t->compressed, failed};
    callback_(packet, &info, user_);
}

void CFileTransfer::Answer(uint32_t id, uint8_t code) {
    try {
        Packet p(6, kProcessorPacking);
        p.opcode = opcode_;
        p << uint8_t{1} << id << code;
        writer_->Write(p);
    } catch (const std::exception&) {
    }
}

void CFileTransfer::Remove(List& list, uint32_t id) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->first != id) continue;
        if (it->second->file != nullptr) it->second->file->Release();
        delete it->second;
        list.erase(it);
        return;
    }
}

void CFileTransfer::Reset() {
    oxa::threads::unique_lock g(mutex_);
    for (List* l : {&out_, &in_}) {
        for (auto& [id, t] : *l) {
            if (t->file != nullptr) t->file->Release();
            delete t;
        }
        l->clear();
    }
}

int CFileTransfer::SendFile(IFile* file, const char* directory, const char* name,
                            uint32_t chunk_size, uint32_t flags) {
    if (file == nullptr) return result::bad_argument;
    if (name == nullptr) {
        const char* own = file->GetName();
        if (own == nullptr) return result::incomplete;
        const char* cut = own;
        for (const char* p = own; *p != 0; ++p)
            if ((*p == '/' || *p == '\\') && p[1] != 0) cut = p + 1;
        name = cut;
    }
    std::string here;
    if (directory == nullptr) {
        here = oxa::fs::current_dir();
        directory = here.c_str();
    }
    auto* t = new (std::nothrow) SFileTransfer;
    if (t == nullptr) return result::out_of_memory;
    const int64_t size = file->GetSize();
    t->size = size > 0 ? static_cast<uint64_t>(size) : 0;
    t->chunk_size = chunk_size != 0 ? chunk_size : 896;
    t->flags = flags;
    CopyCut(t->directory, directory);
    CopyCut(t->name, name);
    t->id = Id(t->directory, t->name);

    oxa::threads::unique_lock g(mutex_);
    for (auto& [id, other] : out_) {
        if (id == t->id) {
            delete t;
            file->Release();
            return result::already_attached;
        }
    }
    try {
        Packet p(600, kProcessorPacking);
        p.opcode = opcode_;
        p << uint8_t{0} << t->id << uint8_t{1};
        uint8_t rec[524] = {};
        std::memcpy(rec, t->directory, 256);
        std::memcpy(rec + 256, t->name, 256);
        const int32_t f = static_cast<int32_t>(flags);
        const uint64_t s = t->size;
        std::memcpy(rec + 512, &f, 4);
        std::memcpy(rec + 516, &s, 8);
        if (p.pack(rec, sizeof rec, "[256c][256c]il") != 0 || writer_->Write(p) != 0) {
            delete t;
            return result::not_writable;
        }
    } catch (const std::exception&) {
        delete t;
        return result::not_writable;
    }
    t->file = file;
    out_.emplace_back(t->id, t);
    Report(nullptr, t, 0);
    return 0;
}

void CFileTransfer::Tick(int32_t elapsed_ms) {
    oxa::threads::unique_lock g(mutex_);
    const uint32_t elapsed = elapsed_ms > 0 ? static_cast<uint32_t>(elapsed_ms) : 0;
    std::vector<std::pair<uint32_t, uint8_t>> ended;  // id, failed
    for (auto& [id, t] : out_) {
        if (t->idle != 0) {
            t->idle += elapsed;
            if (t->idle >= kTimeoutMs) ended.emplace_back(id, t->done != t->size ? 1 : 0);
            continue;
        }
        const uint64_t left = t->size - t->done;
        if (t->chunk_size >= left) t->idle = 1;
        if (left == 0) continue;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(t->chunk_size, left));
        try {
            Packet p(n + 16, kProcessorPacking);
            p.opcode = opcode_;
            p << uint8_t{0} << id << uint8_t{2} << n;
            const uint32_t at = p.wpos();
            if (!t->file->Seek(static_cast<int64_t>(t->done), 0)) {
                t->idle = 0;
                continue;
            }
            p.resize(at + n);
            p.set_wpos(at + n);
            p.set_rpos(0);
            if (t->file->Read(p.data() + at, n) != n) {
                t->idle = 0;  // tried again next tick
                continue;
            }
            uint32_t wire = n;
            if ((t->flags & 3) != 0) {
                SIdRecord cid;
                const uint32_t c = p.deflate(nullptr, at, n, CoderFor(t->flags, &cid));
                if (c != 0) wire = c + 4;
            }
            t->compressed += wire;
            t->done += n;
            if (writer_->Write(p) != 0) {
                // A lost chunk can never be made good: the transfer has failed.
                ended.emplace_back(id, 1);
                continue;
            }
            if (t->done != t->size) Report(nullptr, t, 0);
        } catch (const std::exception&) {
            t->idle = 0;
        }
    }
    for (auto& [id, failed] : ended) {
        for (auto& [oid, t] : out_)
            if (oid == id) Report(nullptr, t, failed);
        Remove(out_, id);
    }
    std::vector<uint32_t> timed_out;
    for (auto& [id, t] : in_) {
        t->idle += elapsed;
        if (t->idle >= kTimeoutMs) timed_out.push_back(id);
    }
    for (uint32_t id : timed_out) {
        for (auto& [iid, t] : in_)
            if (iid == id) Report(nullptr, t, 1);
        Answer(id, 2);
        Remove(in_, id);
    }
}

std::string CFileTransfer::TargetPath(const char* directory, const char* name) {
    if (folder_.empty() || name[0] == 0 || std::strchr(name, '/') != nullptr ||
        std::strchr(name, '\\') != nullptr || std::strcmp(name, ".") == 0 ||
        HasParentComponent(name) || HasParentComponent(directory))
        return {};
    while (*directory == '/' || *directory == '\\') ++directory;
    const std::string dir = *directory != 0 ? folder_ + "/" + directory : folder_;
    // The folder must exist already, and after links are followed still lie inside ours.
    const std::string real = RealPath(dir);
    if (real.empty() ||
        (real != folder_ && real.compare(0, folder_.size() + 1, folder_ + "/") != 0))
        return {};
    struct stat st;
    if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    const std::string path = real + "/" + name;
    // Never write through a link planted at the file's own name.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return {};
    return path;
}

int CFileTransfer::Announced(Packet& p, uint32_t id) {
    uint8_t rec[524] = {};
    if (p.unpack(rec, sizeof rec, "[256c][256c]il") != 0) return result::out_of_memory;
    char directory[256], name[256];
    std::memcpy(directory, rec, 256);
    std::memcpy(name, rec + 256, 256);
    directory[255] = name[255] = 0;
    int32_t flags;
    uint64_t size;
    std::memcpy(&flags, rec + 512, 4);
    std::memcpy(&size, rec + 516, 8);
    if (size > max_size_) return result::failed;
    const std::string path = TargetPath(directory, name);
    if (path.empty()) return result::failed;
    SIdRecord fid{ovix::ovixcore::kClassFile, 1, ovix::ovixcore::kModuleId};
    void* out = nullptr;
    if (ovix::ovixcore::CreateInstance(&fid, &out) != 0) return result::out_of_memory;
    auto* file = static_cast<IFile*>(out);
    if (file->Open(path.c_str(), "wb", 1) != 0) {
        file->Release();
        return result::out_of_memory;
    }
    auto* t = new (std::nothrow) SFileTransfer;
    if (t == nullptr) {
        file->Release();
        return result::out_of_memory;
    }
    t->id = id;
    t->file = file;
    t->size = size;
    t->flags = static_cast<uint32_t>(flags);
    CopyCut(t->directory, directory);
    CopyCut(t->name, name);
    Remove(in_, id);  // a new announcement of the same file starts it again
    in_.emplace_back(id, t);
    Report(nullptr, t, 0);
    if (size == 0) {
        // Nothing will follow: the empty file is complete now.
        Answer(id, 0);
        Remove(in_, id);
    }
    return 0;
}

int CFileTransfer::Chunk(Packet& p, uint32_t id) {
    SFileTransfer* t = nullptr;
    for (auto& [iid, x] : in_)
        if (iid == id) t = x;
    uint32_t n = 0;
    p >> n;
    if (t == nullptr) return result::out_of_memory;
    int code = 0;
    try {
        if ((t->flags & 3) != 0) {
            const uint32_t before = p.remaining();
            SIdRecord cid;
            const uint32_t expanded = p.inflate(nullptr, p.rpos(), CoderFor(t->flags, &cid));
            t->compressed += expanded != 0 ? before : n;
            if (expanded != 0) n = expanded;
        } else {
            t->compressed += n;
        }
        if (n > p.remaining() || n > t->size - t->done) {
            code = 1;
        } else if (n != 0 && t->file->Write(p.data() + p.rpos(), n) != n) {
            code = 1;
        }
    } catch (const std::exception&) {
        code = 2;
    }
    if (code != 0) {
        Report(&p, t, 1);
        Remove(in_, id);
        return code;
    }
    t->done += n;
    t->idle = 0;
    Report(&p, t, 0);
    if (t->done == t->size) {
        Answer(id, 0);
        Remove(in_, id);
    }
    return 0;
}

int CFileTransfer::OnPacket(const Packet& packet) {
    if (packet.opcode != opcode_) return kProcessorNotMine;
    oxa::threads::unique_lock g(mutex_);
    Packet p(packet);
    uint32_t id = 0;
    uint8_t kind = 0;
    bool have_id = false;
    try {
        p.set_flags(kProcessorPacking);
        p >> kind;
        if (kind == 1) {
            uint8_t code = 0;
            p >> id >> code;
            SFileTransfer* t = nullptr;
            for (auto& [oid, x] : out_)
                if (oid == id) t = x;
            if (t == nullptr) return kProcessorRefused;
            Report(nullptr, t, code != 0 ? 1 : 0);
            Remove(out_, id);
            return kProcessorHandled;
        }
        if (kind != 0) return kProcessorNotMine;
        uint8_t what = 0;
        p >> id >> what;
        have_id = true;
        int r = 0;
        if ((what & 1) != 0) r = Announced(p, id);
        if (r == 0 && (what & 2) != 0) r = Chunk(p, id);
        if (r != 0) Answer(id, 1);
        return r == 0 ? kProcessorHandled : kProcessorRefused;
    } catch (const std::exception&) {
        if (have_id) Answer(id, 1);
        return kProcessorRefused;
    }
}

}  // namespace ovix::net::proc

namespace ovix::net::detail {
uint32_t CreateFileTransfer(void** out) {
    return CreateAs<proc::IFileTransfer, proc::CFileTransfer>(out);
}
}  // namespace ovix::net::detail
