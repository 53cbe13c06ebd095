// The layout rules the run tests read from a dumped object tree: for a page,
// no shown text past the screen's edge and no two controls partly over one
// another; for a dialog the same over every size, and besides what only a
// dialog holds: a list's rows shown as far as the list's clipping area
// lets them, each row's controls and texts inside the row's drawn panel, no
// text over another or under a control it is no part of, and a joined pair
// of bar buttons apart.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "object_tree_file.h"

namespace ovix::mp::host::testing {

struct SScreenSize {
    const char* name;
    int width, height;
};

inline bool Intersect(const int a[4], const int b[4]) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

inline bool Within(const int inner[4], const int outer[4]) {
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] &&
           inner[3] <= outer[3];
}

inline bool HasAncestor(const std::vector<SDumpedObject>& tree, int at, int ancestor) {
    for (int p = tree[static_cast<size_t>(at)].parent; p >= 0;
         p = tree[static_cast<size_t>(p)].parent)
        if (p == ancestor) return true;
    return false;
}

inline bool UnderNamed(const std::vector<SDumpedObject>& tree, int at, const char* name) {
    for (int p = tree[static_cast<size_t>(at)].parent; p >= 0;
         p = tree[static_cast<size_t>(p)].parent)
        if (tree[static_cast<size_t>(p)].AnyName() == name) return true;
    return false;
}

// What a control draws: the union of its shown images and shapes, or its
// box when it draws none of its own. An image drawn upside down (the
// artwork switch's second button) is dumped with its box's rows swapped;
// it covers the same pixels.
inline void DrawnBox(const std::vector<SDumpedObject>& tree, int at, int out[4]) {
    const SDumpedObject& o = tree[static_cast<size_t>(at)];
    bool any = false;
    for (int d : Descendants(tree, at)) {
        const SDumpedObject& p = tree[static_cast<size_t>(d)];
        if (!p.shown || (p.kind != "image" && p.kind != "prim")) continue;
        const int box[4] = {std::min(p.box[0], p.box[2]), std::min(p.box[1], p.box[3]),
                            std::max(p.box[0], p.box[2]), std::max(p.box[1], p.box[3])};
        if (!any) {
            std::copy(box, box + 4, out);
            any = true;
            continue;
        }
        out[0] = std::min(out[0], box[0]), out[1] = std::min(out[1], box[1]);
        out[2] = std::max(out[2], box[2]), out[3] = std::max(out[3], box[3]);
    }
    if (!any) std::copy(o.box, o.box + 4, out);
}

inline std::string Describe(const SDumpedObject& o) {
    std::ostringstream s;
    s << o.kind << " \"" << o.AnyName() << "\"" << (o.has_text ? " text \"" + o.text + "\"" : "")
      << " box " << o.box[0] << "," << o.box[1] << "," << o.box[2] << "," << o.box[3];
    return s.str();
}

// The faults of a page's dump: shown text past the screen's edge, and shown
// controls partly over one another (a control wholly inside another, a
// caption on its button or a thumb on its track, is meant; the library's
// rows scroll under its header by design and are left out), and no control
// reaching past any edge of the screen.
inline std::vector<std::string> PageLayoutFaults(const std::vector<SDumpedObject>& tree,
                                                 const SScreenSize& size) {
    std::vector<std::string> faults;
    std::vector<int> controls;
    const int screen[4] = {0, 0, size.width, size.height};
    for (size_t i = 0; i < tree.size(); ++i) {
        const SDumpedObject& o = tree[i];
        if (!o.shown) continue;
        const int at = static_cast<int>(i);
        if (UnderNamed(tree, at, "Lyr[PLIST-E]") || UnderNamed(tree, at, "Lyr[PLIST-MROLLER]"))
            continue;
        const int clipped[4] = {std::max(o.box[0], 0), std::max(o.box[1], 0),
                                std::min(o.box[2], size.width), std::min(o.box[3], size.height)};
        if (clipped[2] - clipped[0] <= 2 || clipped[3] - clipped[1] <= 2) continue;
        if (o.kind == "label" && o.has_text && !o.text.empty() && !Within(o.box, screen))
            faults.push_back("text past the edge: " + Describe(o));
        if (o.kind == "button" || o.kind == "slider") {
            controls.push_back(at);
            // What is partly on the screen is wholly on it: no control
            // reaches past any of the surface's edges, the top strip's
            // buttons included.
            if (!Within(o.box, screen)) faults.push_back("control past the edge: " + Describe(o));
        }
    }
    for (size_t a = 0; a < controls.size(); ++a) {
        for (size_t b = a + 1; b < controls.size(); ++b) {
            const int i = controls[a], j = controls[b];
            if (HasAncestor(tree, i, j) || HasAncestor(tree, j, i)) continue;
            int bi[4], bj[4];
            DrawnBox(tree, i, bi);
            DrawnBox(tree, j, bj);
            for (int* box : {bi, bj}) {
                box[0] = std::max(box[0], 0), box[1] = std::max(box[1], 0);
                box[2] = std::min(box[2], size.width), box[3] = std::min(box[3], size.height);
            }
            if (!Intersect(bi, bj) || Within(bi, bj) || Within(bj, bi)) continue;
            faults.push_back("controls over each other: " + Describe(tree[static_cast<size_t>(i)]) +
                             " and " + Describe(tree[static_cast<size_t>(j)]));
        }
    }
    return faults;
}

