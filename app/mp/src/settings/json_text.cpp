/*
 * Runs a JsonCpp reader over the text's full length and turns both a parse error and a thrown
 * std::exception into false, dropping the error text.
 */
#include "settings/json_text.h"

#include <exception>
#include <memory>

namespace ovix::mp::settings {

bool ParseJsonText(const std::string& text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace ovix::mp::settings
