// The GUI's font provider and its script fallbacks. The size table and the
// candidate lists are the shipped fonts' and the phone systems' file names;
// the chains are picked from what the image folder really holds, so a missing
// file only shortens a chain.
#include "player/host/gui_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ovixgfx/base.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/font.h"
#include "ovixgfx/gui.h"
#include "oxalib/fs.h"
#include "oxalib/fstring.h"
#include "oxalib/text.h"
#include "player/host/player_object.h"
#include "uikit/theme_store.h"

namespace ovix::mp::util {

namespace {

// Gives unique_ptr a way to close a C file. The pointer never calls it on null, so a failed fopen
// does not reach fclose.
struct SFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Goes by the extension alone, in any letter case. A file with another extension is never opened
// by the search: its existence is enough and its family is not compared.
bool IsCollectionName(const char* file) { return oxa::strings::ends_with_nocase(file, ".ttc"); }

// A collection names its faces; true when one ends with `family`. A file
// that is no collection, or that FreeType cannot read, has none.
bool CollectionHasFamily(const std::string& path, const char* family) {
    char tag[4] = {};
    {
        // The inner scope closes the file before its path goes to EnumFontFaces. A file shorter
        // than four bytes counts as no collection.
        std::unique_ptr<std::FILE, SFileCloser> f(std::fopen(path.c_str(), "rb"));
        if (!f || std::fread(tag, 1, sizeof tag, f.get()) != sizeof tag) return false;
    }
    if (std::memcmp(tag, "ttc", 3) != 0) return false;
    // With no family asked for, any file that starts like a collection will do, and its faces are
    // not listed.
    if (family == nullptr) return true;
    std::vector<oxa::strings::fstring<char>> names;
    if (ovix::gfx::EnumFontFaces(path.c_str(), &names) != 0) return false;
    // The family is compared as a suffix, so "TC" accepts both "Noto Sans CJK TC" and "Noto Sans
    // Mono CJK TC", while the full name accepts only the first. The candidate lists use this: the
    // full name comes first, the looser suffix after it.
    for (const auto& name : names)
        if (oxa::strings::ends_with_nocase_latin1(name.c_str(), family)) return true;
    return false;
}

}  // namespace

// Fills one face of the slot with the first candidate that exists in the folder, in list order,
// and returns whether one was found. A position past the slot's faces changes nothing; every other
// failure leaves that face empty.
bool PickFontCandidate(const std::string& folder, SFontSlot& slot, std::size_t position,
                       const SFontCandidate* list, std::size_t count) {
    if (position >= slot.faces.size()) return false;
    SFontFace& face = slot.faces[position];
    // Cleared before the search, so that a failed pick does not leave the face of an earlier one.
    // GiveChain tells a missing face by its being empty.
    face = {};
    // Without an image folder nothing is looked for (not in the root).
    if (list == nullptr || folder.empty()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const SFontCandidate& c = list[i];
        if (c.file == nullptr) continue;
        // Leading separators are dropped so that the join below makes one clean path: "/img" and
        // "/FreeSans.ttf" give "/img/FreeSans.ttf". A name made only of separators is skipped, as
        // it would leave just the folder.
        const char* file = c.file;
        while (*file == '/' || *file == '\\') ++file;
        if (*file == '\0') continue;
        std::string path = folder;
        if (path.back() != '/') path += '/';
        path += file;
        if (!oxa::fs::file_exists(path.c_str())) continue;
        // A collection without the wanted family does not end the search: a later entry may ask
        // the same file for another name.
        if (IsCollectionName(file) && !CollectionHasFamily(path, c.family)) continue;
        face.path = std::move(path);
        // Keeps the text the list asked for, not the full name of the face that matched; for a
        // suffix entry this is just "TC" or "JP". Empty means that no face was asked for by name.
        face.family = c.family != nullptr ? c.family : "";
        face.index = 0;
        return true;
    }
    return false;
}

}  // namespace ovix::mp::util

