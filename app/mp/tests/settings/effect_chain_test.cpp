// The effect plug-in chain store: effects.xml checked with xmllint (and its
// blobs decoded by base64), the profile's array of enabled plug-ins, the
// refusals, and the order in which a reset takes plug-ins out of the chain
// before their states go.
#include "settings/effect_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "settings/effect_keys.h"
#include "settings/settings_host.h"

namespace ovix::mp {
namespace {

sfx::SEffectDescriptor Descriptor(uint32_t interfaceId, const char* name, const char* vendor) {
    sfx::SEffectDescriptor d{};
    d.InterfaceId = interfaceId;
    d.FamilyId = 3;
    d.Version = 1;
    d.EffectType = sfx::kEffectCustom;
    std::strncpy(d.Name, name, sizeof d.Name);
    std::strncpy(d.Vendor, vendor, sizeof d.Vendor);
    return d;
}

// Stands for the player's chain: records each call, and what the store still
// held when the call came.
class ChainHost final : public settings::ISettingsHost {
public:
    sfx::IEffect* UpdatePluginEffect(bool& active, uint64_t key, const sfx::SEffectParams* params,
                                     const sfx::SEffectDescriptor*) override {
        calls.push_back({key, params != nullptr, store != nullptr && store->FindState(key)});
        if (params != nullptr) {
            firstWords.push_back(params->EffectType);
            uint32_t second = 0;
            std::memcpy(&second, reinterpret_cast<const uint8_t*>(params) + 4, 4);
            secondWords.push_back(second);
        }
        active = params != nullptr;
        return nullptr;
    }
    struct SCall {
        uint64_t key;
        bool on;
        bool stateHeld;
    };
    std::vector<SCall> calls;
    std::vector<uint32_t> firstWords, secondWords;
    CVstMgr* store = nullptr;
};

std::string ChainTool(const std::vector<std::string>& command, const std::string& scratch) {
    const std::string output = scratch + ".tool.out";
    const bool ok = kestrov::testing::Run(command, output, "");
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(output);
    std::string text = ok ? std::string(bytes.begin(), bytes.end()) : "<failed>";
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class EffectChain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        settings::SetSettingsHost(&host_);
    }
    void TearDown() override { settings::SetSettingsHost(nullptr); }

    // A store whose registry offers the given effects (one module).
    void Offer(CVstMgr& store, std::vector<sfx::SEffectDescriptor> effects) {
        store.SetFolder(dir_.path());
        store.SetModuleEnumerator([effects] {
            CVstMgr::SModule module;
            module.id = 1;
            module.effects = effects;
            return std::vector<CVstMgr::SModule>{module};
        });
    }
    std::string File() const { return dir_.File(CVstMgr::kFileName); }
    std::string XPath(const std::string& expression) {
        return ChainTool({"xmllint", "--xpath", expression, File()}, File());
    }
    // The bytes of a Base64 text, decoded by the base64 tool.
    std::string Decoded(const std::string& text) {
        const std::string in = dir_.File("blob.b64"), out = dir_.File("blob.bin");
        kestrov::testing::WriteFile(in, text);
        if (!kestrov::testing::Run({"base64", "-d", in}, out, "")) return "<failed>";
        const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(out);
        return std::string(bytes.begin(), bytes.end());
    }

