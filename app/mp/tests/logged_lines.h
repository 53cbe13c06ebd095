// The lines the player's logger hands on while a test's steps run, caught by
// its callback alone (no console, no files, no writer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"

namespace ovix::mp::test_support {

inline std::vector<std::string>& CaughtLogLines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void CatchLogLine(int32_t, int64_t, const char*, const char* text, size_t length, uint32_t,
                         void*) {
    CaughtLogLines().emplace_back(text, length);
}

// The lines logged while `steps` run, the logger's own start and stop lines
// left out.
template <typename F>
std::vector<std::string> LoggedDuring(F&& steps) {
    util::CreateLogger();
    oxalcp::CLog::settings_t settings;
    settings.flags = oxalcp::CLog::flag_ignore_config;
    settings.callback = &CatchLogLine;
    util::GetLogger()->init(&settings);
    CaughtLogLines().clear();
    steps();
    util::StopLogger();
    std::vector<std::string> lines;
    for (const std::string& line : CaughtLogLines())
        if (line.rfind("Logging ", 0) != 0) lines.push_back(line);
    return lines;
}

}  // namespace ovix::mp::test_support
