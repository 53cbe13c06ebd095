// Shell words: whatever a path holds, sh hands the program the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace {

TEST(ShellWord, ShGivesBackTheSameBytes) {
    const std::vector<std::string> texts = {
        "/tmp/Kestrov \xC3\x9C/src",
        "it's",
        "'",
        "''",
        "$HOME `id` $(id) \\ \" ; | & > < * ? [a] ~ #",
        "tab\there\nline",
        "-n",
        "",
    };
    for (const std::string& text : texts) {
        std::string out;
        ASSERT_TRUE(kestrov::testing::RunCapture(
            {"sh", "-c", "printf '%s' " + kestrov::testing::ShellWord(text)}, out))
            << text;
        EXPECT_EQ(out, text);
    }
}

}  // namespace
