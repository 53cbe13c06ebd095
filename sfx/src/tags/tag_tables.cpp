// Constant tables of the tag readers: the ID3v1 genre names, the ID3v2 frames
// the readers decode, and the APEv2 keys they understand.

#include <cstring>

#include "sfx/tag_keys.h"
#include "tags/tag_helpers.h"

namespace ovix::sfx::tags {

// The published ID3v1 list with its extensions; where copies of the list
// differ, this one keeps the spellings players have long shown.
const char* const kID3v1Genres[kGenreCount] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta Rap",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast-Fusion",
    "Bebop",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "Acapella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Afro-Punk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary C",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "SynthPop",
    "None",
};

namespace {

// One row of a frame table: id is the packed frame name, has_encoding is what a lookup reports to
// its caller, and picture marks a row that no_pictures hides.
struct SWantedFrame {
    uint32_t id;
    bool has_encoding;
    bool picture;
};

// The four-letter frames. RVA2 and POPM are the two rows without a text encoding byte, and APIC is
// the one picture, so it alone drops out when pictures are unwanted.
constexpr SWantedFrame kFrames23[] = {
    {FrameId("TIT2"), true, false},  {FrameId("TPE1"), true, false},
    {FrameId("TPE2"), true, false},  {FrameId("TALB"), true, false},
    {FrameId("TCOM"), true, false},  {FrameId("TRCK"), true, false},
    {FrameId("TPOS"), true, false},  {FrameId("TCON"), true, false},
    {FrameId("TYER"), true, false},  {FrameId("TDRC"), true, false},
    {FrameId("TCMP"), true, false},  {FrameId("TLEN"), true, false},
    {FrameId("TXXX"), true, false},  {FrameId("COMM"), true, false},
    {FrameId("USLT"), true, false},  {FrameId("SYLT"), true, false},
    {FrameId("APIC"), true, true},   {FrameId("RVA2"), false, false},
    {FrameId("POPM"), false, false},
};

// The three-letter names of the frames above, in the same order; POPM has no counterpart here. A
// frame added to one table does not appear in the other by itself.
constexpr SWantedFrame kFrames22[] = {
    {FrameId("TT2"), true, false}, {FrameId("TP1"), true, false}, {FrameId("TP2"), true, false},
    {FrameId("TAL"), true, false}, {FrameId("TCM"), true, false}, {FrameId("TRK"), true, false},
    {FrameId("TPA"), true, false}, {FrameId("TCO"), true, false}, {FrameId("TYE"), true, false},
    {FrameId("TDR"), true, false}, {FrameId("TCP"), true, false}, {FrameId("TLE"), true, false},
    {FrameId("TXX"), true, false}, {FrameId("COM"), true, false}, {FrameId("ULT"), true, false},
    {FrameId("SLT"), true, false}, {FrameId("PIC"), true, true},  {FrameId("RVA"), false, false},
};

// Searches a table from the start for the id. N follows from the array passed in, so a new row
// needs no change here. has_encoding may be null, and it is written only when the result is true.
template <size_t N>
bool LookUpFrame(const SWantedFrame (&table)[N], uint32_t id, bool no_pictures,
                 bool* has_encoding) {
    for (const SWantedFrame& f : table) {
        if (f.id != id) continue;
        // A hidden picture frame gives the same answer as an unknown id, and *has_encoding keeps
        // its earlier value.
        if (f.picture && no_pictures) return false;
        if (has_encoding != nullptr) *has_encoding = f.has_encoding;
        return true;
    }
    return false;
}

// Maps one spelling of a key to its class. Several spellings may share a class, so the way back to
// a name goes through APEv2ItemName and not through this table.
struct SApeKey {
    const char* key;
    uint32_t key_class;
};

// Keys are compared whole, so Album cannot be taken for Album Artist and the order of the rows
// does not matter. Track gain has three spellings and album gain two.
constexpr SApeKey kApeKeys[] = {
    {"Title", kApeKeyTitle},
    {"Artist", kApeKeyArtist},
    {"Composer", kApeKeyComposer},
    {"Album Artist", kApeKeyAlbumArtist},
    {"Album", kApeKeyAlbum},
    {"Year", kApeKeyYear},
    {"Track", kApeKeyTrack},
    {"Genre", kApeKeyGenre},
    {"Discnumber", kApeKeyDiscnumber},
    {"Cuesheet", kApeKeyCuesheet},
    {"Compilation", kApeKeyCompilation},
    {"Comment", kApeKeyComment},
    {"Lyrics", kApeKeyLyrics},
    {"Replay Gain (radio)", kApeKeyTrackGain},
    {"Replay Gain (track)", kApeKeyTrackGain},
    {"REPLAYGAIN_TRACK_GAIN", kApeKeyTrackGain},
    {"Replay Gain (album)", kApeKeyAlbumGain},
    {"REPLAYGAIN_ALBUM_GAIN", kApeKeyAlbumGain},
};

// type uses the picture type numbers of the ID3v2 APIC frame, so covers from both kinds of tag can
// be described alike.
struct SApeCover {
    const char* key;
    int32_t type;
};

// The first 21 rows run through types 0 to 20 in order. The last two are further names for types
// already listed: disc gives 6 like media, and Artist Picture gives 8 like artist.
constexpr SApeCover kApeCovers[] = {
    {"Cover Art (other)", 0},
    {"Cover Art (icon)", 1},
    {"Cover Art (other icon)", 2},
    {"Cover Art (front)", 3},
    {"Cover Art (back)", 4},
    {"Cover Art (leaflet)", 5},
    {"Cover Art (media)", 6},
    {"Cover Art (lead)", 7},
    {"Cover Art (artist)", 8},
    {"Cover Art (conductor)", 9},
    {"Cover Art (band)", 10},
    {"Cover Art (composer)", 11},
    {"Cover Art (lyricist)", 12},
    {"Cover Art (studio)", 13},
    {"Cover Art (recording)", 14},
    {"Cover Art (performance)", 15},
    {"Cover Art (movie scene)", 16},
    {"Cover Art (colored fish)", 17},
    {"Cover Art (illustration)", 18},
    {"Cover Art (band logo)", 19},
    {"Cover Art (publisher logo)", 20},
    {"Cover Art (disc)", 6},
    {"Artist Picture", 8},
};

}  // namespace

