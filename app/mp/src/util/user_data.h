// The record a GUI object or a posted call carries back to its owner, and the
// shared reference box.
//
// A control keeps one record (it owns it and ends it with Destroy); a call
// posted to the main thread owns the records of its arguments. Kind 1 holds a
// pointer the record does not own (the owner, such as a dialog), kind 2 an
// integer, kind 4 a float's bits; other kinds belong to their creator. The
// optional text belongs to the record except under kind 1.
//
// Threads: a record is used by one thread at a time; the box is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "oxalib/fstring.h"
#include "oxalib/interfaces.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::mp {

// The text a request attaches to the dialog it opens ("PRIV_POLICY": the
// policy, with line ends); the dialog takes it over.
struct SExplainText final : public ovix::IDestroyable {
    explicit SExplainText(std::string value) : text(std::move(value)) {}
    void Destroy() override { delete this; }
    std::string text;
};

struct UserData : public ovix::SUserData,
                  public oxa::noncopyable,
                  public oxa::memory::class_linker {
    enum EKind : int32_t {
        kPointer = 1,  // value: a pointer the record does not own
        kInteger = 2,
        kFloat = 4,
    };

    UserData() = default;
    UserData(int32_t kind, intptr_t value, oxa::strings::ow_string<char>* text = nullptr)
        : kind(kind), value(value), text(text) {}
    ~UserData() override;
    // Ends any user-data record; nothing for null.
    void Destroy() override { delete this; }
    // The owner `owner` goes while the item holding this record may live on
    // (a held button stays with the GUI manager until its press ends): a
    // record naming it names nothing after this. Kind 1 clears its pointer;
    // a record that keeps its owner elsewhere clears that too.
    virtual void Forget(const void* owner) {
        if (kind == kPointer && owner != nullptr && value == reinterpret_cast<intptr_t>(owner))
            value = 0;
    }

    int32_t kind = 0;
    intptr_t value = 0;
    oxa::strings::ow_string<char>* text = nullptr;
};

// Ends a record through Destroy (the owning form posted calls use).
struct UserDataDestroy {
    void operator()(UserData* data) const {
        if (data != nullptr) data->Destroy();
    }
};
using UserDataOwned = std::unique_ptr<UserData, UserDataDestroy>;
// The arguments of a posted call; the call owns them.
using UserDataList = std::vector<UserDataOwned>;
// An integer argument record.
UserDataOwned MakeIntegerData(intptr_t value);

// Sets the two process-wide texts that carry the generative dialog's choices
// to the generative request, and reads them. Main thread.
void SetGenAiTexts(const char* first, const char* second);
const std::string& GetGenAiText(int index);

}  // namespace ovix::mp

namespace ovix::mp::util {

// A shared reference to one object: the last release deletes the object and
// frees the box. The count and the object are touched only under the spin word.
struct SSharedRefBox {
    ovix::IDestroyable* object = nullptr;
    int32_t count = 1;
    uint32_t lock = 0;
};

// Drops one reference: answers the box, or null when this release freed it.
// Null gives null. Any thread.
SSharedRefBox* ReleaseSharedRef(SSharedRefBox* box);

}  // namespace ovix::mp::util
