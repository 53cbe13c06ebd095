// File transfer between two processors over a wire made here: files of 0 bytes, one chunk
// and many chunks, plain and compressed; the receiver's folder confinement and limits; and
// damaged announcements and chunks.

#include "ovixnet/file_transfer.h"

#include <gtest/gtest.h>
#include <oxalib/module.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "net_testing.h"
#include "processor_testing.h"

using namespace ovix::net;
using namespace ovix::net::proc;
using namespace proctest;
using ovix::IFile;

namespace {

struct TempDir {
    std::string path;
    // Throws (failing the test) when the folder cannot be made.
    TempDir() : path(kestrov::testing::MakeScratchFolder("/tmp/ovixnet-ft-XXXXXX")) {}
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

IFile* OpenRead(const std::string& path) {
    ovix::SIdRecord id{ovix::ovixcore::kClassFile, 1, ovix::ovixcore::kModuleId};
    void* out = nullptr;
    EXPECT_EQ(ovix::ovixcore::CreateInstance(&id, &out), 0u);
    auto* f = static_cast<IFile*>(out);
    EXPECT_EQ(f->Open(path.c_str(), "rb", 1), 0u);
    return f;
}

struct Reports {
    std::vector<SFileTransferInfo> infos;
    static void Callback(const Packet*, const void* info, void* user) {
        static_cast<Reports*>(user)->infos.push_back(*static_cast<const SFileTransferInfo*>(info));
    }
    bool failed() const { return !infos.empty() && infos.back().failed != 0; }
};

struct Transfer {
    nettest::DeviceHolder holder;
    TempDir src, dst;
    Wire ab, ba;
    CFileTransfer a, b;
    Reports at_a, at_b;
    explicit Transfer(uint64_t max_size = uint64_t{1} << 40) {
        EXPECT_EQ(holder.Start("select"), 0u);
        ::mkdir((dst.path + "/sub").c_str(), 0700);
        SFileTransferSettings s{dst.path.c_str(), max_size};
        EXPECT_EQ(a.Init(holder.device, &ab, 0x40, Reports::Callback, &at_a, &s), 0u);
        EXPECT_EQ(b.Init(holder.device, &ba, 0x40, Reports::Callback, &at_b, &s), 0u);
    }
    // Ticks both sides and moves packets until the sender is done; the ticks that carried
    // chunk packets are counted.
    int Run(int max_ticks = 10000) {
        int ticks = 0;
        for (int i = 0; i < max_ticks && a.outgoing() != 0; ++i) {
            a.Tick(2);
            if (ab.FlushTo(&b) != 0) ++ticks;
            b.Tick(2);
            ba.FlushTo(&a);
        }
        return ticks;
    }
    // The code of the last answer b queued for a (-1 when none).
    int LastAnswer() {
        if (ba.queue.empty()) return -1;
        Packet p = ba.queue.back();
        p.set_flags(kProcessorPacking);
        uint8_t kind, code;
        uint32_t id;
        p >> kind >> id >> code;
        return kind == 1 ? code : -1;
    }
};

Packet Announce(const std::string& dir, const std::string& name, uint64_t size, int32_t flags = 0) {
    Packet p(600, kProcessorPacking);
    p.opcode = 0x40;
    p << uint8_t{0} << CFileTransfer::Id(dir.c_str(), name.c_str()) << uint8_t{1};
    uint8_t rec[524] = {};
    memcpy(rec, dir.data(), std::min<size_t>(dir.size(), 255));
    memcpy(rec + 256, name.data(), std::min<size_t>(name.size(), 255));
    memcpy(rec + 512, &flags, 4);
    memcpy(rec + 516, &size, 8);
    EXPECT_EQ(p.pack(rec, sizeof rec, "[256c][256c]il"), 0u);
    return p;
}

Packet ChunkPacket(uint32_t id, const std::string& bytes) {
    Packet p(64, kProcessorPacking);
    p.opcode = 0x40;
    p << uint8_t{0} << id << uint8_t{2} << static_cast<uint32_t>(bytes.size());
    if (!bytes.empty()) p.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return p;
}

std::string TransferBytes(size_t n, unsigned seed, bool compressible) {
    std::mt19937 r(seed);
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = compressible ? static_cast<char>('a' + (i / 7) % 5) : static_cast<char>(r());
    return s;
}

TEST(NetFileTransfer, MovesFilesOfEverySize) {
    struct Case {
        size_t size;
        uint32_t flags;
        bool compressible;
    } cases[] = {{0, 0, false},      {1, 0, false},     {500, 0, false},   {2000, 0, false},
                 {100000, 0, false}, {100000, 1, true}, {100000, 2, true}, {5000, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.size) + " flags " + std::to_string(k.flags));
        Transfer t;
        const std::string data =
            TransferBytes(k.size, static_cast<unsigned>(k.size), k.compressible);
        Put(t.src.path + "/in.bin", data);
        ASSERT_EQ(t.a.SendFile(OpenRead(t.src.path + "/in.bin"), "sub", "out.bin", 0, k.flags), 0);
        const int chunk_ticks = t.Run();
        EXPECT_EQ(t.a.outgoing(), 0u);
        EXPECT_EQ(t.b.incoming(), 0u);
        EXPECT_FALSE(t.at_a.failed());
        EXPECT_FALSE(t.at_b.failed());
        EXPECT_EQ(Slurp(t.dst.path + "/sub/out.bin"), data);
        if (k.size == 2000) {
            EXPECT_EQ(chunk_ticks, 3);  // chunks of 896, 896 and 208
        }
        if (k.size == 0) {
            EXPECT_EQ(chunk_ticks, 1);  // the announcement only, on the first flush
        }
        if (k.compressible) {
            EXPECT_LT(t.at_a.infos.back().compressed, k.size / 2);
        }
    }
}

TEST(NetFileTransfer, SenderRules) {
    Transfer t;
    Put(t.src.path + "/b\\c.mp3", "xyz");
    EXPECT_EQ(t.a.SendFile(nullptr, "sub", "n", 0, 0), 3);
    // Without a name the file's own name is used, after its last separator.
    ASSERT_EQ(t.a.SendFile(OpenRead(t.src.path + "/b\\c.mp3"), "sub", nullptr, 0, 0), 0);
    EXPECT_EQ(t.a.SendFile(OpenRead(t.src.path + "/b\\c.mp3"), "sub", "c.mp3", 0, 0), 10);
    t.Run();
    EXPECT_EQ(Slurp(t.dst.path + "/sub/c.mp3"), "xyz");
    // Long directory and name texts are cut to 255 characters, and the id follows the cut.
    const std::string long_text(300, 'd');
    ASSERT_EQ(t.a.SendFile(OpenRead(t.src.path + "/b\\c.mp3"), long_text.c_str(), long_text.c_str(),
                           0, 0),
              0);
    Packet ann = t.ab.queue.back();
    ann.set_flags(kProcessorPacking);
    uint8_t kind, what;
    uint32_t id;
    ann >> kind >> id >> what;
    const std::string cut(255, 'd');
    EXPECT_EQ(id, CFileTransfer::Id(cut.c_str(), cut.c_str()));
}

TEST(NetFileTransfer, AFailedChunkWriteEndsTheTransfer) {
    Transfer t;
    Put(t.src.path + "/in.bin", TransferBytes(5000, 1, false));
    ASSERT_EQ(t.a.SendFile(OpenRead(t.src.path + "/in.bin"), "sub", "x", 0, 0), 0);
    t.ab.fail_writes = true;
    t.a.Tick(2);
    EXPECT_EQ(t.a.outgoing(), 0u);
    EXPECT_TRUE(t.at_a.failed());
}

TEST(NetFileTransfer, ReceiverStaysInsideItsFolder) {
    TempDir outside;
    struct Case {
        const char* dir;
        const char* name;
        bool accepted;
        const char* lands;  // relative to the receiver's folder
    } cases[] = {
        {"sub", "ok.bin", true, "sub/ok.bin"},
        {"/sub", "lead.bin", true, "sub/lead.bin"},
        {"//\\sub", "lead2.bin", true, "sub/lead2.bin"},
        {"", "top.bin", true, "top.bin"},
        {"../sub", "f", false, nullptr},
        {"sub/..", "f", false, nullptr},
        {"sub\\..", "f", false, nullptr},
        {"sub", "..", false, nullptr},
        {"sub", "a/b", false, nullptr},
        {"sub", "a\\b", false, nullptr},
        {"sub", "", false, nullptr},
        {"missing", "f", false, nullptr},
        {"link", "f", false, nullptr},
        {"sub", "planted", false, nullptr},
    };
    Transfer t;
    ASSERT_EQ(::symlink(outside.path.c_str(), (t.dst.path + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside.path + "/victim").c_str(), (t.dst.path + "/sub/planted").c_str()),
              0);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.dir) + " | " + k.name);
        t.ba.queue.clear();
        const int r = t.b.OnPacket(Announce(k.dir, k.name, 0));
        if (k.accepted) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(t.LastAnswer(), 0);  // an empty file is complete at once
            EXPECT_TRUE(Exists(t.dst.path + "/" + k.lands));
        } else {
            EXPECT_EQ(r, 2);
            EXPECT_EQ(t.LastAnswer(), 1);
        }
    }
    EXPECT_FALSE(Exists(t.dst.path + "/missing"));
    EXPECT_FALSE(Exists(outside.path + "/f"));
    EXPECT_FALSE(Exists(outside.path + "/victim"));
    EXPECT_EQ(t.b.incoming(), 0u);
}

