// The JSON texts the settings keep (audio profiles, the effect chain's
// plug-in states, output devices) come from stored rows that may be
// damaged: one strict read that never throws.
//
// Threads: stateless; any thread.
#pragma once

#include <json/json.h>

#include <string>

namespace ovix::mp::settings {

// True when `text` is one whole JSON value, read into `out`.
bool ParseJsonText(const std::string& text, Json::Value& out);

}  // namespace ovix::mp::settings
