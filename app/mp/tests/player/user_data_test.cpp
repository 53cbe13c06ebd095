#include "util/user_data.h"

#include <gtest/gtest.h>

namespace ovix::mp {
namespace {

// Counts its own deletions.
struct Counted final : ovix::IDestroyable {
    explicit Counted(int& deletions) : deletions_(deletions) {}
    ~Counted() override { ++deletions_; }
    void Destroy() override { delete this; }
    int& deletions_;
};

TEST(UserData, KindDecidesWhoOwnsTheText) {
    // Kind 1: neither the value nor the text belongs to the record.
    auto* text = new oxa::strings::ow_string<char>("kept");
    int owner = 0;
    (new UserData(UserData::kPointer, reinterpret_cast<intptr_t>(&owner), text))->Destroy();
    EXPECT_EQ(*text, "kept");
    EXPECT_EQ(owner, 0);
    // Kind 2 frees its text (the sanitizer build reports a leak otherwise).
    (new UserData(UserData::kInteger, 7, text))->Destroy();
    UserDataOwned value = MakeIntegerData(42);
    EXPECT_EQ(value->kind, UserData::kInteger);
    EXPECT_EQ(value->value, 42);
}

TEST(SharedRefBox, SecondReleaseOfTwoDeletesOnce) {
    int deletions = 0;
    auto* box = new util::SSharedRefBox{new Counted(deletions), 2, 0};
    EXPECT_EQ(util::ReleaseSharedRef(box), box);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(util::ReleaseSharedRef(box), nullptr);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(util::ReleaseSharedRef(nullptr), nullptr);
}

TEST(GenAiTexts, ReplacedTogether) {
    SetGenAiTexts("style", nullptr);
    EXPECT_EQ(GetGenAiText(0), "style");
    EXPECT_EQ(GetGenAiText(1), "");
    SetGenAiTexts("a", "b");
    EXPECT_EQ(GetGenAiText(1), "b");
}

}  // namespace
}  // namespace ovix::mp
