// The client's effect operations: a chain is read whole into a fixed array,
// changed there and written back whole under the host's own lock.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "sfx/result.h"
#include "sfx/voice.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::sfx::mini {
namespace {

// A chain read from a host: the entries with one reference each for us,
// released when the copy goes.
class ChainCopy {
public:
    ChainCopy() = default;
    // Each early return in the operations below relies on this destructor to give the references
    // back, so no path has to release them by hand.
    ~ChainCopy() { ReleaseAll(); }
    ChainCopy(const ChainCopy&) = delete;
    ChainCopy& operator=(const ChainCopy&) = delete;

    // Fills an empty copy. A second call on a copy still holding entries would overwrite the
    // pointers without releasing them, so call ReleaseAll first. The chain's count field carries
    // the capacity in and the number of entries out.
    uint32_t Read(ISource* host) {
        SEffectChain chain{entries, kMaxChainEntries};
        const uint32_t r = host->GetEffectChain(&chain);
        // A failed read counts as no entries, so the destructor releases nothing and a loop over
        // the copy does no work.
        count = r == result::kOk ? chain.count : 0;
        return r;
    }
    void ReleaseAll() {
        for (uint32_t i = 0; i < count; ++i) {
            if (entries[i].effect != nullptr) entries[i].effect->Release();
        }
        // With the count at zero, a later call, the destructor's included, cannot release the same
        // references twice.
        count = 0;
    }

    SEffectChainEntry entries[kMaxChainEntries] = {};
    uint32_t count = 0;
};

// The host's chain read for `operation` (its name in the log); false, and
// the log says so, when the host does not give it.
bool ReadChainFor(const System& system, ChainCopy& chain, ISource* host, const char* operation) {
    if (chain.Read(host) == result::kOk) return true;
    system.Log(2, "System::%s: failed getting effect chain", operation);
    return false;
}

// Replaces the host's whole chain; a count of 0, as after removing the last effect, hands over an
// empty one. The host takes its own references, so the caller still owns whatever it held. Reading
// and writing are two separate host calls: a change made to the chain between them would be
// overwritten, which is why callers depend on the player's global lock.
uint32_t WriteChain(ISource* host, SEffectChainEntry* entries, uint32_t count) {
    const SEffectChain chain{entries, count};
    return host->SetEffectChain(&chain);
}

// The output may be used only when this returns true. A null effect, which a chain entry may hold,
// is answered with false like a failed query.
bool ReadDescriptor(IEffect* effect, SEffectDescriptor* out) {
    return effect != nullptr && effect->GetDescriptor(out, sizeof *out) == result::kOk;
}

// Stores the values in consecutive slots from `first` on. Whole numbers in the list are stored as
// floats too, so a slot meant to hold an integer has to go through SetSlotI.
void PutFloats(SEffectParams& p, uint32_t first, std::initializer_list<float> values) {
    for (float v : values) p.SetSlotF(first++, v);
}

}  // namespace

// Builds a request by type alone, in the form EffectCreate hands to the engine's query_interface
// entry.
SEffectDescriptor EffectRequest(uint32_t type) {
    SEffectDescriptor d{};
    d.InterfaceId = kEffectInterfaceId;
    d.Version = kEffectInterfaceVersion;
    d.FamilyId = kEngineFamily;
    d.EffectType = type;
    // Inputs and outputs get the same triple. EffectCreate reads element 1 of the output triple as
    // the least channel count for the new chain entry, so a request built here asks for at least
    // 1.
    for (int32_t* triple : {d.InputChannels, d.OutputChannels}) {
        triple[0] = -1;
        triple[1] = 1;
        triple[2] = 8;
    }
    return d;
}

