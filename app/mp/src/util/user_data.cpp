/*
 * Releases what generic holders own, the text of a user-data value and the object behind a shared
 * reference count, and keeps two process-wide texts.
 */
#include "util/user_data.h"

#include "oxalib/mutex.h"

namespace ovix::mp {

UserData::~UserData() {
    // A kPointer value leaves text alone; for the other kinds it must be null or come from new.
    if (kind != kPointer) delete text;
}

UserDataOwned MakeIntegerData(intptr_t value) {
    return UserDataOwned(new UserData(UserData::kInteger, value));
}

namespace {

// Made before main runs, ended at exit; only the main thread writes them.
std::string g_genAiTexts[2];

}  // namespace

void SetGenAiTexts(const char* first, const char* second) {
    g_genAiTexts[0] = first != nullptr ? first : "";
    g_genAiTexts[1] = second != nullptr ? second : "";
}

const std::string& GetGenAiText(int index) { return g_genAiTexts[index == 1 ? 1 : 0]; }

}  // namespace ovix::mp

namespace ovix::mp::util {

SSharedRefBox* ReleaseSharedRef(SSharedRefBox* box) {
    if (box == nullptr) return nullptr;
    bool last = false;
    {
        // The lock lives in the box, so this scope must end before the box is deleted.
        oxa::threads::spin_guard<uint32_t> hold(box->lock);
        last = box->count-- == 1;
        if (last) {
            delete box->object;
            box->object = nullptr;
        }
    }
    if (!last) return box;
    delete box;
    return nullptr;
}

}  // namespace ovix::mp::util
