// The object tree a script's "dump FILE" writes, read back for the program's
// run tests: one record per line with its place in the tree.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace ovix::mp::host::testing {

struct SDumpedObject {
    int depth = 0;
    std::string kind, role, name, debug, text;
    bool has_text = false;
    bool visible = false, shown = false, enabled = false;
    int box[4] = {}, hit[4] = {};  // x1 y1 x2 y2, pixels from the top left
    int state = -1;                // a button's or slider's state bits, -1 for others
    int parent = -1;               // index of the container's record, -1 at the top

    // The name a builder gave, stored or debug.
    const std::string& AnyName() const { return name.empty() ? debug : name; }
    int CentreX() const { return (hit[0] + hit[2]) / 2; }
    int CentreY() const { return (hit[1] + hit[3]) / 2; }
};

namespace object_tree_detail {

// The quoted value after `key=` in the line, unescaped; false without it.
inline bool Quoted(const std::string& line, const std::string& key, std::string& out) {
    const size_t at = line.find(" " + key + "=\"");
    if (at == std::string::npos) return false;
    out.clear();
    for (size_t i = at + key.size() + 3; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return true;
        if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            continue;
        }
        out += c;
    }
    return false;
}

inline int Flag(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    return at != std::string::npos && line.compare(at + key.size() + 2, 1, "1") == 0 ? 1 : 0;
}

inline void Box(const std::string& line, const std::string& key, int box[4]) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return;
    std::sscanf(line.c_str() + at + key.size() + 2, "%d,%d,%d,%d", &box[0], &box[1], &box[2],
                &box[3]);
}

}  // namespace object_tree_detail

inline std::vector<SDumpedObject> ReadObjectTree(const std::string& path) {
    std::vector<SDumpedObject> objects;
    std::ifstream in(path);
    std::string line;
    std::vector<int> open;  // the last record at each depth
    while (std::getline(in, line)) {
        SDumpedObject o;
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        o.depth = static_cast<int>(start / 2);
        o.kind = line.substr(start, line.find(' ', start) - start);
        object_tree_detail::Quoted(line, "role", o.role);
        object_tree_detail::Quoted(line, "name", o.name);
        object_tree_detail::Quoted(line, "debug", o.debug);
        o.has_text = object_tree_detail::Quoted(line, "text", o.text);
        o.visible = object_tree_detail::Flag(line, "visible") != 0;
        o.shown = object_tree_detail::Flag(line, "shown") != 0;
        o.enabled = object_tree_detail::Flag(line, "enabled") != 0;
        object_tree_detail::Box(line, "box", o.box);
        object_tree_detail::Box(line, "hit", o.hit);
        if (const size_t at = line.find(" state="); at != std::string::npos)
            o.state = std::atoi(line.c_str() + at + 7);
        open.resize(static_cast<size_t>(o.depth));
        o.parent = open.empty() ? -1 : open.back();
        open.push_back(static_cast<int>(objects.size()));
        objects.push_back(std::move(o));
    }
    return objects;
}

// The records below `index` (all depths), in file order.
inline std::vector<int> Descendants(const std::vector<SDumpedObject>& tree, int index) {
    std::vector<int> out;
    for (size_t i = static_cast<size_t>(index) + 1;
         i < tree.size() && tree[i].depth > tree[static_cast<size_t>(index)].depth; ++i)
        out.push_back(static_cast<int>(i));
    return out;
}

// Whether the record and every container above it are visible (whether or
// not the record lies on the screen: one scrolled out is culled, not hidden).
inline bool VisibleChain(const std::vector<SDumpedObject>& tree, int index) {
    for (int i = index; i >= 0; i = tree[static_cast<size_t>(i)].parent)
        if (!tree[static_cast<size_t>(i)].visible) return false;
    return true;
}

// The first record whose stored or debug name is `name` (and that is shown,
// when asked), or -1.
inline int FindObject(const std::vector<SDumpedObject>& tree, const std::string& name,
                      bool shown_only = false) {
    for (size_t i = 0; i < tree.size(); ++i)
        if ((tree[i].name == name || tree[i].debug == name) && (!shown_only || tree[i].shown))
            return static_cast<int>(i);
    return -1;
}

// The texts of the labels below `index`, in order.
inline std::vector<std::string> LabelTexts(const std::vector<SDumpedObject>& tree, int index) {
    std::vector<std::string> texts;
    for (int i : Descendants(tree, index))
        if (tree[static_cast<size_t>(i)].has_text)
            texts.push_back(tree[static_cast<size_t>(i)].text);
    return texts;
}

// A shown row (a list entry's layer) of a dialog: its first text, and
// whether its switch (a check box without a name) is on.
struct SDialogRow {
    std::string name;
    bool on = false;
};

// The shown rows of the dialog of that window id, in file order.
inline std::vector<SDialogRow> DialogRows(const std::vector<SDumpedObject>& tree,
                                          const std::string& window) {
    std::vector<SDialogRow> rows;
    int depth = -1, row = -1;
    for (const SDumpedObject& o : tree) {
        if (depth >= 0 && o.depth <= depth) break;
        if (depth < 0) {
            if (o.kind == "group" && o.name == window) depth = o.depth;
            continue;
        }
        if (row >= 0 && o.depth <= row) row = -1;
        if (o.kind == "group" && o.name == "Lyr[LENTRY]" && o.shown) {
            row = o.depth;
            rows.emplace_back();
        } else if (row >= 0 && o.kind == "label" && o.shown && !o.text.empty() &&
                   rows.back().name.empty()) {
            rows.back().name = o.text;
        } else if (row >= 0 && o.kind == "button" && o.shown && o.name.empty() && o.state >= 0) {
            // A check box's first state bit: on.
            rows.back().on = (o.state & 2) != 0;
        }
    }
    return rows;
}

// The first text of each shown row of the dialog of that window id, in file
// order.
inline std::vector<std::string> DialogRowNames(const std::vector<SDumpedObject>& tree,
                                               const std::string& window) {
    std::vector<std::string> names;
    for (const SDialogRow& r : DialogRows(tree, window)) names.push_back(r.name);
    return names;
}

// The shown name labels of the window's list, top row first (by their place
// on the screen: the list's layers are not in row order).
inline std::vector<std::string> ShownRowNames(const std::vector<SDumpedObject>& tree,
                                              const std::string& id) {
    std::vector<std::pair<int, std::string>> rows;
    const int window = FindObject(tree, id, true);
    if (window < 0) return {};
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.name == "Lbl[NAME]" && o.shown) rows.emplace_back(o.box[1], o.text);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.second);
    return names;
}

}  // namespace ovix::mp::host::testing