// Slot positions and the float or integer kind of each slot are part of the effect's block layout:
// a value moved by one slot, or written as the other kind, would be read as something else.
SEffectParams DefaultEffectParams(uint32_t type) {
    SEffectParams p{};
    p.EffectType = type;
    switch (type) {
        case kEffectReverb:
            PutFloats(p, 0,
                      {1.0f, -1000, -100, 0, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100, 100,
                       5000, -5.23f});
            // The 14 floats above fill slots 0 to 13, so the integer follows at 14.
            p.SetSlotI(14, 1);
            break;
        case kEffectChorus:
            PutFloats(p, 0, {0.5f, 1.0f, 90, 1.1f, 0.1f, 0.25f, 0.016f});
            break;
        case kEffectDistortion:
            PutFloats(p, 0, {0.2f, -26, 8000, 3600, 3600});
            break;
        case kEffectEcho:
            PutFloats(p, 0, {0.5f, 0.1f, 0.1f, 0.5f, 0.5f, -1.0f});
            break;
        case kEffectFlanger:
            PutFloats(p, 0, {0.5f, 1.0f, 0, 0.27f, 1.0f, -0.5f, 0.002f});
            break;
        case kEffectPhaser:
            // Slot 1 is an integer between floats, so the block is written in three steps: slot 0,
            // slot 1, then seven floats in slots 2 to 8.
            p.SetSlotF(0, 1.0f);
            p.SetSlotI(1, 6);
            PutFloats(p, 2, {0, 0, 0.5f, 0.1f, 0.7f, 440, 1600});
            break;
        case kEffectVocalMorpher:
            PutFloats(p, 0, {0, 1.41f, 0, 10, 0, 0});
            break;
        case kEffectPitchShifter:
            p.SetSlotI(0, 0);
            PutFloats(p, 1, {12, 0});
            p.SetSlotI(3, 0);
            p.SetSlotI(4, 0);
            break;
        case kEffectRingModulator:
            PutFloats(p, 0, {0, 440, 800});
            break;
        case kEffectAutoWah:
            PutFloats(p, 0, {0.06f, 0.06f, 1000, 18});
            break;
        case kEffectAgc:
            PutFloats(p, 0, {0, 0.08f, -90, 90});
            break;
        case kEffectCompressor:
            // Eight floats fill slots 0 to 7; slots 8, 9 and 11 are integers, slot 10 a float, and
            // the last two floats land in 12 and 13.
            PutFloats(p, 0, {2, -12, 100, 10, 250, 10, 5, 2});
            p.SetSlotI(8, 0);
            p.SetSlotI(9, kFilterKindHighPass);
            p.SetSlotF(10, 100);
            p.SetSlotI(11, 0);
            PutFloats(p, 12, {0.707107f, 0});
            break;
        case kEffectEqualiser: {
            p.Put<uint32_t>(kEqBandCountOffset, 4);
            p.Put<uint32_t>(kEqSetCountOffset, 0);
            const SBandRecord defaults[4] = {{kFilterKindLowShelf, 250, 0, 1.0f, 0},
                                             {kFilterKindPeakingEQ, 500, 1, 1.0f, 0},
                                             {kFilterKindPeakingEQ, 3000, 1, 1.0f, 0},
                                             {kFilterKindHighShelf, 6000, 0, 1.0f, 0}};
            // All 56 band records are written although the band count is 4: records 0 to 3 come
            // from the table, 4 to 55 get the same filler record.
            for (uint32_t b = 0; b < 56; ++b) {
                const SBandRecord band = b < 4 ? defaults[b] : SBandRecord{0, 0, 3, 0, 0};
                p.Put(kEqBandsOffset + b * sizeof(SBandRecord), band);
            }
            break;
        }
        default:
            break;  // the other types take a block that holds only the type
    }
    return p;
}

