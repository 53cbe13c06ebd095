// The client's effect-chain operations on a real sub-mix of the 64-bit build.
#include <gtest/gtest.h>

#include <vector>

#include "sfxmini/sfx_mini.h"

namespace {

using namespace ovix::sfx;
using namespace ovix::sfx::mini;

class ClientEffects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(client.InitializeBegin("test", "_64", nullptr, nullptr, nullptr), 0u);
        void* object = nullptr;
        const ovix::SIdRecord id{kSubMixClassId, 1, 0x7c3ee14a};
        ASSERT_EQ(Entries().query_interface(&id, &object), 0u);
        host = static_cast<ISubMix*>(object);
        SAudioFormat format{};
        format.sampleKind = 2;
        format.bitsPerSample = 32;
        format.channels = 2;
        format.channelMask = 0x3;
        format.sampleRate = 48000;
        format.blockAlign = 8;
        ASSERT_EQ(host->Open(client.system, &format), 0u);
    }
    void TearDown() override {
        if (host != nullptr) host->Release();
        client.Shutdown();
    }

    // The effect types along the host's chain.
    std::vector<uint32_t> Types() {
        SEffectChainEntry entries[kMaxChainEntries] = {};
        SEffectChain chain{entries, kMaxChainEntries};
        std::vector<uint32_t> types;
        if (host->GetEffectChain(&chain) != 0) return types;
        for (uint32_t i = 0; i < chain.count; ++i) {
            SEffectDescriptor d{};
            entries[i].effect->GetDescriptor(&d, sizeof d);
            types.push_back(d.EffectType);
            entries[i].effect->Release();
        }
        return types;
    }
    IEffect* Add(uint32_t type, int32_t position) {
        const SEffectDescriptor request = EffectRequest(type);
        const SEffectParams params = DefaultEffectParams(type);
        return client.EffectCreate(host, &request, &params, position);
    }

    System client;
    ISubMix* host = nullptr;
};

TEST_F(ClientEffects, CreateInsertsAppendsReplacesAndDrops) {
    EXPECT_EQ(Add(kEffectEcho, 40), nullptr);
    EXPECT_TRUE(Types().empty());
    for (uint32_t t : {kEffectEcho, kEffectChorus, kEffectFlanger, kEffectPhaser, kEffectReverb})
        ASSERT_NE(Add(t, 31), nullptr);
    ASSERT_NE(Add(kEffectCompressor, 2), nullptr);
    EXPECT_EQ(Types(), (std::vector<uint32_t>{kEffectEcho, kEffectChorus, kEffectCompressor,
                                              kEffectFlanger, kEffectPhaser, kEffectReverb}));
    ASSERT_NE(Add(kEffectAgc, 10), nullptr);  // past the end: appended
    EXPECT_EQ(Types().back(), kEffectAgc);
    ASSERT_NE(Add(kEffectDistortion, -1), nullptr);  // replaces the chain
    EXPECT_EQ(Types(), std::vector<uint32_t>{kEffectDistortion});

    // A full chain: inserting at the front drops the last entry.
    for (int i = 1; i < 32; ++i) ASSERT_NE(Add(kEffectEcho, 31), nullptr);
    ASSERT_EQ(Types().size(), 32u);
    ASSERT_NE(Add(kEffectRingModulator, 0), nullptr);
    const std::vector<uint32_t> types = Types();
    ASSERT_EQ(types.size(), 32u);
    EXPECT_EQ(types[0], kEffectRingModulator);
    EXPECT_EQ(types[1], kEffectDistortion);
}

