// The one JSON read: whole values, damaged texts refused without a throw,
// and the nesting limit at it, one past it and 50,000 levels deep, in arrays
// and in objects.
#include "util/documents/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ovix::mp::util {
namespace {

// A number inside `containers` arrays, or objects under the key "k": it is
// containers + 1 values deep.
std::string Nested(int containers, bool objects) {
    std::string text;
    for (int i = 0; i < containers; ++i) text += objects ? "{\"k\":" : "[";
    text += "1";
    for (int i = 0; i < containers; ++i) text += objects ? "}" : "]";
    return text;
}

TEST(JsonText, ReadsUpToTheNestingLimitAndIsDamagedPastIt) {
    for (bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        struct Case {
            int containers;
            bool reads;
        } cases[] = {
            {0, true},
            {kMaxJsonDepth - 1, true},
            {kMaxJsonDepth, false},
            {50000, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.containers);
            Json::Value value;
            EXPECT_EQ(ParseJsonText(Nested(c.containers, objects), value), c.reads);
            if (!c.reads) continue;
            const Json::Value* inner = &value;
            for (int i = 0; i < c.containers; ++i) inner = objects ? &(*inner)["k"] : &(*inner)[0];
            EXPECT_EQ(inner->asInt(), 1);
        }
    }
}

TEST(JsonText, DamagedTextsAreRefused) {
    for (const char* text : {"", "{", "[1,", "{\"a\":}", "nul", "\"open"}) {
        Json::Value value;
        EXPECT_FALSE(ParseJsonText(text, value)) << text;
    }
    Json::Value value;
    ASSERT_TRUE(ParseJsonText("{\"a\": [1, {\"b\": \"c\"}]}", value));
    EXPECT_EQ(value["a"][1]["b"].asString(), "c");
}

}  // namespace
}  // namespace ovix::mp::util