namespace ovix::mp::ui {

namespace {

using util::SFontCandidate;

// The collection most systems ship their CJK faces in.
constexpr const char* kCjkCollection = "NotoSansCJK-Regular.ttc";

constexpr SFontCandidate kTraditionalChinese[] = {
    {kCjkCollection, "Noto Sans CJK TC"},   {kCjkCollection, "TC"},
    {"NotoSansTC-Regular.otf", nullptr},    {"NotoSansHant-Regular.otf", nullptr},
    {"NotoSansCJKtc-Regular.otf", nullptr}, {kCjkCollection, "Noto Sans CJK TC"},
};
constexpr SFontCandidate kJapaneseLocale[] = {
    {kCjkCollection, "Noto Sans CJK JP"}, {kCjkCollection, "JP"},
    {"NotoSansJP-Regular.otf", nullptr},  {"MTLmr3m.ttf", nullptr},
    {"DroidSansJapanese.ttf", nullptr},   {kCjkCollection, "Noto Sans CJK JP"},
};
constexpr SFontCandidate kSimplifiedChinese[] = {
    {kCjkCollection, "Noto Sans CJK SC"},   {kCjkCollection, "SC"},
    {"NotoSansSC-Regular.otf", nullptr},    {"NotoSansHans-Regular.otf", nullptr},
    {"NotoSansCJKsc-Regular.otf", nullptr}, {"UDGothic-Regular.ttf", nullptr},
    {"DroidSansFallbackFull.ttf", nullptr}, {kCjkCollection, "Noto Sans CJK SC"},
    {"DroidSansFallback.ttf", nullptr},
};
constexpr SFontCandidate kJapanese[] = {
    {kCjkCollection, "Noto Sans CJK JP"},
    {kCjkCollection, "JP"},
    {"MTLmr3m.ttf", nullptr},
    {"NotoSansCJKjp-Regular.otf", nullptr},
    {"DroidSansJapanese.ttf", nullptr},
    {"DroidSansFallback_JPN.ttf", nullptr},
    {kCjkCollection, "Noto Sans CJK JP"},
    {"DroidSansJapanese.ttf", nullptr},
    // The Droid fallback draws the kana too, and it is the CJK face the
    // player ships: without it a title in kana would lose those characters.
    {"DroidSansFallbackFull.ttf", nullptr},
    {"DroidSansFallback.ttf", nullptr},
};
constexpr SFontCandidate kKorean[] = {
    {"SamsungKorean-Regular.ttf", nullptr}, {"SamsungKorean.ttf", nullptr},
    {kCjkCollection, "Noto Sans CJK KR"},   {kCjkCollection, "KR"},
    {"NotoSansKR-Regular.otf", nullptr},    {"NanumGothic.ttf", nullptr},
    {"DroidSansFallbackFull.ttf", nullptr}, {kCjkCollection, "Noto Sans CJK KR"},
    {"DroidSansFallback.ttf", nullptr},
};
// Only the first entry is a bold file. The rest repeats the regular list in its order, so without
// that file bold Korean text is drawn with a regular face instead of losing its characters.
constexpr SFontCandidate kKoreanBold[] = {
    {"SamsungKorean-Bold.ttf", nullptr},
    {"SamsungKorean-Regular.ttf", nullptr},
    {"SamsungKorean.ttf", nullptr},
    {kCjkCollection, "Noto Sans CJK KR"},
    {kCjkCollection, "KR"},
    {"NotoSansKR-Regular.otf", nullptr},
    {"NanumGothic.ttf", nullptr},
    {"DroidSansFallbackFull.ttf", nullptr},
    {kCjkCollection, "Noto Sans CJK KR"},
    {"DroidSansFallback.ttf", nullptr},
};
constexpr SFontCandidate kThai[] = {{"NotoSansThai-Regular.ttf", nullptr}, {"Loma.ttf", nullptr}};
// Unlike the Korean list, this one names no regular file: when both bold files are missing, the
// bold chain serves no Thai at all.
constexpr SFontCandidate kThaiBold[] = {{"NotoSansThai-Bold.ttf", nullptr},
                                        {"Loma-Bold.ttf", nullptr}};
constexpr SFontCandidate kIndic[] = {{"FreeSans.ttf", nullptr}};
constexpr SFontCandidate kArabic[] = {{"DejaVuSansMono.ttf", nullptr}};
constexpr SFontCandidate kArabicBold[] = {{"DejaVuSansMono-Bold.ttf", nullptr}};
constexpr SFontCandidate kMyanmar[] = {{"NotoSansMyanmar-Regular.ttf", nullptr}};
constexpr SFontCandidate kMyanmarBold[] = {{"NotoSansMyanmar-Bold.ttf", nullptr}};
constexpr SFontCandidate kSinhala[] = {{"NotoSansSinhala-Regular.ttf", nullptr},
                                       {"SamsungSinhala.ttf", nullptr}};
constexpr SFontCandidate kSinhalaBold[] = {{"NotoSansSinhala-Bold.ttf", nullptr},
                                           {"SamsungSinhala.ttf", nullptr}};
constexpr SFontCandidate kJapaneseSecond[] = {{"DroidSansFallback.ttf", nullptr}};
constexpr const char* kJapaneseWithSecond = "DroidSansJapanese.ttf";

// The characters each slot serves, (first, last) pairs ended by a zero pair.
constexpr uint32_t kCjkRanges[] = {0x2600, 0x26FF, 0x2700, 0x27BF, 0x3000, 0x3040, 0x3400,
                                   0x4DB5, 0x4E00, 0x9FC3, 0xE000, 0xF8FF, 0xF900, 0xF9FF,
                                   0xFE30, 0xFE4F, 0xFE50, 0xFE6F, 0,      0};
// Starts right after the 0x3040 at which the CJK slot's range ends, so the kana belong to this
// slot alone.
constexpr uint32_t kJapaneseRanges[] = {0x3041, 0x30FF, 0x31F0, 0x31FF, 0x3200,
                                        0x32FF, 0xFF01, 0xFFEE, 0,      0};
constexpr uint32_t kKoreanRanges[] = {0xAC00, 0xD7A3, 0x1100, 0x11F9, 0x3131, 0x318E,
                                      0xA960, 0xA97F, 0xD7B0, 0xD7FF, 0,      0};
constexpr uint32_t kThaiRanges[] = {0x0E00, 0x0E7F, 0, 0};
constexpr uint32_t kIndicRanges[] = {0x0B80, 0x0BFF, 0x0C00, 0x0C7F, 0x0C80, 0x0CFF, 0, 0};
constexpr uint32_t kArabicRanges[] = {0x0600, 0x06FF, 0x0750, 0x077F, 0x08A0, 0x08FF,
                                      0xFB50, 0xFDFF, 0xFE70, 0xFEFC, 0,      0};
constexpr uint32_t kMyanmarRanges[] = {0x1000, 0x109F, 0, 0};
constexpr uint32_t kSinhalaRanges[] = {0x0D80, 0x0DFF, 0, 0};

// Indexed by slot number: BuildChains gives entry i to slot i of both chains. The order must
// follow the kFontSlot constants, or a script would be looked up in another script's faces.
constexpr const uint32_t* kSlotRanges[kFontSlotCount] = {
    kCjkRanges,   kJapaneseRanges, kKoreanRanges,  kThaiRanges,
    kIndicRanges, kArabicRanges,   kMyanmarRanges, kSinhalaRanges,
};

// Which fallback chain a font gets after its own file; with kNone it gets none.
enum class EChain { kNone, kRegular, kBold };

struct SFontEntry {
    const char* name;
    const char* file;
    uint32_t first;
    uint32_t last;
    // The size before the theme's text scale is applied; LoadGuiFont turns it into pixels.
    int32_t size;
    EChain chain;
};

// Looked up in this order: the "DigitalExpUpright" names come last.
constexpr SFontEntry kFontTable[] = {
    {"FreeSansBold8", "FreeSansBold.ttf", 0, 65533, 8, EChain::kBold},
    {"FreeSans9", "FreeSans.ttf", 0, 65533, 9, EChain::kRegular},
    {"FreeSans10", "FreeSans.ttf", 0, 65533, 10, EChain::kRegular},
    {"FreeSansBold10", "FreeSansBold.ttf", 0, 65533, 10, EChain::kBold},
    {"FreeSans11", "FreeSans.ttf", 0, 65533, 11, EChain::kRegular},
    {"FreeSansBold11", "FreeSansBold.ttf", 0, 65533, 11, EChain::kBold},
    {"FreeSans12", "FreeSans.ttf", 0, 65533, 12, EChain::kRegular},
    {"FreeSansBold12", "FreeSansBold.ttf", 0, 65533, 12, EChain::kBold},
    {"FreeSans13", "FreeSans.ttf", 0, 65533, 13, EChain::kRegular},
    {"FreeSansBold13", "FreeSansBold.ttf", 0, 65533, 13, EChain::kBold},
    {"FreeSans14", "FreeSans.ttf", 0, 65533, 14, EChain::kRegular},
    {"FreeSansBold14", "FreeSansBold.ttf", 0, 65533, 14, EChain::kBold},
    {"FreeSans16", "FreeSans.ttf", 0, 65533, 16, EChain::kRegular},
    {"FreeSansBold16", "FreeSansBold.ttf", 0, 65533, 16, EChain::kBold},
    {"FreeSans18", "FreeSans.ttf", 0, 65533, 18, EChain::kRegular},
    {"FreeSansBold18", "FreeSansBold.ttf", 0, 65533, 18, EChain::kBold},
    {"FreeSans20", "FreeSans.ttf", 0, 65533, 20, EChain::kRegular},
    {"FreeSansBold20", "FreeSansBold.ttf", 0, 65533, 20, EChain::kBold},
    {"FreeSans26", "FreeSans.ttf", 0, 65533, 26, EChain::kRegular},
    {"FreeSans32", "FreeSans.ttf", 0, 65533, 32, EChain::kRegular},
    {"FreeSansBold64", "FreeSansBold.ttf", 0, 65533, 64, EChain::kBold},
    {"DigitalExpUpright56", "DSEG14Classic-Regular.ttf", 31, 127, 56, EChain::kNone},
    {"DigitalExpUpright23", "FreeSans.ttf", 31, 127, 23, EChain::kNone},
};

// Pre-rendered with every font: the characters of times and gains.
constexpr char kPreparedCharacters[] = "01234567890:.-+";

// The chains and what they were built for. Main thread.
struct SChainState {
    bool known = false;  // the preferences were remembered once
    bool traditionalChinese = false;
    bool japanese = false;
    // Cleared when a language preference or the image folder differs from the last build; the next
    // font load then builds both chains again.
    bool built = false;
    std::string folder;
    SFontChain regular;
    SFontChain bold;
};
SChainState g_chains;

// Takes the length from the array itself, so a list can grow or shrink without a count to keep in
// step.
template <std::size_t N>
bool Pick(const std::string& folder, util::SFontSlot& slot, std::size_t position,
          const SFontCandidate (&list)[N]) {
    return util::PickFontCandidate(folder, slot, position, list, N);
}

// Compares the whole last component, in exact case. For "/img/DroidSansJapanese.ttf" the path has
// 26 characters and the name 21, so index 4 must be the slash. An empty face never matches.
bool FileIs(const util::SFontFace& face, const char* file) {
    const std::size_t n = std::strlen(file);
    return face.path.size() > n && face.path[face.path.size() - n - 1] == '/' &&
           face.path.compare(face.path.size() - n, n, file) == 0;
}

// Searches the folder anew for every slot of both chains. The caller records the folder and sets
// the built flag afterwards.
void BuildChains(const std::string& folder, bool traditionalChinese, bool japanese) {
    SFontChain& r = g_chains.regular;
    SFontChain& b = g_chains.bold;
    // Both chains start empty, so no face or style from an earlier folder or preference survives.
    // A pick that fails below simply leaves its slot without that face.
    for (std::size_t i = 0; i < kFontSlotCount; ++i) {
        r[i] = {};
        b[i] = {};
        r[i].ranges = kSlotRanges[i];
        b[i].ranges = kSlotRanges[i];
    }

    // The Chinese slot: a face of the user's own script first, then the
    // Simplified Chinese faces, which cover the rest of the Han characters.
    util::SFontSlot& cjk = r[kFontSlotCjk];
    bool local = false;
    // Traditional Chinese wins when both preferences are set; the Japanese list is tried only if
    // no Traditional face was found.
    if (traditionalChinese) local = Pick(folder, cjk, 0, kTraditionalChinese);
    if (!local && japanese) local = Pick(folder, cjk, 0, kJapaneseLocale);
    // With a local face in position 0 the Simplified face becomes the second one; without it, it
    // takes position 0 and the slot has no second face.
    Pick(folder, cjk, local ? 1 : 0, kSimplifiedChinese);

    util::SFontSlot& kana = r[kFontSlotJapanese];
    Pick(folder, kana, 0, kJapanese);
    // DroidSansJapanese comes paired with DroidSansFallback, which fills in
    // what the Japanese face lacks.
    if (FileIs(kana.faces[0], kJapaneseWithSecond)) Pick(folder, kana, 1, kJapaneseSecond);
    // Copied only after both slots are filled. The bold chain thus shares the regular faces for
    // Chinese and Japanese, and their style stays regular too.
    b[kFontSlotCjk] = cjk;
    b[kFontSlotJapanese] = kana;

    Pick(folder, r[kFontSlotKorean], 0, kKorean);
    Pick(folder, b[kFontSlotKorean], 0, kKoreanBold);
    Pick(folder, r[kFontSlotThai], 0, kThai);
    Pick(folder, b[kFontSlotThai], 0, kThaiBold);
    Pick(folder, r[kFontSlotIndic], 0, kIndic);
    Pick(folder, b[kFontSlotIndic], 0, kIndic);
    b[kFontSlotIndic].style = 1;  // no bold Indic file ships: its glyphs are emboldened
    Pick(folder, r[kFontSlotArabic], 0, kArabic);
    Pick(folder, b[kFontSlotArabic], 0, kArabicBold);
    Pick(folder, r[kFontSlotMyanmar], 0, kMyanmar);
    Pick(folder, b[kFontSlotMyanmar], 0, kMyanmarBold);
    Pick(folder, r[kFontSlotSinhala], 0, kSinhala);
    Pick(folder, b[kFontSlotSinhala], 0, kSinhalaBold);
}

// Hands a chain to a font: a slot without a face serves nothing; a slot whose
// first face is missing serves through its second.
void GiveChain(ovix::gfx::IGUIFont* font, const SFontChain& chain) {
    // The entries live only in this call, and their file and face pointers lead to strings that
    // the chain owns.
    ovix::gfx::SFontFallback entries[kFontSlotCount] = {};
    // One place more than there are slots, so that the closing null fits even when every slot has
    // a face.
    const ovix::gfx::SFontFallback* table[kFontSlotCount + 1] = {};
    std::size_t n = 0;
    for (const util::SFontSlot& slot : chain) {
        const util::SFontFace* first = &slot.faces[0];
        const util::SFontFace* second = &slot.faces[1];
        // Swaps only the local pointers; the chain stays as it is. If the first is still empty
        // afterwards, both faces are missing and the slot is skipped.
        if (first->empty()) std::swap(first, second);
        if (first->empty()) continue;
        // Counts filled slots, not all slots, so the table has no gaps: a null in the middle would
        // read as its end.
        auto& e = entries[n];
        e.file = first->path.c_str();
        e.face = first->family.empty() ? nullptr : first->family.c_str();
        // The path already includes the image folder.
        e.absolute = 1;
        if (!second->empty()) {
            e.secondFile = second->path.c_str();
            e.secondFace = second->family.empty() ? nullptr : second->family.c_str();
            e.secondAbsolute = 1;
        }
        e.ranges = slot.ranges;
        e.sizePercent = 0;
        e.bold = slot.style;
        table[n] = &e;
        ++n;
    }
    table[n] = nullptr;
    if (n > 0) font->AddFallbackFaces(table);
}

const SFontEntry* FindEntry(const char* name) {
    for (const SFontEntry& e : kFontTable)
        if (oxa::strings::equals_nocase(e.name, name)) return &e;
    return nullptr;
}

// The theme's font scale; 1 while no theme store exists or its value is
// unusable.
double TextScale() {
    // The result goes through lround into a pixel size, so NaN, infinity, zero and negative scales
    // are all replaced by 1.
    const CUITheme* theme = GetThemeStore();
    const double scale = theme != nullptr ? theme->fontScale : 1.0;
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

}  // namespace

// Brings the chains up to date, then creates the named font. Returns null for an unknown name, a
// missing device or GUI manager, or a failed Init; a font that is returned is not released here.
ovix::gfx::IGUIFont* LoadGuiFont(ovix::gfx::IDevice* device, const char* name) {
    const CPlayer* player = GetPlayer();
    const bool traditional = player != nullptr && player->PreferTraditionalChinese();
    const bool japanese = player != nullptr && player->PreferJapanese();
    if (!g_chains.known || traditional != g_chains.traditionalChinese ||
        japanese != g_chains.japanese) {
        g_chains.known = true;
        g_chains.traditionalChinese = traditional;
        g_chains.japanese = japanese;
        g_chains.built = false;
    }
    const char* folder = device != nullptr ? device->GetResourceFolder() : nullptr;
    const std::string imageFolder = folder != nullptr ? folder : "";
    // A missing folder counts as an empty one and builds empty chains. They are rebuilt once a
    // device names a real folder.
    if (g_chains.built && imageFolder != g_chains.folder) g_chains.built = false;
    if (!g_chains.built) {
        BuildChains(imageFolder, traditional, japanese);
        g_chains.folder = imageFolder;
        g_chains.built = true;
    }

    const SFontEntry* entry = name != nullptr ? FindEntry(name) : nullptr;
    ovix::gfx::IGUIManager* gui = device != nullptr ? device->GetGUIManager() : nullptr;
    if (entry == nullptr || gui == nullptr) return nullptr;
    const ovix::SIdRecord id = {ovix::gfx::CLSID_GUIFont, 1, ovix::gfx::kModuleId};
    ovix::gfx::IRenderable* item = gui->CreateItem(&id);
    // An item of another type is still released before giving up. Once the cast succeeds, font and
    // item are one object, so the failed Init below releases it just once.
    auto* font = dynamic_cast<ovix::gfx::IGUIFont*>(item);
    if (font == nullptr) {
        if (item != nullptr) item->Release();
        return nullptr;
    }
    // At least one pixel: the font module reads a zero size as its default.
    const int32_t px = std::max<int32_t>(
        1, static_cast<int32_t>(std::lround(static_cast<double>(entry->size) * TextScale())));
    // For example, size 14 at a scale of 1.25 gives 17.5, which rounds to 18 pixels. The main file
    // goes by its bare name, unlike the fallback faces, which carry their full path.
    const ovix::gfx::SFontParams params = {entry->file, nullptr, entry->first, entry->last, px, px,
                                           0,           0};
    if (font->Init(device, &params) != 0) {
        font->Release();
        return nullptr;
    }
    if (entry->chain != EChain::kNone)
        GiveChain(font, entry->chain == EChain::kBold ? g_chains.bold : g_chains.regular);
    // The terminating zero is left out of the count: 15 characters are prepared.
    font->PrepareGlyphs(kPreparedCharacters, sizeof kPreparedCharacters - 1);
    return font;
}

// Refers to the shared state itself, so a later rebuild or reset shows through a reference that
// was kept. Before the first font load the chain is empty.
const SFontChain& GuiFontChain(bool bold) { return bold ? g_chains.bold : g_chains.regular; }

// Makes the next LoadGuiFont search again even when folder and preferences are unchanged; it would
// not notice by itself that files were added to the same folder. Fonts already loaded are not
// touched.
void ForgetGuiFontChains() { g_chains = {}; }

}  // namespace ovix::mp::ui