// The id must be packed the way FrameId packs a four-letter name, since it is compared as a
// number.
bool IsWantedID3v2Frame(uint32_t id, bool no_pictures, bool* has_encoding) {
    return LookUpFrame(kFrames23, id, no_pictures, has_encoding);
}

// Uses the three-letter table, so the caller has to choose between the two functions by the
// version of the tag: TT2 has its row here, TIT2 in the other table.
bool IsWantedID3v22Frame(uint32_t id, bool no_pictures, bool* has_encoding) {
    return LookUpFrame(kFrames22, id, no_pictures, has_encoding);
}

// Finds the class of an item key without regard to case: replaygain_track_gain and Replay Gain
// (radio) both give kApeKeyTrackGain. Null and unknown keys give kApeKeyNone.
uint32_t ClassifyAPEv2Key(bool gains_only, const char* key) {
    if (key == nullptr) return kApeKeyNone;
    // Measured once, because EqualsNoCase needs the length for each row.
    const size_t n = std::strlen(key);
    for (const SApeKey& k : kApeKeys) {
        // In this mode the rows that are not gains are passed over, so Title gives kApeKeyNone
        // just as an unknown key does.
        if (gains_only && k.key_class != kApeKeyTrackGain && k.key_class != kApeKeyAlbumGain)
            continue;
        if (EqualsNoCase(key, n, k.key)) return k.key_class;
    }
    return kApeKeyNone;
}

// Translates a class into the name used in the tag collection, which can differ from the APE key:
// Album Artist becomes kPerformer and Comment becomes kDescription. A new class with a text item
// needs a case here as well as a row in kApeKeys.
const char* APEv2ItemName(uint32_t key_class) {
    switch (key_class) {
        case kApeKeyTitle:
            return tag_key::kTitle;
        case kApeKeyArtist:
            return tag_key::kArtist;
        case kApeKeyComposer:
            return tag_key::kComposer;
        case kApeKeyAlbumArtist:
            return tag_key::kPerformer;
        case kApeKeyAlbum:
            return tag_key::kAlbum;
        case kApeKeyYear:
            return tag_key::kDate;
        case kApeKeyTrack:
            return tag_key::kTrackNumber;
        case kApeKeyGenre:
            return tag_key::kGenre;
        case kApeKeyDiscnumber:
            return tag_key::kPartOfSet;
        case kApeKeyCuesheet:
            return tag_key::kCuesheet;
        case kApeKeyCompilation:
            return tag_key::kCompilation;
        case kApeKeyComment:
            return tag_key::kDescription;
        case kApeKeyLyrics:
            return tag_key::kLyrics;
        // Both gain classes and kApeKeyNone end here, so a caller must check for null before it
        // uses the result as an item name.
        default:
            return nullptr;
    }
}

// Also tells whether a key names a cover at all: Cover Art (front) gives 3, and a key without a
// row gives -1. Zero would not do for that, because it is the type of Cover Art (other).
int32_t APEv2CoverArtType(const char* key) {
    if (key == nullptr) return -1;
    const size_t n = std::strlen(key);
    for (const SApeCover& c : kApeCovers) {
        if (EqualsNoCase(key, n, c.key)) return c.type;
    }
    return -1;
}

}  // namespace ovix::sfx::tags
