// Arabic shaping and bidirectional reordering. The reordering follows the state-machine
// formulation of UAX #9's reference implementation (weak types W1-W7, neutrals N1-N2, implicit
// levels I1-I2, reordering L2), fed with a reduced classification: no embeddings, overrides,
// separators or whitespace ever occur, so every character starts at the base level.

#include "gfx/image/rtl_text.h"

#include <oxalib/memory.h>

#include <algorithm>

namespace ovix::gfx {

namespace {

// ---- shaping tables ------------------------------------------------------------------------

struct LetterForms {
    unsigned short letter, isolated, initial, medial, final;
    bool joins_next;  // dual-joining; otherwise the letter joins only to the one before
};

constexpr LetterForms kForms[] = {
    {0x0622, 0xFE81, 0xFE81, 0xFE82, 0xFE82, false},
    {0x0623, 0xFE83, 0xFE83, 0xFE84, 0xFE84, false},
    {0x0624, 0xFE85, 0xFE85, 0xFE86, 0xFE86, false},
    {0x0625, 0xFE87, 0xFE87, 0xFE88, 0xFE88, false},
    {0x0626, 0xFE89, 0xFE8B, 0xFE8C, 0xFE8A, true},
    {0x0627, 0x0627, 0x0627, 0xFE8E, 0xFE8E, false},
    {0x0628, 0xFE8F, 0xFE91, 0xFE92, 0xFE90, true},
    {0x0629, 0xFE93, 0xFE93, 0xFE94, 0xFE94, false},
    {0x062A, 0xFE95, 0xFE97, 0xFE98, 0xFE96, true},
    {0x062B, 0xFE99, 0xFE9B, 0xFE9C, 0xFE9A, true},
    {0x062C, 0xFE9D, 0xFE9F, 0xFEA0, 0xFE9E, true},
    {0x062D, 0xFEA1, 0xFEA3, 0xFEA4, 0xFEA2, true},
    {0x062E, 0xFEA5, 0xFEA7, 0xFEA8, 0xFEA6, true},
    {0x062F, 0xFEA9, 0xFEA9, 0xFEAA, 0xFEAA, false},
    {0x0630, 0xFEAB, 0xFEAB, 0xFEAC, 0xFEAC, false},
    {0x0631, 0xFEAD, 0xFEAD, 0xFEAE, 0xFEAE, false},
    {0x0632, 0xFEAF, 0xFEAF, 0xFEB0, 0xFEB0, false},
    {0x0633, 0xFEB1, 0xFEB3, 0xFEB4, 0xFEB2, true},
    {0x0634, 0xFEB5, 0xFEB7, 0xFEB8, 0xFEB6, true},
    {0x0635, 0xFEB9, 0xFEBB, 0xFEBC, 0xFEBA, true},
    {0x0636, 0xFEBD, 0xFEBF, 0xFEC0, 0xFEBE, true},
    {0x0637, 0xFEC1, 0xFEC3, 0xFEC4, 0xFEC2, true},
    {0x0638, 0xFEC5, 0xFEC7, 0xFEC8, 0xFEC6, true},
    {0x0639, 0xFEC9, 0xFECB, 0xFECC, 0xFECA, true},
    {0x063A, 0xFECD, 0xFECF, 0xFED0, 0xFECE, true},
    {0x0641, 0xFED1, 0xFED3, 0xFED4, 0xFED2, true},
    {0x0642, 0xFED5, 0xFED7, 0xFED8, 0xFED6, true},
    {0x0643, 0xFED9, 0xFEDB, 0xFEDC, 0xFEDA, true},
    {0x0644, 0xFEDD, 0xFEDF, 0xFEE0, 0xFEDE, true},
    {0x0645, 0xFEE1, 0xFEE3, 0xFEE4, 0xFEE2, true},
    {0x0646, 0xFEE5, 0xFEE7, 0xFEE8, 0xFEE6, true},
    {0x0647, 0xFEE9, 0xFEEB, 0xFEEC, 0xFEEA, true},
    {0x0648, 0xFEED, 0xFEED, 0xFEEE, 0xFEEE, false},
    {0x0649, 0xFEEF, 0xFEEF, 0xFEF0, 0xFEF0, false},
    {0x064A, 0xFEF1, 0xFEF3, 0xFEF4, 0xFEF2, true},
    {0x066E, 0xFBE4, 0xFBE8, 0xFBE9, 0xFBE5, true},
    {0x0671, 0x0671, 0x0671, 0xFB51, 0xFB51, false},
    {0x06AA, 0xFB8E, 0xFB90, 0xFB91, 0xFB8F, true},
    {0x06C1, 0xFBA6, 0xFBA8, 0xFBA9, 0xFBA7, true},
    {0x06E4, 0x06E4, 0x06E4, 0x06E4, 0xFEEE, false},
};  // sorted by letter

const LetterForms* forms_of(unsigned short c) {
    const auto* end = std::end(kForms);
    const auto* it =
        std::lower_bound(std::begin(kForms), end, c,
                         [](const LetterForms& f, unsigned short v) { return f.letter < v; });
    return (it != end && it->letter == c) ? it : nullptr;
}

bool joins_next(unsigned short c) {
    const LetterForms* f = forms_of(c);
    return f != nullptr && f->joins_next;
}

// Marks (and a few other characters) looked past between a lam and its alef.
bool is_skipped_mark(unsigned short c) {
    static constexpr unsigned short kRanges[][2] = {
        {0x0600, 0x0603}, {0x0606, 0x060B}, {0x060D, 0x060E}, {0x0610, 0x061B},
        {0x061E, 0x061F}, {0x0621, 0x0621}, {0x063B, 0x0640}, {0x064B, 0x065E},
        {0x0660, 0x0660}, {0x066A, 0x066C}, {0x066F, 0x0670}, {0x0672, 0x0672},
        {0x06D4, 0x06F0}, {0x06FD, 0x06FD}, {0xFC5E, 0xFC63}, {0xFE70, 0xFE7F},
    };
    for (const auto& r : kRanges)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

// Isolated and final lam-alef ligatures by the alef; 0 for other characters.
void lam_alef(unsigned short alef, unsigned short* isolated, unsigned short* final) {
    switch (alef) {
        case 0x0622:
            *isolated = 0xFEF5, *final = 0xFEF6;
            return;
        case 0x0623:
            *isolated = 0xFEF7, *final = 0xFEF8;
            return;
        case 0x0625:
            *isolated = 0xFEF9, *final = 0xFEFA;
            return;
        case 0x0627:
            *isolated = 0xFEFB, *final = 0xFEFC;
            return;
        default:
            *isolated = *final = 0;
    }
}

bool is_arabic(unsigned short c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFC);
}

constexpr uint32_t kStackRun = 64;

// Shapes text[start, end): lam-alef ligatures, then the contextual forms, each letter judged by
// the character before it as the run was before shaping (`original`).
void shape_run(unsigned short* text, uint32_t start, uint32_t end, const unsigned short* original) {
    const uint32_t n = end - start;
    unsigned short* run = text + start;
    for (uint32_t i = 0; i < n; ++i) {
        if (original[i] != 0x0644) continue;
        uint32_t j = i + 1;
        while (j < n && is_skipped_mark(original[j])) ++j;
        if (j >= n) continue;
        unsigned short isolated, final;
        lam_alef(original[j], &isolated, &final);
        if (isolated == 0) continue;
        run[i] = (i == 0 || !joins_next(original[i - 1])) ? isolated : final;
        run[j] = 0x0020;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const LetterForms* f = forms_of(run[i]);
        if (f == nullptr) continue;
        const bool joined = i > 0 && joins_next(original[i - 1]);
        if (n == 1)
            run[i] = f->isolated;
        else if (i == 0)
            run[i] = f->initial;
        else if (i + 1 < n)
            run[i] = joined ? f->medial : f->initial;
        else
            run[i] = joined ? f->final : f->isolated;
    }
}

// ---- bidirectional classes and the reference state machines --------------------------------

enum BidiClass { ON = 0, L, R, AN, EN, AL, NSM, CS, ES, ET, BN };

// Weak types.
enum WeakState { xa, xr, xl, ao, ro, lo, rt, lt, cn, ra, re, la, le, ac, rc, rs, lc, ls, ret, let };

constexpr int kWeakNext[][10] = {
    //     ON  L   R   AN  EN  AL  NSM CS  ES  ET
    /*xa*/ {ao, xl, xr, cn, cn, xa, xa, ao, ao, ao},
    /*xr*/ {ro, xl, xr, ra, re, xa, xr, ro, ro, rt},
    /*xl*/ {lo, xl, xr, la, le, xa, xl, lo, lo, lt},
    /*ao*/ {ao, xl, xr, cn, cn, xa, ao, ao, ao, ao},
    /*ro*/ {ro, xl, xr, ra, re, xa, ro, ro, ro, rt},
    /*lo*/ {lo, xl, xr, la, le, xa, lo, lo, lo, lt},
    /*rt*/ {ro, xl, xr, ra, re, xa, rt, ro, ro, rt},
    /*lt*/ {lo, xl, xr, la, le, xa, lt, lo, lo, lt},
    /*cn*/ {ao, xl, xr, cn, cn, xa, cn, ac, ao, ao},
    /*ra*/ {ro, xl, xr, ra, re, xa, ra, rc, ro, rt},
    /*re*/ {ro, xl, xr, ra, re, xa, re, rs, rs, ret},
    /*la*/ {lo, xl, xr, la, le, xa, la, lc, lo, lt},
    /*le*/ {lo, xl, xr, la, le, xa, le, ls, ls, let},
    /*ac*/ {ao, xl, xr, cn, cn, xa, ao, ao, ao, ao},
    /*rc*/ {ro, xl, xr, ra, re, xa, ro, ro, ro, rt},
    /*rs*/ {ro, xl, xr, ra, re, xa, ro, ro, ro, rt},
    /*lc*/ {lo, xl, xr, la, le, xa, lo, lo, lo, lt},
    /*ls*/ {lo, xl, xr, la, le, xa, lo, lo, lo, lt},
    /*ret*/ {ro, xl, xr, ra, re, xa, ret, ro, ro, ret},
    /*let*/ {lo, xl, xr, la, le, xa, let, lo, lo, let},
};

// An action: bits 4-7 the class for the deferred run (XX: none), bits 0-3 the class for the
// current character (XX: keep), IX: the current character joins the deferred run.
constexpr int IX = 0x100;
constexpr int XX = 0xF;
constexpr int xxx = (XX << 4) + XX;
constexpr int xIx = IX + xxx;
constexpr int xxN = (XX << 4) + ON;
constexpr int xxE = (XX << 4) + EN;
constexpr int xxA = (XX << 4) + AN;
constexpr int xxR = (XX << 4) + R;
constexpr int xxL = (XX << 4) + L;
constexpr int Nxx = (ON << 4) + 0xF;
constexpr int Axx = (AN << 4) + 0xF;
constexpr int ExE = (EN << 4) + EN;
constexpr int NIx = (ON << 4) + 0xF + IX;
constexpr int NxN = (ON << 4) + ON;
constexpr int NxR = (ON << 4) + R;
constexpr int NxE = (ON << 4) + EN;
constexpr int AxA = (AN << 4) + AN;
constexpr int NxL = (ON << 4) + L;
constexpr int LxL = (L << 4) + L;

constexpr int kWeakAction[][10] = {
    //     ON   L    R    AN   EN   AL   NSM  CS   ES   ET
    /*xa*/ {xxx, xxx, xxx, xxx, xxA, xxR, xxR, xxN, xxN, xxN},
    /*xr*/ {xxx, xxx, xxx, xxx, xxE, xxR, xxR, xxN, xxN, xIx},
    /*xl*/ {xxx, xxx, xxx, xxx, xxL, xxR, xxL, xxN, xxN, xIx},
    /*ao*/ {xxx, xxx, xxx, xxx, xxA, xxR, xxN, xxN, xxN, xxN},
    /*ro*/ {xxx, xxx, xxx, xxx, xxE, xxR, xxN, xxN, xxN, xIx},
    /*lo*/ {xxx, xxx, xxx, xxx, xxL, xxR, xxN, xxN, xxN, xIx},
    /*rt*/ {Nxx, Nxx, Nxx, Nxx, ExE, NxR, xIx, NxN, NxN, xIx},
    /*lt*/ {Nxx, Nxx, Nxx, Nxx, LxL, NxR, xIx, NxN, NxN, xIx},
    /*cn*/ {xxx, xxx, xxx, xxx, xxA, xxR, xxA, xIx, xxN, xxN},
    /*ra*/ {xxx, xxx, xxx, xxx, xxE, xxR, xxA, xIx, xxN, xIx},
    /*re*/ {xxx, xxx, xxx, xxx, xxE, xxR, xxE, xIx, xIx, xxE},
    /*la*/ {xxx, xxx, xxx, xxx, xxL, xxR, xxA, xIx, xxN, xIx},
    /*le*/ {xxx, xxx, xxx, xxx, xxL, xxR, xxL, xIx, xIx, xxL},
    /*ac*/ {Nxx, Nxx, Nxx, Axx, AxA, NxR, NxN, NxN, NxN, NxN},
    /*rc*/ {Nxx, Nxx, Nxx, Axx, NxE, NxR, NxN, NxN, NxN, NIx},
    /*rs*/ {Nxx, Nxx, Nxx, Nxx, ExE, NxR, NxN, NxN, NxN, NIx},
    /*lc*/ {Nxx, Nxx, Nxx, Axx, NxL, NxR, NxN, NxN, NxN, NIx},
    /*ls*/ {Nxx, Nxx, Nxx, Nxx, LxL, NxR, NxN, NxN, NxN, NIx},
    /*ret*/ {xxx, xxx, xxx, xxx, xxE, xxR, xxE, xxN, xxN, xxE},
    /*let*/ {xxx, xxx, xxx, xxx, xxL, xxR, xxL, xxN, xxN, xxL},
};

// Neutral types.
enum NeutralState { nr, nl, rn, ln, na_, nna };

constexpr int En = 3 << 4;  // deferred neutrals take the embedding direction
constexpr int Rn = R << 4;
constexpr int Ln = L << 4;
constexpr int In = 1 << 8;  // the current neutral joins the deferred run
constexpr int LnL = (1 << 4) + L;

constexpr int kNeutralAction[][5] = {
    //       ON  L   R   AN  EN
    /*r */ {In, 0, 0, 0, 0},
    /*l */ {In, 0, 0, 0, L},
    /*rn*/ {In, En, Rn, Rn, Rn},
    /*ln*/ {In, Ln, En, En, LnL},
    /*a */ {In, 0, 0, 0, L},
    /*na*/ {In, En, Rn, Rn, En},
};

constexpr int kNeutralNext[][5] = {
    //       ON   L   R   AN   EN
    /*r */ {rn, nl, nr, nr, nr},
    /*l */ {ln, nl, nr, na_, nl},
    /*rn*/ {rn, nl, nr, nr, nr},
    /*ln*/ {ln, nl, nr, na_, nl},
    /*a */ {nna, nl, nr, na_, nl},
    /*na*/ {nna, nl, nr, na_, nl},
};

constexpr int kAddLevel[2][4] = {
    //  L  R  AN EN
    {0, 1, 2, 2},  // even level
    {1, 0, 1, 1},  // odd level
};

bool odd(int level) { return (level & 1) != 0; }
int embedding_direction(int level) { return odd(level) ? R : L; }

void set_deferred_run(int* cls, uint32_t run, uint32_t at, int value) {
    for (uint32_t i = at - run; i < at; ++i) cls[i] = value;
}

void resolve_weak(int base, int* cls, uint32_t n) {
    int state = odd(base) ? xr : xl;
    uint32_t run = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int c = cls[i];
        const int action = kWeakAction[state][c];
        const int deferred = (action >> 4) & 0xF;
        if (deferred != XX) {
            set_deferred_run(cls, run, i, deferred);
            run = 0;
        }
        const int now = action & 0xF;
        if (now != XX) cls[i] = now;
        if (action & IX) ++run;
        state = kWeakNext[state][c];
    }
    // The end of the text acts as a strong character of the base direction.
    const int deferred = (kWeakAction[state][embedding_direction(base)] >> 4) & 0xF;
    if (deferred != XX) set_deferred_run(cls, run, n, deferred);
}

int deferred_neutrals(int action, int level) {
    action = (action >> 4) & 0xF;
    return action == (En >> 4) ? embedding_direction(level) : action;
}

void resolve_neutrals(int base, int* cls, const int* level, uint32_t n) {
    int state = odd(base) ? nr : nl;
    uint32_t run = 0;
    int lev = base;
    for (uint32_t i = 0; i < n; ++i) {
        const int c = cls[i];
        const int action = kNeutralAction[state][c];
        const int deferred = deferred_neutrals(action, lev);
        if (deferred != ON) {
            set_deferred_run(cls, run, i, deferred);
            run = 0;
        }
        const int now = action & 0xF;
        if (now != ON) cls[i] = now;
        if (action & In) ++run;
        state = kNeutralNext[state][c];
        lev = level[i];
    }
    const int c = embedding_direction(lev);
    const int deferred = deferred_neutrals(kNeutralAction[state][c], lev);
    if (deferred != ON) set_deferred_run(cls, run, n, deferred);
}

unsigned short mirrored(unsigned short c) {
    switch (c) {
        case '(':
            return ')';
        case ')':
            return '(';
        case '<':
            return '>';
        case '>':
            return '<';
        case '[':
            return ']';
        case ']':
            return '[';
        case '{':
            return '}';
        case '}':
            return '{';
        case 0x2190:
            return 0x2192;
        case 0x2192:
            return 0x2190;
        default:
            return c;
    }
}

// Reverses every run at `level` or above; a run is reversed when its level, or a level it lies
// within, is odd. Answers the length handled.
uint32_t reorder_level(int level, unsigned short* text, const int* levels, uint32_t n,
                       bool reverse) {
    reverse = reverse || odd(level);
    uint32_t i = 0;
    for (; i < n; ++i) {
        if (levels[i] < level) break;
        if (levels[i] > level)
            i += reorder_level(level + 1, text + i, levels + i, n - i, reverse) - 1;
    }
    if (reverse) std::reverse(text, text + i);
    return i;
}

void reorder_line(int base, unsigned short* text, int* levels, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (odd(levels[i])) text[i] = mirrored(text[i]);
    for (uint32_t i = 0; i < n;) i += reorder_level(base, text + i, levels + i, n - i, false);
}

}  // namespace

