#pragma once
// File transfer: the sender announces a file by directory and name and streams it in chunks
// (optionally compressed); the receiver writes it inside its own folder and answers with
// 0 complete, 1 failed or refused, 2 timed out. Several transfers run at once, each known by
// the CRC-32 of its directory and name.
//
// The receiver never leaves its folder: the announced directory is a sub-path of it that
// must already exist, names are single path components, and ".." is refused anywhere.
//
// One mutex serialises SendFile, OnPacket, Reset and the tick; the callback runs with it
// held and must not call back into the processor.

#include <oxalib/file.h>
#include <oxalib/mutex.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ovixnet/processors.h"

namespace ovix::net::proc {

// Optional settings of Init.
struct SFileTransferSettings {
    const char* folder = nullptr;           // where received files go; null: the current folder
    uint64_t max_size = uint64_t{1} << 40;  // larger announcements are refused
};

struct SFileTransfer {
    uint32_t id = 0;
    IFile* file = nullptr;
    uint64_t size = 0;
    uint64_t done = 0;
    uint64_t compressed = 0;
    uint32_t idle = 0;
    uint32_t chunk_size = 896;
    uint32_t flags = 0;  // bit 0 zlib chunks, bit 1 Huffman chunks
    char directory[256] = {};
    char name[256] = {};
};

struct SFileTransferInfo {
    IFile* file = nullptr;
    uint64_t size = 0;
    uint64_t done = 0;
    uint64_t compressed = 0;
    uint8_t failed = 0;
};

class IFileTransfer : public IProcessor {
public:
    // 0; 3 no file; 12 no name; 10 already running; 27 the announcement was not written.
    virtual int SendFile(IFile* file, const char* directory, const char* name, uint32_t chunk_size,
                         uint32_t flags) = 0;
};

class CFileTransfer : public IFileTransfer, public CProcessorBase {
public:
    static constexpr uint32_t kTimeoutMs = 60000;

    ~CFileTransfer() override;
    void Destroy() override { delete this; }
    uint32_t Init(IDevice* device, IWritable* writer, uint16_t opcode, ProcessorCallback callback,
                  void* user, const void* settings) override;
    int Send(const void*, uint32_t) override { return 7; }
    int OnPacket(const Packet& packet) override;
    void Reset() override;
    int SendFile(IFile* file, const char* directory, const char* name, uint32_t chunk_size,
                 uint32_t flags) override;

    void Tick(int32_t elapsed_ms);
    size_t outgoing();
    size_t incoming();
    // The transfer id of a directory and name.
    static uint32_t Id(const char* directory, const char* name);

private:
    using List = std::vector<std::pair<uint32_t, SFileTransfer*>>;
    static bool OnTimer(IDevice*, int32_t elapsed, const char*, void* user);
    void Report(const Packet* packet, const SFileTransfer* t, uint8_t failed);
    void Answer(uint32_t id, uint8_t code);
    void Remove(List& list, uint32_t id);
    int Announced(Packet& p, uint32_t id);
    int Chunk(Packet& p, uint32_t id);
    // The path to create for an announced directory and name, or empty when refused.
    std::string TargetPath(const char* directory, const char* name);

    oxa::threads::mutex mutex_;  // guards both lists
    List out_;
    List in_;
    std::string folder_;
    uint64_t max_size_ = uint64_t{1} << 40;
};

}  // namespace ovix::net::proc
