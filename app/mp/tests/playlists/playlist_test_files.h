// What the playlist-reader tests share: files and streams for a reader, the
// hand-written golden lists with their encodings and line ends, and a
// reference reader in Python that reads each format by its public
// description (xml.etree for the XML formats).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kinds/file_kinds.h"
#include "oxalib/file.h"
#include "oxalib/memory_file.h"
#include "playlists/playlist_reader.h"
#include "test_shell.h"

namespace ovix::mp::testing {

using util::testing::MakeTempFolder;
using util::testing::Shell;

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stream over a copy of `bytes`, one reference for the caller.
inline ovix::IFile* MemoryFile(const std::string& bytes) {
    return ovix::OpenMemoryFile(bytes.data(), bytes.size(), "rb", true);
}

// Reads `bytes` as if they were the file at `path` (which is not touched).
inline bool ReadAs(CPlaylistFile& list, const std::string& path, const std::string& bytes) {
    ovix::IFile* file = MemoryFile(bytes);
    if (file == nullptr) return false;
    list.folder = FolderOfPath(path);
    const bool ok = list.Open(path, FileNameOfPath(path), file);
    file->Release();
    return ok;
}

// The fields both readers give for an entry.
struct SRefEntry {
    std::string path, title, artist;
    int64_t duration = 0;
};

// The reference reader. "variants ORIGINAL OUTDIR" writes the original in
// UTF-8, UTF-16LE and UTF-16BE (each with its mark) and, when it can be
// written so, Windows-1252, each with CRLF, LF and CR ends, and prints the
// file names; "<format> FILE" prints the list's title and then one entry a
// line, fields split by US (0x1F).
inline constexpr const char* kReferenceReader = R"PY(
import os, re, sys, xml.etree.ElementTree as ET

def decode_lines(data):
    if data[:2] == b'\xff\xfe':
        lines = re.split(r'\r\n|\r|\n', data[2:].decode('utf-16-le'))
    elif data[:2] == b'\xfe\xff':
        lines = re.split(r'\r\n|\r|\n', data[2:].decode('utf-16-be'))
    else:
        if data[:3] == b'\xef\xbb\xbf':
            data = data[3:]
        lines = []
        for raw in re.split(rb'\r\n|\r|\n', data):
            try:
                lines.append(raw.decode('utf-8'))
            except UnicodeDecodeError:
                lines.append(raw.decode('cp1252'))
    return [l.strip() for l in lines]

def entry(path='', title='', artist='', duration=0):
    return dict(path=path, title=title, artist=artist, duration=duration)

def m3u(data):
    out, pending = [], {}
    for line in decode_lines(data):
        if not line:
            continue
        if line.upper().startswith('#EXTINF:'):
            seconds, _, title = line[8:].partition(',')
            seconds = int(seconds.strip() or 0)
            artist = ''
            if ' - ' in title:
                artist, title = title.split(' - ', 1)
            pending = dict(title=title.strip(), artist=artist.strip(),
                           duration=seconds * 1000 if seconds > 0 else seconds)
        elif line.startswith('#'):
            continue
        else:
            out.append(entry(path=line, **pending))
            pending = {}
    return '', out

def pls(data):
    slots, in_section = {}, False
    for line in decode_lines(data):
        if line.lower().startswith('[playlist]'):
            in_section = True
            continue
        if not in_section or '=' not in line:
            continue
        key, value = line.split('=', 1)
        m = re.match(r'(?i)(file|title|length)(\d+)$', key.strip())
        if not m:
            continue
        e = slots.setdefault(int(m.group(2)), entry())
        value = value.strip()
        name = m.group(1).lower()
        if name == 'file':
            e['path'] = value
        elif name == 'title':
            e['title'] = value
        else:
            e['duration'] = int(value) * 1000
    return '', [slots[n] for n in sorted(slots)]

def local(tag):
    return tag.rsplit('}', 1)[-1].lower()

def child(node, name):
    for c in node:
        if local(c.tag) == name:
            return c
    return None

def text(node, name):
    c = child(node, name)
    return (c.text or '') if c is not None else ''

def attr(node, name):
    for k, v in node.attrib.items():
        if k.lower() == name:
            return v
    return None

def clock(value):
    parts = (value or '').split(':')
    if len(parts) != 3:
        return 0
    seconds, _, fraction = parts[2].partition('.')
    ms = int(fraction or 0) * {1: 100, 2: 10}.get(len(fraction), 1)
    return int(parts[0]) * 3600000 + int(parts[1]) * 60000 + int(seconds) * 1000 + ms

def xspf(data):
    root = ET.fromstring(data)
    out = []
    for t in child(root, 'tracklist'):
        if local(t.tag) == 'track':
            out.append(entry(path=text(t, 'location'), title=text(t, 'title'),
                             duration=int(text(t, 'duration') or 0)))
    return text(root, 'title'), out

def asx(data):
    root = ET.fromstring(data)
    out = []
    for e in root:
        if local(e.tag) != 'entry':
            continue
        ref, length = child(e, 'ref'), child(e, 'duration')
        out.append(entry(path=attr(ref, 'href') if ref is not None else '',
                         title=text(e, 'title'), artist=text(e, 'author'),
                         duration=clock(attr(length, 'value')) if length is not None else 0))
    return text(root, 'title'), out

def wpl(data):
    root = ET.fromstring(data)
    out = [entry(path=attr(m, 'src')) for m in child(child(root, 'body'), 'seq')
           if local(m.tag) == 'media' and attr(m, 'src') is not None]
    return text(child(root, 'head'), 'title'), out

def variants(original, outdir):
    text_ = open(original, encoding='utf-8').read()
    base = os.path.basename(original)
    for end_name, end in (('crlf', '\r\n'), ('lf', '\n'), ('cr', '\r')):
        body = text_.replace('\n', end)
        for enc_name, mark, codec in (('utf8', b'', 'utf-8'), ('utf16le', b'\xff\xfe', 'utf-16-le'),
                                      ('utf16be', b'\xfe\xff', 'utf-16-be'), ('cp1252', b'', 'cp1252')):
            declared = body.replace('encoding="UTF-8"', 'encoding="UTF-16"') if mark else body
            if codec == 'cp1252':
                if declared.lstrip().startswith('<'):
                    continue  # XML names no such encoding without a declaration
                try:
                    data = declared.encode('cp1252')
                except UnicodeEncodeError:
                    continue
            else:
                data = mark + declared.encode(codec)
            name = os.path.join(outdir, '%s.%s.%s' % (base, enc_name, end_name))
            open(name, 'wb').write(data)
            print(name)

if sys.argv[1] == 'variants':
    variants(sys.argv[2], sys.argv[3])
else:
    title, entries = globals()[sys.argv[1]](open(sys.argv[2], 'rb').read())
    sys.stdout.write(title + '\n')
    for e in entries:
        sys.stdout.write('\x1f'.join([e['path'], e['title'], e['artist'], str(e['duration'])]) + '\n')
)PY";

