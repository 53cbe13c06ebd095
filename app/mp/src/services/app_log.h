// The application logger and the log sinks handed to the engine, the graphics
// module and the networking core.
//
// Threads: the logger is made and stopped on the thread of the core's start
// and stop entries; the sinks may be called from any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "oxalib/debug.h"

namespace oxalcp {
class CLog;
}

namespace ovix::mp::util {

// Makes the logger when there is none; it is deleted when the process exits.
void CreateLogger();
// Stops (does not delete) the logger.
void StopLogger();
oxalcp::CLog* GetLogger();
// A warning of `area` ("UPNP", "MP") through the logger's own formatting,
// checked by the compiler as printf's; nothing while there is no logger.
void LogWarning(const char* area, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);
// A line of `area` at `level` through the logger's own formatting, for an
// area's own printf-checked logging function; nothing while there is no
// logger. `args` is left to the caller to end.
void LogFormatLine(int level, const char* area, const char* format, std::va_list args);
// A line of `area` at `level` formatted by the C library's printf (not the
// logger's own formatting) and cut to `limit` - 1 bytes; nothing while
// there is no logger.
void LogCutLine(int level, const char* area, std::size_t limit, const char* format,
                std::va_list args);

// Log sinks handed to the other modules.
void DiscardTrace(const char* text);
void PrintTrace(int level, const char* tag, const char* text);
void LogSfxText(uint32_t level, const char* text);
void LogGfxText(uint32_t level, const char* text);
void LogNetText(uint32_t level, const char* text);
void LogSfxError(int32_t id, const char* what);
void LogGfxError(int32_t id, const char* what);
void LogNetError(int32_t id, const char* what);

}  // namespace ovix::mp::util
