/*
 * Answers four lookups between file extensions, MIME types and file kinds from hash tables held in
 * file-level pointers. InitFileKindTables fills them from literal rows and FreeFileKindTables
 * drops them; a lookup outside that span gives the same miss value as an unknown key. Extensions
 * are keyed by their packed bytes and MIME types by a 32-bit hash, so filling and looking up must
 * build keys through the same functions. The tables have no lock of their own.
 */
#include "kinds/file_kinds.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "oxalib/hash.h"

namespace ovix::mp {

namespace {

// An extension's key: its first 8 bytes as a little-endian integer, padded
// with zeros. No allocation, and the empty extension is the key 0, which no
// row has.
uint64_t ExtensionKey(const char* extension, uint32_t length) {
    uint64_t key = 0;
    if (extension == nullptr) return key;
    // Bytes past the eighth are ignored. No extension in the rows below is longer than four
    // characters, so the cut merges none of them.
    const uint32_t n = length < 8 ? length : 8;
    // "mp3" (6D 70 33) packs to 0x33706D. The cast to unsigned char keeps a byte from 0x80 up from
    // sign-extending over the higher bytes. Case is not folded, so "MP3" gives another key.
    for (uint32_t i = 0; i < n; ++i)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(extension[i])) << (8 * i);
    return key;
}

// The tables hold this hash in place of the MIME text, which is neither stored nor compared.
uint32_t MimeKey(const char* mime, uint32_t length) { return oxa::hash::hash_bytes(mime, length); }

uint64_t KeyOf(std::string_view extension) {
    return ExtensionKey(extension.data(), static_cast<uint32_t>(extension.size()));
}
uint32_t MimeKeyOf(std::string_view mime) {
    return MimeKey(mime.data(), static_cast<uint32_t>(mime.size()));
}

template <class Key, class Value>
using Table = std::unordered_map<Key, Value>;

// Written only by Init and Free on the main thread while nobody looks up.
std::unique_ptr<Table<uint64_t, int32_t>> g_kindByExtension;
std::unique_ptr<Table<uint32_t, int32_t>> g_kindByMime;
// The values point to string literals, so a pointer handed out by a lookup stays valid even after
// the table is freed.
std::unique_ptr<Table<uint64_t, const char*>> g_mimeByExtension;
std::unique_ptr<Table<uint32_t, const char*>> g_extensionByMime;

// Creates the table on first use and otherwise returns the existing one, so a second
// InitFileKindTables writes the same entries again without a Free in between.
template <class Key, class Value>
Table<Key, Value>& Made(std::unique_ptr<Table<Key, Value>>& table) {
    if (!table) {
        table = std::make_unique<Table<Key, Value>>();
        table->max_load_factor(1.0f);
    }
    return *table;
}

// The initializer_list only refers to its elements, so a row must not outlive the array it is
// initialised in.
struct SKindRow {
    int32_t kind;
    std::initializer_list<std::string_view> extensions;
};

void FillKindByExtension(Table<uint64_t, int32_t>& table) {
    // Later rows win where keys meet; the order is the table's own.
    const SKindRow rows[] = {
        {kFileKindIgnore,
         {"ncd", "dat", "nrg", "nfo", "log", "nre", "sfv", "url", "db", "ini", "lnk", "inf", "pamp",
          "wvc", "pdf", "tif", "tiff"}},
        {kFileKindAudio,
         {"mp2", "mpa",  "m2a",  "mp3", "mpeg", "mpg", "mpga", "oga", "ogg",  "spx", "flac", "opus",
          "mp4", "m4a",  "m4b",  "3gp", "awb",  "wav", "wave", "mpc", "mpc8", "wv",  "au",   "snd",
          "aif", "aifc", "aiff", "ra",  "ape",  "aac", "dsf",  "dff", "iso",  "mod", "mdz",  "stk",
          "m15", "fst",  "oct",  "s3m", "s3z",  "stm", "stz",  "it",  "itz",  "xm",  "xmz",  "ptm",
          "ptz", "mtm",  "mtz",  "669", "psm",  "am",  "j2b",  "dsm", "amf",  "okt", "okta"}},
        {kFileKindCueSheet, {"cue"}},
        {kFileKindPls, {"pls"}},
        {kFileKindM3u, {"m3u", "m3u8"}},
        {kFileKindAsx, {"asx"}},
        {kFileKindWebUrlList, {"aspx"}},
        {kFileKindWmx, {"wmx"}},
        {kFileKindUrlList, {"ram"}},
        {kFileKindXspf, {"xspf"}},
        {kFileKindWpl, {"wpl"}},
        {kFileKindDeviceList, {"ipls"}},
        {kFileKindUpnpList, {"upls"}},
        {kFileKindLyrics, {"lrc", "txt"}},
        {kFileKindPicture, {"png", "jpg", "jpeg", "bmp"}},
    };
    for (const SKindRow& row : rows) {
        // Assignment through the index operator is what lets a later row replace an earlier one;
        // emplace would keep the first.
        for (std::string_view extension : row.extensions) table[KeyOf(extension)] = row.kind;
    }
}

// Covers list formats and web pages, so a plain audio type such as "audio/mpeg" has no row.
// "audio/x-pn-realaudio" is a URL list here, while the extension "ra" counts as audio in the table
// above.
void FillKindByMime(Table<uint32_t, int32_t>& table) {
    const struct {
        std::string_view mime;
        int32_t kind;
    } rows[] = {
        {"audio/x-scpls", kFileKindPls},         {"audio/x-mpegurl", kFileKindM3u},
        {"audio/mpegurl", kFileKindM3u},         {"application/x-mpegurl", kFileKindM3u},
        {"application/mpegurl", kFileKindM3u},   {"audio/x-pn-realaudio", kFileKindUrlList},
        {"application/xspf+xml", kFileKindXspf}, {"video/x-ms-asf", kFileKindAsx},
        {"video/x-ms-wmx", kFileKindWmx},        {"text/html", kFileKindWebPage},
    };
    for (const auto& row : rows) table[MimeKeyOf(row.mime)] = row.kind;
}

// Rows of one text shared by several keys.
struct STextRow {
    const char* text;
    std::initializer_list<std::string_view> keys;
};

// Narrower than the audio row of the kind table: "mod" or "iso" is audio there but has no MIME
// type here.
void FillMimeByExtension(Table<uint64_t, const char*>& table) {
    const STextRow rows[] = {
        {"audio/mpeg", {"mp2", "mpa", "m2a", "mp3", "mpeg", "mpg", "mpga"}},
        {"audio/ogg", {"oga", "ogg"}},
        {"audio/speex", {"spx"}},
        {"audio/flac", {"flac"}},
        {"audio/opus", {"opus"}},
        {"audio/mp4", {"mp4"}},
        {"audio/mp4a-latm", {"m4a", "m4b"}},
        {"audio/3gpp", {"3gp"}},
        {"audio/amr-wb", {"awb"}},
        {"audio/wav", {"wav", "wave"}},
        {"audio/x-musepack", {"mpc", "mpc8"}},
        {"audio/x-wavpack", {"wv"}},
        {"audio/basic", {"au", "snd"}},
        {"audio/x-aiff", {"aif", "aifc", "aiff"}},
        {"audio/x-pn-realaudio", {"ra"}},
        {"audio/x-ape", {"ape"}},
        {"audio/aac", {"aac"}},
        {"audio/x-dff", {"dff"}},
        {"audio/x-dsf", {"dsf"}},
    };
    for (const STextRow& row : rows) {
        for (std::string_view extension : row.keys) table[KeyOf(extension)] = row.text;
    }
}

// Not the exact inverse of the table above. Several types share one extension, so "mp2" goes to
// "audio/mpeg" and comes back as "mp3", while "audio/speex" has no row. It also has types the
// other lacks, such as the pictures.
void FillExtensionByMime(Table<uint32_t, const char*>& table) {
    const STextRow rows[] = {
        {"mp3", {"audio/mpeg", "audio/mpeg3", "audio/mp3", "audio/x-mp3"}},
        {"ogg", {"audio/ogg", "application/ogg", "audio/x-ogg"}},
        {"flac", {"audio/flac", "audio/x-flac"}},
        {"opus", {"audio/opus"}},
        {"mp4", {"audio/mp4", "audio/mpeg4-generic"}},
        {"m4a", {"audio/mp4a", "audio/x-mp4a", "audio/mp4a-latm"}},
        {"3gp", {"audio/3gpp", "audio/3gpp2"}},
        {"awb", {"audio/amr-wb"}},
        {"wav", {"audio/wav", "audio/wave", "audio/vnd.wave", "audio/x-wav"}},
        {"mpc", {"audio/x-musepack"}},
        {"wv", {"audio/x-wavpack"}},
        {"l16", {"audio/l16"}},
        {"l24", {"audio/l24"}},
        {"aif", {"audio/aiff", "audio/x-aiff"}},
        {"ra", {"audio/x-pn-realaudio"}},
        {"ape", {"audio/ape", "audio/x-ape"}},
        {"wma", {"audio/x-ms-wma"}},
        {"aac", {"audio/aac", "audio/aacp", "audio/x-aac", "audio/x-aacp"}},
        {"jpg", {"image/jpeg", "image/jpg", "image/pjpeg"}},
        {"png", {"image/png", "image/x-png"}},
        {"bmp", {"image/bmp", "image/x-bmp", "image/x-windows-bmp", "image/x-ms-bmp"}},
    };
    for (const STextRow& row : rows) {
        for (std::string_view mime : row.keys) table[MimeKeyOf(mime)] = row.text;
    }
}

// Value is deduced from both the table and `miss`, so the two must have exactly the same type;
// hence the casts in the callers.
template <class Key, class Value>
Value Find(const std::unique_ptr<Table<Key, Value>>& table, Key key, Value miss) {
    // Reached before Init and after Free.
    if (!table) return miss;
    const auto it = table->find(key);
    return it != table->end() ? it->second : miss;
}

}  // namespace