TEST_F(ClientEffects, RemoveModifyAndFind) {
    for (uint32_t t : {kEffectEcho, kEffectChorus, kEffectEcho}) ASSERT_NE(Add(t, 31), nullptr);
    EXPECT_EQ(client.EffectIndex(host, kEffectEcho), 0);
    EXPECT_EQ(client.EffectIndex(host, kEffectChorus), 1);
    EXPECT_EQ(client.EffectIndex(host, kEffectReverb), -1);

    // By descriptor the names must match too.
    SEffectChainEntry entries[kMaxChainEntries] = {};
    SEffectChain chain{entries, kMaxChainEntries};
    ASSERT_EQ(host->GetEffectChain(&chain), 0u);
    SEffectDescriptor chorus{};
    entries[1].effect->GetDescriptor(&chorus, sizeof chorus);
    for (uint32_t i = 0; i < chain.count; ++i) entries[i].effect->Release();
    EXPECT_EQ(client.EffectIndex(host, &chorus), 1);
    chorus.Name[0] ^= 0x20;
    EXPECT_EQ(client.EffectIndex(host, &chorus), -1);

    SEffectParams echo = DefaultEffectParams(kEffectEcho);
    echo.SetSlotF(0, 0.25f);
    EXPECT_TRUE(client.EffectModify(host, 2, &echo, 0));
    EXPECT_FALSE(client.EffectModify(host, 3, &echo, 0));
    EXPECT_FALSE(client.EffectModify(host, 1, &echo, 0));  // a block of another type

    EXPECT_FALSE(client.EffectRemove(host, 3));
    EXPECT_TRUE(client.EffectRemove(host, 0));
    EXPECT_EQ(Types(), (std::vector<uint32_t>{kEffectChorus, kEffectEcho}));
}

class Order : public IEffectReorderContext {
public:
    explicit Order(std::vector<uint32_t> types) : types_(std::move(types)) {}
    uint32_t GetCount() override { return static_cast<uint32_t>(types_.size()); }
    bool IsAtPosition(const SEffectDescriptor* d, uint32_t position) override {
        return types_[position] == d->EffectType;
    }

private:
    std::vector<uint32_t> types_;
};

TEST_F(ClientEffects, ReorderPutsKnownTypesFirstInTheirOldOrder) {
    for (uint32_t t : {kEffectEcho, kEffectChorus, kEffectReverb, kEffectPhaser})
        ASSERT_NE(Add(t, 31), nullptr);
    Order none({kEffectAgc});
    EXPECT_TRUE(client.EffectChainReorder(host, &none));
    EXPECT_EQ(Types(),
              (std::vector<uint32_t>{kEffectEcho, kEffectChorus, kEffectReverb, kEffectPhaser}));
    Order some({kEffectPhaser, kEffectChorus});
    EXPECT_TRUE(client.EffectChainReorder(host, &some));
    EXPECT_EQ(Types(),
              (std::vector<uint32_t>{kEffectChorus, kEffectPhaser, kEffectEcho, kEffectReverb}));
    Order empty({});
    EXPECT_FALSE(client.EffectChainReorder(host, &empty));
}

TEST(ClientEffectRecords, RequestsAndDefaultBlocks) {
    const SEffectDescriptor d = EffectRequest(kEffectEqualiser);
    EXPECT_EQ(d.InterfaceId, 0xd83875fau);
    EXPECT_EQ(d.FamilyId, 0x7c3ee14au);
    EXPECT_EQ(d.InputChannels[0], -1);
    EXPECT_EQ(d.OutputChannels[2], 8);

    const SEffectParams eq = DefaultEffectParams(kEffectEqualiser);
    EXPECT_EQ(eq.At<uint32_t>(kEqBandCountOffset), 4u);
    const auto band = [&](uint32_t b) {
        return eq.At<SBandRecord>(kEqBandsOffset + b * sizeof(SBandRecord));
    };
    EXPECT_EQ(band(0).kind, static_cast<uint32_t>(kFilterKindLowShelf));
    EXPECT_EQ(band(3).frequency, 6000.0f);
    EXPECT_EQ(band(4).widthForm, 3u);
    EXPECT_EQ(band(55).widthForm, 3u);
    EXPECT_EQ(band(56).widthForm, 0u);

    const SEffectParams comp = DefaultEffectParams(kEffectCompressor);
    EXPECT_EQ(comp.SlotF(1), -12.0f);
    EXPECT_EQ(comp.SlotI(9), static_cast<int32_t>(kFilterKindHighPass));
    EXPECT_EQ(comp.SlotF(12), 0.707107f);
    EXPECT_EQ(DefaultEffectParams(kEffectPhaser).SlotI(1), 6);
    EXPECT_EQ(DefaultEffectParams(kEffectReverb).SlotI(14), 1);
    const SEffectParams custom = DefaultEffectParams(kEffectCustom);
    EXPECT_EQ(custom.EffectType, static_cast<uint32_t>(kEffectCustom));
    EXPECT_EQ(custom.Slots[0], 0u);
}

}  // namespace