    kestrov::testing::TempDir dir_{"effects"};
    ChainHost host_;
    const sfx::SEffectDescriptor half_ = Descriptor(11, "Half", "Kestrov Tests");
    const sfx::SEffectDescriptor echo_ = Descriptor(12, "Echo", "Kestrov Tests");
};

TEST_F(EffectChain, ABlobReachesTheFileAndComesBackInANewStore) {
    const std::string blob("state\0with\xff bytes", 17);
    {
        CVstMgr store;
        Offer(store, {half_, echo_});
        store.Reload(true);
        ASSERT_TRUE(store.SetEffectEnabled(half_, true));
        CVstMgr::EffectState* state = store.FindState(settings::MakeEffectKey(half_));
        ASSERT_NE(state, nullptr);
        state->blob.assign(blob.begin(), blob.end());
        state->changed = true;
        store.Commit();
        EXPECT_FALSE(store.IsEffectEnabled(half_));
        EXPECT_FALSE(state->changed);
    }
    // The file as written: well formed, one element, its blob in Base64.
    EXPECT_EQ(ChainTool({"xmllint", "--noout", File()}, File()), "");
    EXPECT_EQ(XPath("string(/settings/@version)"), "1");
    EXPECT_EQ(XPath("count(/settings/effect)"), "1");
    EXPECT_EQ(XPath("string(/settings/effect/@type)"), "vst3");
    EXPECT_EQ(XPath("string(/settings/effect/@iid)"), "11.3.1");
    EXPECT_EQ(XPath("string(/settings/effect/@name)"), "Half");
    EXPECT_EQ(XPath("string(/settings/effect/@vendor)"), "Kestrov Tests");
    EXPECT_EQ(Decoded(XPath("string(/settings/effect)")), blob);

    CVstMgr later;
    Offer(later, {half_, echo_});
    later.Reload(true);
    const CVstMgr::EffectState* state = later.FindState(settings::MakeEffectKey(half_));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(std::string(state->blob.begin(), state->blob.end()), blob);
}

TEST_F(EffectChain, FileUpkeepOnRead) {
    const std::string half =
        "<effect type=\"vst3\" iid=\"11.3.1\" name=\"Half\" vendor=\"Kestrov "
        "Tests\">";
    kestrov::testing::WriteFile(
        File(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings version=\"1\">\n" + half +
                    "Zmlyc3Q=</effect>\n" + half +
                    "c2Vjb25k</effect>\n"
                    "<effect type=\"vst3\" iid=\"99.3.1\" name=\"Gone\" vendor=\"X\">Z29uZQ==</"
                    "effect>\n"
                    "<effect type=\"vst3\" iid=\"11.3\" name=\"Half\" vendor=\"Kestrov "
                    "Tests\">YmFk</effect>\n"
                    // No three unsigned 32-bit decimals either: a sign, a
                    // blank, a word that wraps to 11.
                    "<effect type=\"vst3\" iid=\"11.-3.1\" name=\"Half\" vendor=\"Kestrov "
                    "Tests\">YmFk</effect>\n"
                    "<effect type=\"vst3\" iid=\"11. 3.1\" name=\"Half\" vendor=\"Kestrov "
                    "Tests\">YmFk</effect>\n"
                    "<effect type=\"vst3\" iid=\"4294967307.3.1\" name=\"Half\" "
                    "vendor=\"Kestrov Tests\">YmFk</effect>\n"
                    "</settings>\n");
    CVstMgr store;
    Offer(store, {half_});
    store.Reload(true);
    // The first twin set the blob; the second twin and the element of an
    // effect no module offered were removed and the file saved again; the
    // elements whose iid does not parse are left alone.
    const CVstMgr::EffectState* state = store.FindState(settings::MakeEffectKey(half_));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(std::string(state->blob.begin(), state->blob.end()), "first");
    EXPECT_EQ(XPath("count(/settings/effect)"), "5");
    EXPECT_EQ(XPath("string(/settings/effect[1])"), "Zmlyc3Q=");
    EXPECT_EQ(XPath("string(/settings/effect[2]/@iid)"), "11.3");
    EXPECT_EQ(XPath("string(/settings/effect[3]/@iid)"), "11.-3.1");
    EXPECT_EQ(XPath("string(/settings/effect[4]/@iid)"), "11. 3.1");
    EXPECT_EQ(XPath("string(/settings/effect[5]/@iid)"), "4294967307.3.1");

    // An effect offered earlier in the run and no longer installed keeps its
    // element and its blob; it cannot be switched on.
    Offer(store, {});
    store.Reload(true);
    EXPECT_EQ(XPath("count(/settings/effect[@name='Half'])"), "5");
    state = store.FindState(settings::MakeEffectKey(half_));
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->installed);
    EXPECT_EQ(std::string(state->blob.begin(), state->blob.end()), "first");
    EXPECT_FALSE(store.SetEffectEnabled(half_, true));
    EXPECT_TRUE(host_.calls.empty());
}

TEST_F(EffectChain, ProfileArrayAndTheBlockOfAnEffect) {
    CVstMgr store;
    Offer(store, {half_, echo_});
    store.Reload(true);
    std::string json;
    EXPECT_TRUE(store.WriteEffectStates(json));
    EXPECT_EQ(json, "[]");

    const uint64_t key = settings::MakeEffectKey(echo_);
    const std::string array = "[{\"type\":\"vst3\",\"guid\":" + std::to_string(key) +
                              ",\"enabled\":true,\"visible\":false},"
                              "{\"type\":\"other\",\"guid\":1,\"enabled\":true,\"visible\":true},"
                              "{\"type\":\"vst3\",\"guid\":77,\"enabled\":true,\"visible\":true},"
                              "{\"type\":\"vst3\",\"enabled\":true,\"visible\":true}]";
    store.ReadEffectStates(array);
    EXPECT_TRUE(store.IsEffectEnabled(echo_));
    EXPECT_FALSE(store.IsEffectEnabled(half_));
    // The block names the plug-in: type 20, then the key's high word.
    ASSERT_EQ(host_.firstWords.size(), 1u);
    EXPECT_EQ(host_.firstWords[0], 20u);
    EXPECT_EQ(host_.secondWords[0], static_cast<uint32_t>(key >> 32));
    ASSERT_TRUE(store.WriteEffectStates(json));
    EXPECT_EQ(json, "[{\"enabled\":true,\"guid\":" + std::to_string(key) +
                        ",\"type\":\"vst3\",\"visible\":false}]");
    // Not an array: nothing changes.
    store.ReadEffectStates("{\"type\":\"vst3\"}");
    EXPECT_TRUE(store.IsEffectEnabled(echo_));

    // The entry of a plug-in not installed in this run stays in the array;
    // an installed one that is off goes.
    const std::string kept = "{\"type\":\"vst3\",\"guid\":77,\"enabled\":true,\"visible\":true}";
    json = "[" + kept +
           ",{\"type\":\"vst3\",\"guid\":" + std::to_string(settings::MakeEffectKey(half_)) +
           ",\"enabled\":true,\"visible\":false}]";
    ASSERT_TRUE(store.WriteEffectStates(json));
    EXPECT_EQ(json,
              "[{\"enabled\":true,\"guid\":77,\"type\":\"vst3\",\"visible\":true},"
              "{\"enabled\":true,\"guid\":" +
                  std::to_string(key) + ",\"type\":\"vst3\",\"visible\":false}]");
}

TEST_F(EffectChain, ResetTakesEnabledPluginsOutBeforeTheirStatesGo) {
    CVstMgr store;
    host_.store = &store;
    Offer(store, {half_, echo_});
    store.Reload(true);
    ASSERT_TRUE(store.SetEffectEnabled(half_, true));
    host_.calls.clear();
    store.ResetAndReload();
    ASSERT_EQ(host_.calls.size(), 1u);
    EXPECT_EQ(host_.calls[0].key, settings::MakeEffectKey(half_));
    EXPECT_FALSE(host_.calls[0].on);
    EXPECT_TRUE(host_.calls[0].stateHeld);
    // After the reload the effects are offered again, all off.
    EXPECT_FALSE(store.IsEffectEnabled(half_));
    EXPECT_NE(store.FindState(settings::MakeEffectKey(half_)), nullptr);
}

}  // namespace
}  // namespace ovix::mp