// The four tables do not depend on each other, so the order of the calls does not matter.
void InitFileKindTables() {
    FillKindByExtension(Made(g_kindByExtension));
    FillKindByMime(Made(g_kindByMime));
    FillMimeByExtension(Made(g_mimeByExtension));
    FillExtensionByMime(Made(g_extensionByMime));
}

void FreeFileKindTables() {
    g_kindByExtension.reset();
    g_kindByMime.reset();
    g_mimeByExtension.reset();
    g_extensionByMime.reset();
}

// Gives whatever kind the table holds, audio, pictures and ignored files included, not just
// playlists. A null or empty extension becomes key 0 and misses.
int32_t PlaylistKindOfExtension(const char* extension, uint32_t length) {
    return Find(g_kindByExtension, ExtensionKey(extension, length),
                static_cast<int32_t>(kFileKindNone));
}

int32_t FileKindOfMimeType(const char* mime, uint32_t length) {
    // Checked here because MimeKey passes the pointer straight to the hash, whereas ExtensionKey
    // does its own null check.
    if (mime == nullptr) return kFileKindNone;
    return Find(g_kindByMime, MimeKey(mime, length), static_cast<int32_t>(kFileKindNone));
}

// Returns null for an extension without a row, so the result needs a check before it is used as
// text.
const char* MimeTypeOfExtension(const char* extension, uint32_t length) {
    return Find(g_mimeByExtension, ExtensionKey(extension, length),
                static_cast<const char*>(nullptr));
}

// The result has no leading dot: "audio/x-wav" gives "wav". Null means the type is unknown or was
// null itself.
const char* ExtensionOfMimeType(const char* mime, uint32_t length) {
    if (mime == nullptr) return nullptr;
    return Find(g_extensionByMime, MimeKey(mime, length), static_cast<const char*>(nullptr));
}

}  // namespace ovix::mp
