// The script's "dump FILE": the GUI's object tree as text, one object a line,
// indented by two blanks per level of depth, containers before contents:
//
//   KIND [role="ROLE"] name="STORED" debug="DEBUG" visible=V shown=S enabled=E
//       box=X1,Y1,X2,Y2 hit=X1,Y1,X2,Y2 [state=N] [text="TEXT"]
//
// (one line in the file). KIND is group, button, slider, label, text, prim,
// image, lines, window ...; the role names an item's part (face 0 to 2,
// caption, child, overlay, line, root) and is left out for a group's plain
// children. `debug` is the name that only builds with assertions keep.
// `visible` is the object's own flag, `shown` whether it and every container
// above it are visible and not culled. The boxes are the bounding and the
// event (touch) box in surface pixels with the origin at the top-left
// corner, as tap takes them, rounded to whole pixels. `state` is a button's
// or slider's state bits (1 off, 2 on, 4 pressed); `text` a text label's
// shown text. Quoted texts escape \" \\ \n \t as script lines do.
//
// Threads: the main thread, after a frame.
#pragma once

#include <cstdint>
#include <string>

#include "linux/input_convert.h"
#include "player/ports/app_entry.h"

namespace ovix::mp::host {

// One object's line, without the line end.
std::string FormatObjectLine(const SObjectTreeItem& item, const SViewGeometry& geometry);

// Writes the tree the core reports into `path` (replacing the file); false
// with the reason when no GUI is built or the file cannot be written.
bool WriteObjectTree(const std::string& path, const SViewGeometry& geometry, int32_t& count,
                     std::string& error);

}  // namespace ovix::mp::host