// The system's Python, whose standard library is the reference.
inline constexpr const char* kPython = "/usr/bin/python3";

inline std::string ReferenceScript(const std::string& folder) {
    const std::string path = folder + "/reference_reader.py";
    WriteFile(path, kReferenceReader);
    return path;
}

// The list title and the entries the reference reader gives for a file.
inline std::vector<SRefEntry> ReferenceEntries(const std::string& script, const std::string& format,
                                               const std::string& file, std::string& title) {
    std::istringstream lines(
        Shell(std::string(kPython) + " " + script + " " + format + " '" + file + "'"));
    std::vector<SRefEntry> out;
    std::string line;
    std::getline(lines, title);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t at = 0;
        for (;;) {
            const std::size_t end = line.find('\x1f', at);
            fields.push_back(line.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (fields.size() != 4) {
            ADD_FAILURE() << "reference line: " << line;
            continue;
        }
        out.push_back({fields[0], fields[1], fields[2], std::stoll(fields[3])});
    }
    return out;
}

// The golden list's variants (encodings and line ends), written into `folder`.
inline std::vector<std::string> GoldenVariants(const std::string& script, const std::string& name,
                                               const std::string& folder) {
    const std::string original = std::string(KESTROV_PLAYLIST_GOLDEN) + "/" + name;
    std::istringstream lines(
        Shell(std::string(kPython) + " " + script + " variants '" + original + "' " + folder));
    std::vector<std::string> files;
    std::string line;
    while (std::getline(lines, line)) files.push_back(line);
    return files;
}

// Compares what our reader read from a golden variant with the reference;
// lengths compare as "none" when either side gives none or an endless stream.
inline void ExpectSameEntries(const CPlaylistFile& list, const std::vector<SRefEntry>& reference,
                              const std::string& what) {
    ASSERT_EQ(list.entries.size(), reference.size()) << what;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const auto& ours = *list.entries[i];
        const auto& theirs = reference[i];
        EXPECT_EQ(ours.path, theirs.path) << what << " #" << i;
        EXPECT_EQ(ours.title, theirs.title) << what << " #" << i;
        EXPECT_EQ(ours.artist, theirs.artist) << what << " #" << i;
        EXPECT_EQ(ours.duration > 0 ? ours.duration : 0, theirs.duration > 0 ? theirs.duration : 0)
            << what << " #" << i;
    }
}

// The file-kind tables, as the player's start makes them.
class PlaylistFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitFileKindTables(); }
    void SetUp() override { folder_ = MakeTempFolder(); }
    void TearDown() override { Shell("rm -rf '" + folder_ + "'"); }
    std::string folder_;
};

}  // namespace ovix::mp::testing
