/*
 * Renders the core's object tree as one text line per object. WriteObjectTree opens the file and
 * hands WriteLine to the core's visitor together with an SDumpTarget. WriteLine formats each
 * object it is given through FormatObjectLine and appends it to the buffered file. Errors are
 * judged after the visit, from the stream's error flag, the close and the count.
 */
#include "linux/object_tree_dump.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace ovix::mp::host {
namespace {

// Escapes byte by byte, so UTF-8 text and other control characters pass through as they are.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

void AppendBox(std::string& out, const char* key, const float box[4], const SViewGeometry& g) {
    // The core's y runs upwards: its top edge is y2.
    const STouchPoint top_left = ConvertCorePosition(g, box[0], box[3]);
    // A box of 10,20,110,60 is converted from the corners (10,60) and (110,20). Converting the
    // stored pairs directly would print the bottom edge before the top one.
    const STouchPoint bottom_right = ConvertCorePosition(g, box[2], box[1]);
    char text[96];
    std::snprintf(text, sizeof text, " %s=%ld,%ld,%ld,%ld", key, std::lround(top_left.x),
                  std::lround(top_left.y), std::lround(bottom_right.x),
                  std::lround(bottom_right.y));
    out += text;
}

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct SFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Both pointers are borrowed and have to stay valid for the whole visit.
struct SDumpTarget {
    std::FILE* file;
    const SViewGeometry* geometry;
};

void WriteLine(void* user, const SObjectTreeItem* item) {
    auto* target = static_cast<SDumpTarget*>(user);
    const std::string line = FormatObjectLine(*item, *target->geometry) + "\n";
    std::fwrite(line.data(), 1, line.size(), target->file);
}

}  // namespace

std::string FormatObjectLine(const SObjectTreeItem& item, const SViewGeometry& geometry) {
    // A negative depth counts as 0; cast to size_t unchecked, it would ask for an enormous string.
    std::string out(static_cast<size_t>(item.depth > 0 ? item.depth : 0) * 2, ' ');
    out += item.kind != nullptr ? item.kind : "object";
    if (item.role != nullptr && item.role[0] != '\0') {
        out += " role=";
        AppendQuoted(out, item.role);
    }
    out += " name=";
    // A null name still prints as an empty quoted text, so this field and debug are on every line.
    // Role, state and text can be left out.
    AppendQuoted(out, item.name != nullptr ? item.name : "");
    out += " debug=";
    AppendQuoted(out, item.debug_name != nullptr ? item.debug_name : "");
    out += " visible=" + std::to_string(item.visible ? 1 : 0);
    out += " shown=" + std::to_string(item.shown ? 1 : 0);
    out += " enabled=" + std::to_string(item.enabled ? 1 : 0);
    AppendBox(out, "box", item.box, geometry);
    AppendBox(out, "hit", item.hit, geometry);
    // A negative state means there is none to print, while 0 is printed.
    if (item.state >= 0) out += " state=" + std::to_string(item.state);
    // Only null leaves the field out; an empty text prints as text="".
    if (item.text != nullptr) {
        out += " text=";
        AppendQuoted(out, item.text);
    }
    return out;
}

bool WriteObjectTree(const std::string& path, const SViewGeometry& geometry, int32_t& count,
                     std::string& error) {
    std::unique_ptr<std::FILE, SFileCloser> file(std::fopen(path.c_str(), "wb"));
    if (file == nullptr) {
        error = "cannot write the object tree to " + path + ": " + std::strerror(errno);
        return false;
    }
    SDumpTarget target{file.get(), &geometry};
    count = APP_VisitObjectTree(&WriteLine, &target);
    // Has to be read before the close, after which the stream may no longer be used.
    const bool written = std::ferror(file.get()) == 0;
    // Cleared so that a value found after the close comes from the close and not from an earlier
    // call.
    errno = 0;
    // release() gives up ownership, so the file is not closed a second time on return.
    const bool closed = std::fclose(file.release()) == 0;
    const int close_error = errno;
    // Tested first, so that a missing GUI is the reason given even if writing failed as well. By
    // now the old file has already been emptied.
    if (count < 0) {
        error = "no object tree to write to " + path + ": the GUI is not built";
        return false;
    }
    if (!written || !closed) {
        // A full disk shows only here, when the buffered lines are flushed.
        error = "cannot write the object tree to " + path +
                (close_error != 0 ? std::string(": ") + std::strerror(close_error) : std::string());
        return false;
    }
    return true;
}

}  // namespace ovix::mp::host
