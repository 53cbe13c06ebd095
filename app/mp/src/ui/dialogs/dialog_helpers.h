// Helpers the screens share on top of the dialog framework: short formatted
// texts, upper-cased titles, the list dialog's title, the row of an FTP
// server profile, and the rounding of the set-up dialogs' values. They are
// player utilities that need the dialog types or serve the dialogs alone,
// so they live with them.
//
// Threads: the main thread only (they touch dialog and list graphics).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "oxalib/fstring.h"
#include "ui/dialogs/list_view.h"

namespace ovix::mp {
class IListViewDialog;
}

namespace ovix::mp::util {

// printf-style formatting into a 16-byte buffer: at most 15 characters, always
// terminated. The number of characters written.
int FormatShort(char (&buffer)[16], const char* format, ...) __attribute__((format(printf, 2, 3)));

// printf-style formatting into a 64-byte buffer: at most 63 characters,
// always terminated, also when the text was cut; a failed format leaves it
// empty. The buffer, for use in an expression.
char* FormatBuffer64(char (&buffer)[64], const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The same into `size` bytes (at least 1) from a va_list: at most size - 1
// characters, always terminated; a failed format leaves the buffer empty.
int FormatBounded(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// round(value) half away from zero, saturated to the 32-bit range (0 for
// NaN): how a set-up dialog turns a computed value or slider place into a
// whole number.
int32_t RoundToInt32(double value);

// Sets a list dialog's title text to the UTF-8 title (`length` bytes, or up
// to the terminator when 0), upper-cased; when the dialog has its title label
// the label shows it and is placed for the current layout (3 wide, else 1).
// A null title (or dialog) changes nothing.
void SetDialogTitle(IListViewDialog* dialog, const char* title, std::size_t length);

// Fills the row of the FTP server profile of a source: the title "FTP" (with
// ": " and the number of clients while the server runs for this source and
// has clients), its colour, the address, login and password lines, the
// plain-FTP warning and the switch (on for the server's current source). A
// null entry does nothing.
void FillFtpServerEntry(ListView::ListEntry* entry, uint32_t source_id);

// The description an FTP server row is made with: a row takes its height
// from the lines it is made with, so it holds as many as the filled row.
inline constexpr const char kFtpServerEntryLines[] = "-/-\n-/-\n-/-\n-/-";

}  // namespace ovix::mp::util