int BidiClassOf(unsigned short c) {
    if (is_arabic(c)) return AL;
    if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F)) return R;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return L;
    if (c >= '0' && c <= '9') return EN;
    switch (c) {
        case '%':
        case '*':
        case '+':
        case '-':
        case '/':
        case '^':
            return ES;
        case ',':
        case '.':
        case ':':
            return CS;
        default:
            return ON;
    }
}

void ShapeArabicText(unsigned short* text, uint32_t count) {
    if (text == nullptr) return;
    unsigned short stack[kStackRun];
    for (uint32_t i = 0; i < count;) {
        if (!is_arabic(text[i])) {
            ++i;
            continue;
        }
        uint32_t end = i;
        while (end < count && is_arabic(text[end])) ++end;
        const uint32_t n = end - i;
        unsigned short* original = stack;
        if (n > kStackRun) {
            original = static_cast<unsigned short*>(
                oxa::memory::aligned_allocate(uint64_t{n} * sizeof(unsigned short), 16));
            if (original == nullptr) return;  // the rest stays unshaped
        }
        std::copy(text + i, text + end, original);
        shape_run(text, i, end, original);
        if (original != stack) oxa::memory::aligned_free(original);
        i = end;
    }
}

bool ReorderBidiText(unsigned short* text, uint32_t count) {
    if (text == nullptr || count == 0) return false;
    bool any_rtl = false;
    for (uint32_t i = 0; i < count && !any_rtl; ++i) {
        const int c = BidiClassOf(text[i]);
        any_rtl = c == R || c == AL;
    }
    if (!any_rtl) return false;

    constexpr uint32_t kStack = 64;
    int cls_stack[kStack], level_stack[kStack];
    int* cls = cls_stack;
    int* level = level_stack;
    int* heap = nullptr;
    if (count > kStack) {
        heap =
            static_cast<int*>(oxa::memory::aligned_allocate(uint64_t{count} * 2 * sizeof(int), 16));
        if (heap == nullptr) return false;  // the text keeps its logical order
        cls = heap;
        level = heap + count;
    }

    int base = 0;
    for (uint32_t i = 0; i < count; ++i) cls[i] = BidiClassOf(text[i]);
    for (uint32_t i = 0; i < count; ++i) {
        if (cls[i] == L) break;
        if (cls[i] == R || cls[i] == AL) {
            base = 1;
            break;
        }
    }
    std::fill(level, level + count, base);
    resolve_weak(base, cls, count);
    // The weak rules leave only ON, L, R, AN and EN; the neutral rules only L, R, AN and EN.
    for (uint32_t i = 0; i < count; ++i)
        if (cls[i] > EN) cls[i] = ON;
    resolve_neutrals(base, cls, level, count);
    for (uint32_t i = 0; i < count; ++i) {
        const int c = cls[i] == ON ? embedding_direction(level[i]) : cls[i];
        level[i] += kAddLevel[odd(level[i])][c - 1];
    }

    for (uint32_t start = 0; start < count;) {
        uint32_t end = start;
        while (end < count && text[end] != 0x000A) ++end;
        if (end < count) ++end;  // the line feed ends its line
        reorder_line(base, text + start, level + start, end - start);
        start = end;
    }
    oxa::memory::aligned_free(heap);
    return true;
}

void ShapeAndReorderText(unsigned short* text, uint32_t count) {
    if (text == nullptr || count == 0 || text[0] == 0) return;
    ShapeArabicText(text, count);
    ReorderBidiText(text, count);
}

}  // namespace ovix::gfx