// Makes the effect, initializes it, then builds the new chain in `fresh` and writes it in one
// call. An effect that cannot be created or initialized therefore leaves the host's chain
// untouched.
IEffect* System::EffectCreate(ISource* host, const SEffectDescriptor* descriptor,
                              const SEffectParams* params, int32_t position) {
    // Positions above 31 would fall outside the 32-entry array. The bound check must come before
    // Entries() is used, since its function pointers are null while no build is bound.
    if (position > 31 || host == nullptr || !IsBound() || descriptor == nullptr) return nullptr;
    void* object = nullptr;
    if (Entries().query_interface(descriptor->IdRecord(), &object) != result::kOk ||
        object == nullptr)
        return nullptr;
    // Ours until the call leaves: the chain takes its own reference, and the
    // answer is a pointer borrowed from the chain.
    const ovix::auto_deref_ptr<IEffect> effect(static_cast<IEffect*>(object));
    uint32_t r = effect->Initialize(descriptor, params);
    if (r != result::kOk) {
        Log(2, "System::EffectCreate: failed initializing effect[%u]: error[%u]",
            descriptor->EffectType, r);
        return nullptr;
    }
    SAudioFormat format{};
    format.sampleKind = kSampleKindUnknown;
    host->GetFormat(&format);

    ChainCopy old;
    SEffectChainEntry fresh[kMaxChainEntries] = {};
    // A negative position skips the read below, so `old` stays empty, the count stays 0 and the
    // new effect becomes the sole entry at slot 0.
    const uint32_t at = position < 0 ? 0 : static_cast<uint32_t>(position);
    uint32_t count = 0;
    if (position >= 0) {
        r = old.Read(host);
        if (r != result::kOk)
            Log(2, "System::EffectCreate: failed getting effect chain: error[%u]", r);
        // Copy the old entries around a free slot at the position; an entry
        // pushed past the end of a full chain drops out.
        for (uint32_t i = 0; i < old.count; ++i) {
            // With four old entries and position 2, entries 0 and 1 keep their places, the count
            // skips from 2 to 3, and entries 2 and 3 land in 3 and 4, for a count of 5. The skip
            // happens once, as the count is past the position afterwards.
            if (count == at) ++count;
            if (count < kMaxChainEntries) fresh[count++] = old.entries[i];
        }
    }
    // Inside the copied entries the slot was left free; else append.
    const uint32_t slot = at < count ? at : count++;
    const uint32_t wanted = static_cast<uint32_t>(
        descriptor->OutputChannels[1] > 0 ? descriptor->OutputChannels[1] : 0);
    // The entry's channel count is the larger of the descriptor's wish and the host's own: a wish
    // of 1 on a six-channel host gives 6. The entries in `fresh` are borrowed from `old` and
    // `effect`, which both live until the return, past the write.
    fresh[slot] = {effect.get(), 1, wanted > format.channels ? wanted : format.channels};
    r = WriteChain(host, fresh, count);
    if (r != result::kOk) {
        Report(r, "EffectCreate", 1471);
        Log(2, "System::EffectCreate: failed assigning effect[%u] to chain: error[%u]",
            descriptor->EffectType, r);
    }
    // The pointer stays valid only as long as the chain, or someone else, holds the effect; a
    // caller that wants to keep it must take a reference.
    return r == result::kOk ? effect.get() : nullptr;
}

bool System::EffectRemove(ISource* host, int32_t index) {
    if (host == nullptr || index < 0) return false;
    ChainCopy chain;
    if (!ReadChainFor(*this, chain, host, "EffectRemove")) return false;
    const auto i = static_cast<uint32_t>(index);
    // Also covers an empty chain, and keeps the subtraction in the move below from wrapping.
    if (i >= chain.count) return false;
    // Kept aside because the move overwrites this entry, and with it the copy's only record of the
    // reference.
    IEffect* removed = chain.entries[i].effect;
    std::memmove(&chain.entries[i], &chain.entries[i + 1],
                 (chain.count - i - 1) * sizeof(SEffectChainEntry));
    // Removing index 1 of 4 moves two entries down and leaves a stale duplicate in slot 3.
    // Lowering the count keeps the destructor from releasing that duplicate, so the removed effect
    // needs its own release below.
    --chain.count;
    const uint32_t r = WriteChain(host, chain.entries, chain.count);
    // Released on success and failure alike, and only after the write, so the object stays alive
    // while the host swaps its chain.
    if (removed != nullptr) removed->Release();
    if (r != result::kOk) {
        Report(r, "EffectRemove", 1517);
        Log(2, "System::EffectRemove: failed setting modified effect chain back");
    }
    return r == result::kOk;
}

// The one operation that does not write the chain back: the copy points at the same effect objects
// the host runs, so setting the parameters there is enough.
bool System::EffectModify(ISource* host, int32_t index, const SEffectParams* params,
                          uint32_t /*mode*/) {
    if (host == nullptr || index < 0) return false;
    ChainCopy chain;
    if (!ReadChainFor(*this, chain, host, "EffectModify")) return false;
    const auto i = static_cast<uint32_t>(index);
    if (i >= chain.count || chain.entries[i].effect == nullptr) return false;
    if (chain.entries[i].effect->SetParameters(params) != result::kOk) {
        Log(2, "System::EffectModify: failed setting effect parameters");
        return false;
    }
    return true;
}