namespace layout_faults_detail {

// The layers that show their contents only inside their own box.
inline bool Clips(const SDumpedObject& o) {
    return o.AnyName() == "Lyr[LISTVIEW-TOP]" || o.AnyName() == "Lyr[PLIST-E]";
}

// `box` cut to the screen and to every clipping layer above `at`: what of
// it shows.
inline void ShownPart(const std::vector<SDumpedObject>& tree, int at, const SScreenSize& size,
                      const int box[4], int out[4]) {
    out[0] = std::max(box[0], 0), out[1] = std::max(box[1], 0);
    out[2] = std::min(box[2], size.width), out[3] = std::min(box[3], size.height);
    for (int p = tree[static_cast<size_t>(at)].parent; p >= 0;
         p = tree[static_cast<size_t>(p)].parent) {
        const SDumpedObject& layer = tree[static_cast<size_t>(p)];
        if (!Clips(layer)) continue;
        out[0] = std::max(out[0], layer.box[0]), out[1] = std::max(out[1], layer.box[1]);
        out[2] = std::min(out[2], layer.box[2]), out[3] = std::min(out[3], layer.box[3]);
    }
}

inline bool Shows(const int box[4]) { return box[2] - box[0] > 2 && box[3] - box[1] > 2; }

inline bool Clipped(const std::vector<SDumpedObject>& tree, int at) {
    for (int p = tree[static_cast<size_t>(at)].parent; p >= 0;
         p = tree[static_cast<size_t>(p)].parent)
        if (Clips(tree[static_cast<size_t>(p)])) return true;
    return false;
}

// The drawn panel of the list row `at` lies in: its "Pnl[LENTRY]", or -1.
inline int RowPanel(const std::vector<SDumpedObject>& tree, int at) {
    for (int p = tree[static_cast<size_t>(at)].parent; p >= 0;
         p = tree[static_cast<size_t>(p)].parent) {
        if (tree[static_cast<size_t>(p)].AnyName() != "Lyr[LENTRY]") continue;
        for (int d : Descendants(tree, p))
            if (tree[static_cast<size_t>(d)].depth == tree[static_cast<size_t>(p)].depth + 1 &&
                tree[static_cast<size_t>(d)].AnyName() == "Pnl[LENTRY]")
                return d;
        return -1;
    }
    return -1;
}

inline bool IsText(const SDumpedObject& o) {
    return o.kind == "label" && o.has_text && o.text.find_first_not_of(' ') != std::string::npos;
}

inline bool IsControl(const SDumpedObject& o) { return o.kind == "button" || o.kind == "slider"; }

}  // namespace layout_faults_detail

