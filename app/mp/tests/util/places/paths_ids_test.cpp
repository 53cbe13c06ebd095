// Paths, URL coding, Base64 and ids. Ids are checked against liblzma's and
// zlib's CRCs, Base64 and percent coding against Python's modules.
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "test_shell.h"
#include "util/ids.h"
#include "util/places/paths.h"
#include "util/places/url_coding.h"

namespace ovix::mp::util {
namespace {

std::string RandomBytes(std::mt19937& rng, size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// The inputs each reference comparison uses (fixed seeds).
std::string EncodeInput() {
    std::mt19937 rng(5);
    // quote() keeps "_.-~" always; the player also encodes "~", so inputs
    // without "~" are compared, and "~" by the player's own table.
    std::string input = RandomBytes(rng, 3000);  // beyond the stack buffer
    for (auto& c : input) {
        if (c == '~') c = 'x';
    }
    return input + " ,#%\xC3\xA9$&+/:;=?@!'()*-._";
}

std::vector<std::string> DecodeInputs() {
    std::vector<std::string> inputs;
    for (const char* text : {"%41%4", "%zz", "a+b", "%", "%4", "%e9%C3%a9x", "100%", "%%41"}) {
        inputs.emplace_back(text);
    }
    std::string long_input(2100, 'a');  // beyond the stack buffer
    long_input.append("%20");
    inputs.push_back(long_input);
    return inputs;
}

std::vector<std::string> Base64Inputs() {
    std::mt19937 rng(9);
    std::vector<std::string> inputs;
    for (size_t n : {0u, 1u, 2u, 3u, 4u, 57u, 1000u}) inputs.push_back(RandomBytes(rng, n));
    return inputs;
}

const char* const kQuote = "urllib.parse.quote(data, safe=\"$&+/:;=?@!'()*\").encode()";
const char* const kUnquote = "urllib.parse.unquote_to_bytes(data)";
const char* const kB64Encode = "base64.b64encode(data)";
const char* const kB64Decode = "base64.b64decode(data)";
const char* const kWrapped = "aGVs\r\nbG8=";

// Python's answers for every comparison of this file, from one interpreter
// run (starting Python is the slow part): expression -> input -> bytes.
const std::string& Python(const std::string& expression, const std::string& input) {
    static std::map<std::pair<std::string, std::string>, std::string> answers = [] {
        std::vector<std::pair<std::string, std::string>> requests;
        requests.emplace_back(kQuote, EncodeInput());
        for (const auto& in : DecodeInputs()) requests.emplace_back(kUnquote, in);
        for (const auto& in : Base64Inputs()) requests.emplace_back(kB64Encode, in);
        requests.emplace_back(kB64Decode, kWrapped);

        char path[] = "/tmp/mp_util_pyXXXXXX";
        const int fd = mkstemp(path);
        static const char kHex[] = "0123456789abcdef";
        std::string script = "import sys, base64, urllib.parse\nexprs = [";
        for (const auto& r : requests) script += "lambda data: " + r.first + ",\n";
        script +=
            "]\nfor i, line in enumerate(open(sys.argv[1])):\n"
            "    print(exprs[i](bytes.fromhex(line.strip())).hex())\n";
        {
            std::ofstream f(path, std::ios::binary);
            for (const auto& r : requests) {
                for (unsigned char c : r.second) f << kHex[c >> 4] << kHex[c & 15];
                f << "\n";
            }
        }
        close(fd);
        char script_path[] = "/tmp/mp_util_pyscriptXXXXXX";
        const int sfd = mkstemp(script_path);
        {
            std::ofstream f(script_path);
            f << script;
        }
        close(sfd);
        const std::string out =
            testing::Shell("/usr/bin/python3 " + std::string(script_path) + " " + path);
        unlink(path);
        unlink(script_path);
        std::map<std::pair<std::string, std::string>, std::string> result;
        size_t at = 0;
        for (const auto& r : requests) {
            const size_t eol = out.find('\n', at);
            const std::string hex = out.substr(at, eol - at);
            std::string bytes;
            for (size_t i = 0; i + 1 < hex.size(); i += 2) {
                bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
            result[r] = bytes;
            at = eol == std::string::npos ? out.size() : eol + 1;
        }
        return result;
    }();
    static const std::string kMissing = "<no reference>";
    const auto it = answers.find({expression, input});
    return it != answers.end() ? it->second : kMissing;
}

TEST(Ids, CrcAgainstLzmaAndZlib) {
    std::mt19937 rng(3);
    const std::string names[] = {"", "Artist", "/music/Album/01 - Song.flac", "Ünïcödé",
                                 RandomBytes(rng, 5000)};
    for (const auto& a : names) {
        for (const auto& b : names) {
            const std::string both = a + b;
            const auto* p = reinterpret_cast<const uint8_t*>(both.data());
            EXPECT_EQ(Crc64Hash(a.data(), a.size(), b.data(), b.size()),
                      lzma_crc64(p, both.size(), 0));
            EXPECT_EQ(Crc32Hash(a.data(), a.size(), b.data(), b.size()),
                      crc32(0, p, static_cast<uInt>(both.size())));
        }
    }
    const std::string four = "ab" + std::string("cd") + "ef" + "gh";
    EXPECT_EQ(Crc64Hash4("ab", 2, "cd", 2, "ef", 2, "gh", 2),
              lzma_crc64(reinterpret_cast<const uint8_t*>(four.data()), 8, 0));
    EXPECT_EQ(Crc64Hash4("ab", 2, "cd", 2, nullptr, 0, nullptr, 0), Crc64Hash("abcd", 4));
}

TEST(Ids, CueTrackIdIsTheCrcOfTheTextsUnitsAndTheNumber) {
    const unsigned short performer[] = {'P', 0x00DC, 0xD83D, 0xDE00};  // "PÜ😀"
    const unsigned short album[] = {'A'};
    const unsigned short title[] = {'T', 't'};
    // The same bytes written out: UTF-16LE units, then 0x01020304 little-endian.
    const uint8_t bytes[] = {'P', 0,   0xDC, 0,   0x3D, 0xD8, 0x00, 0xDE, 'A',
                             0,   'T', 0,    't', 0,    0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(CueTrackId(performer, 4, album, 1, title, 2, 0x01020304),
              lzma_crc64(bytes, sizeof bytes, 0));
    const uint8_t none[] = {7, 0, 0, 0};
    EXPECT_EQ(CueTrackId(nullptr, 0, nullptr, 0, nullptr, 0, 7), lzma_crc64(none, 4, 0));
}

TEST(Ids, HashName) {
    EXPECT_EQ(HashName(nullptr, 5), 0u);
    EXPECT_EQ(HashName("USB DAC", 0), Crc64Hash("USB DAC", 7));
    const uint8_t salted[] = {'U', 'S', 'B', 0x02, 0x01, 0x00, 0x00};
    EXPECT_EQ(HashName("USB", 0x102), lzma_crc64(salted, sizeof salted, 0));
}

TEST(Paths, JoinPath) {
    struct Case {
        std::string out, base, tail, expected;
        char sep;
    };
    const Case cases[] = {
        {"", "a/", "/b", "a/b", 0},
        {"", "a", "b", "a/b", 0},
        {"", "smb://h/s", "x", "smb://h/s\\x", 0},
        {"", "a", "", "a", 0},
        {"", "", "b", "b", 0},
        {"keep", "", "", "keep", 0},
        {"", "a/", "//", "a/", 0},
        {"", "a\\", "\\b", "a\\\\b", '\\'},
        {"", "a", "/b", "a//b", 0},
        {"", "dir", "x", "dir|x", '|'},
    };
    for (const auto& c : cases) {
        std::string out = c.out;
        JoinPath(out, c.base, c.tail, c.sep);
        EXPECT_EQ(out, c.expected) << c.base << " + " << c.tail;
    }
}

TEST(Paths, StripDirectory) {
    struct Case {
        const char* in;
        const char* out;
        bool changed;
    };
    const Case cases[] = {
        {"/music/a.flac", "a.flac", true},   {"C:\\dir\\b.mp3", "b.mp3", true},
        {"/music/", "/music/", false},       {"plain", "plain", false},
        {"smb://h/s\\f.wav", "f.wav", true}, {"", "", false},
    };
    for (const auto& c : cases) {
        WString w = WideFromUtf8(c.in);
        EXPECT_EQ(StripDirectory(w), c.changed) << c.in;
        EXPECT_EQ(ToUtf8(w), c.out);
    }
}

// A folder holds a path only up to a separator: a longer folder name that
// merely starts with the folder's text is another folder.
TEST(Paths, IsPathUnderStopsAtComponentBoundaries) {
    struct Case {
        const char* path;
        const char* folder;
        const char* separators;
        EPathCase compare;
        bool under;
    };
    const EPathCase exact = EPathCase::kExact;
    const EPathCase fold = EPathCase::kFoldLatin1;
    const Case cases[] = {
        {"/mnt/card/s/a", "/mnt/card", "/", exact, true},
        {"/mnt/card", "/mnt/card", "/", exact, true},
        {"/mnt/cards/a", "/mnt/card", "/", exact, false},
        {"/mnt/card\\a", "/mnt/card", "/", exact, false},
        {"/mnt/card\\a", "/mnt/card", "/\\", exact, true},
        {"/mnt/card/", "/mnt/card/", "/", exact, true},
        {"/mnt/card/x", "/mnt/card/", "/", exact, true},
        {"/mnt/cardx", "/mnt/card/", "/", exact, false},
        {"/mnt/car", "/mnt/card", "/", exact, false},
        {"C:\\Music\\a", "C:\\Music\\", "/\\", exact, true},
        {"/MNT/Card/a", "/mnt/card", "/", exact, false},
        {"/MNT/Card/a", "/mnt/card", "/", fold, true},
        {"/Musik\xc4/a", "/musik\xe4", "/", fold, true},
        {"/MusicVideos", "/music", "/\\", fold, false},
        {"/a", "", "/", exact, false},
        {"", "", "/", exact, false},
        {"", "/a", "/", exact, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPathUnder(c.path, c.folder, c.separators, c.compare), c.under)
            << c.path << " in " << c.folder;
    }
}

// The parts of a path that could lead out of a folder it is joined to.
TEST(Paths, DriveLettersAndParentComponents) {
    const struct {
        const char* path;
        bool drive;
        bool dot_dot;
    } cases[] = {
        {"C:x", true, false},      {"c:/x", true, false},      {"C:", true, false},
        {"1:x", false, false},     {"ab:c", false, false},     {"C", false, false},
        {"", false, false},        {"..", false, true},        {"../x", false, true},
        {"a/..", false, true},     {"a/../../x", false, true}, {"a\\..\\x", false, true},
        {"a/..\\b", false, true},  {"a..b", false, false},     {"...", false, false},
        {"a/.../b", false, false}, {"d/..e", false, false},    {"./x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartsWithDriveLetter(c.path), c.drive) << c.path;
        EXPECT_EQ(HasDotDotComponent(c.path), c.dot_dot) << c.path;
    }
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_FALSE(IsPathSeparator(':'));
}

TEST(UrlCoding, EncodeAgreesWithUrllibWhereTheRulesAgree) {
    const std::string input = EncodeInput();
    const std::string& expected = Python(kQuote, input);
    std::string out = "old";
    UrlEncode(out, input.data(), input.size(), false);
    EXPECT_EQ(out, expected);
    out = ">";
    UrlEncode(out, "a b~", 4, true);
    EXPECT_EQ(out, ">a%20b%7E");
    UrlEncode(out, "\xC3\xA9", 2, false);
    EXPECT_EQ(out, "%C3%A9");
}

TEST(UrlCoding, DecodeAgreesWithUrllib) {
    for (const std::string& in : DecodeInputs()) {
        const std::string& expected = Python(kUnquote, in);
        std::string out;
        UrlDecode(out, in.data(), in.size(), false);
        EXPECT_EQ(out, expected) << in;
    }
    std::string out = "x";
    UrlDecode(out, "%41", 3, true);
    EXPECT_EQ(out, "xA");
    WString wide;
    const std::u16string w = u"%C3%A9%4";
    UrlDecodeWide(wide, reinterpret_cast<const unsigned short*>(w.data()), w.size(), false);
    EXPECT_EQ(std::u16string(wide.data, wide.data + wide.length()), u"\u00C3\u00A9%4");
}

TEST(Base64, AgreesWithPython) {
    for (const std::string& bytes : Base64Inputs()) {
        SByteBlock block;
        ASSERT_TRUE(Base64EncodeAppend(bytes.data(), bytes.size(), block));
        const std::string text(reinterpret_cast<const char*>(block.data), block.length);
        EXPECT_EQ(text, Python(kB64Encode, bytes));
        SByteBlock decoded;
        ASSERT_TRUE(Base64DecodeAppend(text.data(), text.size(), decoded));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.data), decoded.length), bytes);
    }
    SByteBlock one;
    const uint8_t zero = 0;
    ASSERT_TRUE(Base64EncodeAppend(&zero, 1, one));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(one.data), one.length), "AA==");
}

TEST(Base64, DecoderSkipsLineBreaksAndRefusesOtherCharacters) {
    const std::string wrapped = kWrapped;
    const std::string& expected = Python(kB64Decode, wrapped);  // Python skips them too
    SByteBlock block;
    ASSERT_TRUE(Base64DecodeAppend(wrapped.data(), wrapped.size(), block));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data), block.length), expected);
    SByteBlock bad;
    EXPECT_FALSE(Base64DecodeAppend("aGV*bG8=", 8, bad));
    EXPECT_FALSE(Base64DecodeAppend("aG===", 5, bad));
}

}  // namespace
}  // namespace ovix::mp::util
