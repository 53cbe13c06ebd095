/*
 * Translates a result code into fixed English text by using the code as an index into a table. Row
 * order is therefore the mapping, and an inserted row would shift every later code.
 */
#include "sfx/result.h"

namespace ovix::sfx::core {
namespace {

// Shared by the gaps in the table and by codes beyond its end.
constexpr const char* kUndefined = "Undefined error";

// Codes 5, 6, 7, 9, 10, 11 and 29 to 33 have no text of their own although
// some of them are in use.
constexpr const char* kTexts[35] = {
    "No error",
    "Failed with unknown reason",
    "No free memory available for operation to complete",
    "Invalid function parameter/argument",
    "Invalid handle",
    kUndefined,
    kUndefined,
    kUndefined,
    "Not found",
    kUndefined,
    kUndefined,
    kUndefined,
    "Invalid file",
    "Invalid interface version",
    "Failed operation: access violation",
    "Failed creating decoder",
    "Failed creating encoder",
    "Invalid filter/effect slot",
    "Failed operation attempt on invalid device object",
    "Failed creating valid capturing device",
    "Failed operation with third-party library",
    "Default sound device not present",
    "Audio format not found",
    "Audio codec not found",
    "Dependant library not found",
    "Failed reading sound stream",
    "Failed writing sound stream",
    "Failed seeking sound stream",
    "Failed codec: bad sample bitsize",
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    "Unsupported audio data format",
};

}  // namespace

// Never returns null, and the text needs no freeing. Code 34 is the last row; 35 and above get the
// undefined text.
const char* ResultText(uint32_t code) {
    return code < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[code] : kUndefined;
}

}  // namespace ovix::sfx::core
