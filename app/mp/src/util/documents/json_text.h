// The one way the player reads a JSON text: the settings' stored rows (audio
// profiles, the effect chain's plug-in states, output devices, buttons),
// stored network entries, server replies and the music-library manifest. Any
// of them may be damaged: the read never throws, and it has a limit on
// nesting.
//
// Threads: stateless; any thread.
#pragma once

#include <json/json.h>

#include <string>

namespace ovix::mp::util {

// The deepest nesting of values a text may have (a number in 63 arrays is
// 64 deep). jsoncpp reads by recursion, a few C stack frames a level, and
// frees a value the same way; nothing the player reads nests past a handful
// of levels. A deeper text is damaged.
inline constexpr int kMaxJsonDepth = 64;

// True when `text` reads as a JSON value, by jsoncpp's default rules and
// nested at most kMaxJsonDepth deep, into `out`.
bool ParseJsonText(const std::string& text, Json::Value& out);

}  // namespace ovix::mp::util