// Gives the position of the first match. -1 stands for a null host, an unreadable chain and no
// match alike; of these, only the unreadable chain is logged.
int32_t System::EffectIndex(ISource* host, uint32_t effect_type) {
    if (host == nullptr) return -1;
    ChainCopy chain;
    if (!ReadChainFor(*this, chain, host, "EffectIndex")) return -1;
    for (uint32_t i = 0; i < chain.count; ++i) {
        SEffectDescriptor d{};
        // An effect whose descriptor cannot be read matches no type.
        if (ReadDescriptor(chain.entries[i].effect, &d) && d.EffectType == effect_type)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Stricter than the overload by type: interface, version, family, name and vendor must agree too.
// The text comparisons are bounded by the field sizes, so a field filled to its last character is
// not read past its end.
int32_t System::EffectIndex(ISource* host, const SEffectDescriptor* wanted) {
    if (host == nullptr || wanted == nullptr) return -1;
    ChainCopy chain;
    if (!ReadChainFor(*this, chain, host, "EffectIndex")) return -1;
    for (uint32_t i = 0; i < chain.count; ++i) {
        SEffectDescriptor d{};
        if (!ReadDescriptor(chain.entries[i].effect, &d)) continue;
        if (d.EffectType == wanted->EffectType && d.InterfaceId == wanted->InterfaceId &&
            d.Version == wanted->Version && d.FamilyId == wanted->FamilyId &&
            std::strncmp(d.Name, wanted->Name, sizeof d.Name) == 0 &&
            std::strncmp(d.Vendor, wanted->Vendor, sizeof d.Vendor) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool System::EffectChainReorder(ISource* host, IEffectReorderContext* context) {
    if (host == nullptr || context == nullptr) return false;
    const uint32_t known_types = context->GetCount();
    // An order without types is refused before the host is asked for anything.
    if (known_types == 0) return false;
    ChainCopy chain;
    const uint32_t r = chain.Read(host);
    if (r != result::kOk) {
        Log(2, "System::EffectChainReorder: failed getting effect chain: error[%u]", r);
        return false;
    }
    // Nothing to reorder counts as success, and the host gets no write.
    if (chain.count == 0) return true;
    // Holds plain copies of the entries with no references of their own; `chain` must stay alive
    // until the write is done.
    SEffectChainEntry ordered[kMaxChainEntries] = {};
    uint32_t n = 0;
    std::vector<SEffectChainEntry> held_back;
    for (uint32_t i = 0; i < chain.count; ++i) {
        SEffectDescriptor d{};
        bool known = false;
        if (ReadDescriptor(chain.entries[i].effect, &d)) {
            for (uint32_t p = 0; p < known_types && !known; ++p)
                known = context->IsAtPosition(&d, p);
        }
        if (known)
            ordered[n++] = chain.entries[i];
        else
            held_back.push_back(chain.entries[i]);
    }
    // Entries of unlisted types, and those whose descriptor cannot be read, are not dropped: they
    // follow the known ones in the order they had before.
    for (const SEffectChainEntry& e : held_back) ordered[n++] = e;
    const uint32_t w = WriteChain(host, ordered, n);
    if (w != result::kOk) {
        Report(w, "EffectChainReorder", 1865);
        Log(2, "System::EffectChainReorder: failed getting effect chain: error[%u]", w);
    }
    return w == result::kOk;
}

// Without a host `*out` is left as it was; otherwise it is set, to null on failure. The pointer is
// borrowed from the chain, so the caller must not release it.
void Effect::Create(const SEffectDescriptor* descriptor, const SEffectParams* params, IEffect** out,
                    int32_t position) {
    if (host_ == nullptr) return;
    IEffect* e = System::Instance().EffectCreate(host_, descriptor, params, position);
    if (out != nullptr) *out = e;
}

void Effect::CreateOfType(uint32_t type, const SEffectParams* params, IEffect** out,
                          int32_t position) {
    if (host_ == nullptr) return;
    // Both blocks live on this stack frame, which suffices because Create finishes its work with
    // them before it returns.
    const SEffectDescriptor descriptor = EffectRequest(type);
    const SEffectParams defaults = DefaultEffectParams(type);
    Create(&descriptor, params != nullptr ? params : &defaults, out, position);
}

void Effect::ModifyParams(const SEffectParams* params, int32_t index, bool* ok) {
    // A negative index leaves `*ok` unwritten, so callers should set it beforehand; a missing host
    // or a failed change does write false.
    if (index < 0) return;
    const bool done = host_ != nullptr && System::Instance().EffectModify(host_, index, params, 0);
    if (ok != nullptr) *ok = done;
}

void Effect::ModifyParamsAlt(const SEffectParams* params, int32_t index, bool* ok) {
    if (index < 0) return;
    const bool done = host_ != nullptr && System::Instance().EffectModify(host_, index, params, 1);
    if (ok != nullptr) *ok = done;
}

// The outcome is dropped here: a caller that must know whether the order was applied has to call
// EffectChainReorder itself.
void Effect::ReorderChain(IEffectReorderContext* context) {
    if (host_ != nullptr) System::Instance().EffectChainReorder(host_, context);
}

}  // namespace ovix::sfx::mini