// The faults of the dialogs shown in a dump (the windows of the dialog
// layer "Lyr[DIALOGS]"), at the screen size of the dump:
// - a text or a control past the screen's edge, of what shows (a list's
//   rows show as far as its area; a list scrolls the rest into it), and a
//   list's area past the edge;
// - a row's control or text past the row's drawn panel (cut at the list's
//   side or behind the bar beside it), and a row's panel past its list's
//   sides;
// - two controls partly over one another, a text over another text, a text
//   under a control it is no part of (an arrow over a caption);
// - the two buttons of a joined pair of the bar less than 4 pixels apart
//   (the icons, as wide as their frames, ran into one another).
// "no dialog shown" when the layer holds none.
inline std::vector<std::string> DialogLayoutFaults(const std::vector<SDumpedObject>& tree,
                                                   const SScreenSize& size) {
    using namespace layout_faults_detail;
    std::vector<std::string> faults;
    const int layer = FindObject(tree, "Lyr[DIALOGS]");
    std::vector<int> members;
    if (layer >= 0)
        for (int d : Descendants(tree, layer))
            if (tree[static_cast<size_t>(d)].shown) members.push_back(d);
    bool window = false;
    for (int d : members)
        window = window ||
                 tree[static_cast<size_t>(d)].depth == tree[static_cast<size_t>(layer)].depth + 1;
    if (!window) return {"no dialog shown"};
    const int screen[4] = {0, 0, size.width, size.height};
    std::vector<int> controls, texts;
    std::vector<std::vector<int>> shown(tree.size());
    for (int at : members) {
        const SDumpedObject& o = tree[static_cast<size_t>(at)];
        int part[4];
        ShownPart(tree, at, size, o.box, part);
        if (!Shows(part)) continue;
        const bool clipped = Clipped(tree, at);
        const int* edge = clipped ? part : o.box;
        if (Clips(o) && !Within(o.box, screen))
            faults.push_back("list past the edge: " + Describe(o));
        if (IsText(o)) {
            texts.push_back(at);
            shown[static_cast<size_t>(at)].assign(part, part + 4);
            if (!Within(edge, screen)) faults.push_back("text past the edge: " + Describe(o));
        }
        if (IsControl(o)) {
            controls.push_back(at);
            int drawn[4], drawn_part[4];
            DrawnBox(tree, at, drawn);
            ShownPart(tree, at, size, drawn, drawn_part);
            shown[static_cast<size_t>(at)].assign(drawn_part, drawn_part + 4);
            if (!Within(edge, screen)) faults.push_back("control past the edge: " + Describe(o));
        }
        if (o.AnyName() == "Pnl[LENTRY]") {
            int drawn[4];
            DrawnBox(tree, at, drawn);
            for (int p = o.parent; p >= 0; p = tree[static_cast<size_t>(p)].parent) {
                const SDumpedObject& list = tree[static_cast<size_t>(p)];
                if (!Clips(list)) continue;
                if (drawn[0] < list.box[0] - 1 || drawn[2] > list.box[2] + 1)
                    faults.push_back("row past its list's side: " + Describe(o) + " in " +
                                     Describe(list));
                break;
            }
            continue;
        }
        if (!IsText(o) && !IsControl(o)) continue;
        const int panel = RowPanel(tree, at);
        if (panel < 0) continue;
        // Along the row, what it holds stays on its panel; across it, the
        // part the list shows.
        int row[4], item[4];
        DrawnBox(tree, panel, row);
        if (IsControl(o))
            DrawnBox(tree, at, item);
        else
            std::copy(o.box, o.box + 4, item);
        int cut[4];
        ShownPart(tree, at, size, item, cut);
        const int along[4] = {item[0], cut[1], item[2], cut[3]};
        const int room[4] = {row[0] - 1, std::max(row[1], cut[1]) - 1, row[2] + 1,
                             std::min(row[3], cut[3]) + 1};
        if (!Within(along, room))
            faults.push_back("past its row: " + Describe(o) + " on " +
                             Describe(tree[static_cast<size_t>(panel)]));
    }
    const auto box_of = [&](int at) { return shown[static_cast<size_t>(at)].data(); };
    for (size_t a = 0; a < controls.size(); ++a) {
        for (size_t b = a + 1; b < controls.size(); ++b) {
            const int i = controls[a], j = controls[b];
            if (HasAncestor(tree, i, j) || HasAncestor(tree, j, i)) continue;
            const int *bi = box_of(i), *bj = box_of(j);
            if (!Intersect(bi, bj) || Within(bi, bj) || Within(bj, bi)) continue;
            faults.push_back("controls over each other: " + Describe(tree[static_cast<size_t>(i)]) +
                             " and " + Describe(tree[static_cast<size_t>(j)]));
        }
    }
    for (size_t a = 0; a < texts.size(); ++a) {
        for (size_t b = a + 1; b < texts.size(); ++b)
            if (Intersect(box_of(texts[a]), box_of(texts[b])))
                faults.push_back(
                    "texts over each other: " + Describe(tree[static_cast<size_t>(texts[a])]) +
                    " and " + Describe(tree[static_cast<size_t>(texts[b])]));
        for (int c : controls) {
            const std::string& name = tree[static_cast<size_t>(c)].AnyName();
            // A row's panel is the ground its texts stand on.
            if (name == "Pnl[LENTRY]" || HasAncestor(tree, texts[a], c)) continue;
            if (Intersect(box_of(texts[a]), box_of(c)))
                faults.push_back(
                    "text under a control: " + Describe(tree[static_cast<size_t>(texts[a])]) +
                    " and " + Describe(tree[static_cast<size_t>(c)]));
        }
    }
    for (int at : members) {
        if (tree[static_cast<size_t>(at)].AnyName() != "Lyr[JOIN-BUT]") continue;
        std::vector<int> pair;
        for (int d : Descendants(tree, at))
            if (IsControl(tree[static_cast<size_t>(d)]) &&
                tree[static_cast<size_t>(d)].depth == tree[static_cast<size_t>(at)].depth + 1)
                pair.push_back(d);
        if (pair.size() != 2) continue;
        int first[4], second[4];
        DrawnBox(tree, pair[0], first);
        DrawnBox(tree, pair[1], second);
        const int gap = std::max(second[0] - first[2], first[0] - second[2]);
        const int across = std::max(second[1] - first[3], first[1] - second[3]);
        if (gap < 4 && across < 4)
            faults.push_back("a joined pair's buttons " + std::to_string(gap) +
                             " px apart: " + Describe(tree[static_cast<size_t>(pair[0])]) +
                             " and " + Describe(tree[static_cast<size_t>(pair[1])]));
    }
    return faults;
}

// The shown texts of a dump that are a string table's key ("__" in them, as
// "DLG_EXPL__NORMALIZE") or carry colour or size markup ("|c|...|e|").
inline std::vector<std::string> RawTexts(const std::vector<SDumpedObject>& tree) {
    std::vector<std::string> found;
    for (const SDumpedObject& o : tree) {
        if (!o.shown || !o.has_text) continue;
        if (o.text.find("__") != std::string::npos || o.text.find("|e|") != std::string::npos ||
            o.text.find("|c|") != std::string::npos || o.text.find("|s|") != std::string::npos)
            found.push_back(Describe(o));
    }
    return found;
}

}  // namespace ovix::mp::host::testing