TEST(NetFileTransfer, SizeCapAndChunksPastTheAnnouncedSize) {
    Transfer t(1000);
    EXPECT_EQ(t.b.OnPacket(Announce("sub", "big", 1001)), 2);
    EXPECT_EQ(t.LastAnswer(), 1);
    ASSERT_EQ(t.b.OnPacket(Announce("sub", "small", 10)), 0);
    EXPECT_EQ(t.b.incoming(), 1u);
    const uint32_t id = CFileTransfer::Id("sub", "small");
    ASSERT_EQ(t.b.OnPacket(ChunkPacket(id, "12345")), 0);
    EXPECT_EQ(t.b.OnPacket(ChunkPacket(id, "6789012345")), 2);
    EXPECT_EQ(t.LastAnswer(), 1);
    EXPECT_EQ(t.b.incoming(), 0u);
    EXPECT_TRUE(t.at_b.failed());
    // A chunk for an unknown transfer.
    t.ba.queue.clear();
    EXPECT_EQ(t.b.OnPacket(ChunkPacket(1234, "x")), 2);
    EXPECT_EQ(t.LastAnswer(), 1);
}

TEST(NetFileTransfer, IdleReceiverAnswersTimeOut) {
    Transfer t;
    ASSERT_EQ(t.b.OnPacket(Announce("sub", "slow", 10)), 0);
    t.b.Tick(59999);
    EXPECT_EQ(t.b.incoming(), 1u);
    t.b.Tick(1);
    EXPECT_EQ(t.b.incoming(), 0u);
    EXPECT_EQ(t.LastAnswer(), 2);
}

TEST(NetFileTransfer, DamagedPacketsAreRefusedCleanly) {
    Transfer t;
    std::vector<Packet> good = {Announce("sub", "fz", 100, 1), Announce("sub", "fz2", 50),
                                ChunkPacket(CFileTransfer::Id("sub", "fz2"), "hello")};
    std::mt19937 rng(21);
    for (int round = 0; round < 600; ++round) {
        const Packet& g = good[rng() % good.size()];
        std::string bytes(reinterpret_cast<const char*>(g.data()), g.size());
        if (round % 2) {
            bytes.resize(rng() % bytes.size());
        } else {
            for (int k = 0; k < 3; ++k)
                bytes[rng() % bytes.size()] ^= static_cast<char>(1u << (rng() % 8));
        }
        Packet d;
        d.opcode = 0x40;
        if (!bytes.empty()) d.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        const int r = t.b.OnPacket(d);
        EXPECT_TRUE(r == 0 || r == 1 || r == 2);
        t.a.OnPacket(d);
    }
}

}  // namespace
