#include "util/documents/json_text.h"

#include <exception>
#include <memory>

namespace ovix::mp::util {

bool ParseJsonText(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    // Past the limit jsoncpp throws, before it recurses any deeper.
    builder["stackLimit"] = kMaxJsonDepth;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace ovix::mp::util
