// The voice pool: child voices that let a sound play over itself. A parent
// takes a child's lock inside its own; a child never takes its parent's
// sound lock: the busy and idle lists have a lock of their own (the pool
// lock), taken last and held only while entries move.

#include <algorithm>
#include <mutex>
#include <new>

#include "oxalib/file.h"
#include "oxalib/text.h"
#include "sfx/result.h"
#include "sound/sound_impl.h"

namespace ovix::OVIX_SFX_NS {

namespace {

void Erase(std::vector<CSoundSW*>& list, CSoundSW* sound) {
    list.erase(std::remove(list.begin(), list.end(), sound), list.end());
}

}  // namespace

uint32_t CSoundSW::OpenChildren(const SSoundDesc* d) {
    if (d->childCount == 0 || (d->openFlags & kSoundOpenShared) == 0 || parent_ != nullptr) {
        return result::kOk;
    }
    SSoundDesc copy = *d;
    copy.openFlags |= kSoundOpenChild | kSoundOpenMarked;
    copy.callback = nullptr;  // the parent's callback stays the parent's
    copy.childCount = 0;
    const bool caller_file = copy.pathOrFile != nullptr &&
                             oxa::strings::equals_nocase(copy.sourceKey, kSourceStreamFile);
    for (uint32_t i = 0; i < d->childCount; ++i) {
        if (kind_ == kVoiceKindPositionalSound) return result::kNotSupported;
        auto* child = new (std::nothrow) CSoundSW;
        if (child == nullptr) return result::kNoMemory;
        if (caller_file) {
            auto* file = static_cast<ovix::IFile*>(const_cast<void*>(copy.pathOrFile));
            file->Seek(0, ovix::kSeekBegin);
        }
        child->parent_ = this;
        child->status_ |= kSndChild;
        const uint32_t code = child->Open(&copy, sizeof(copy));
        if (code != result::kOk) {
            child->parent_ = nullptr;
            child->Release();
            return code;
        }
        children_.push_back(child);
        std::lock_guard<oxa::threads::spin_lock> g(poolLock_);
        idle_.push_back(child);
    }
    return result::kOk;
}

uint32_t CSoundSW::PlayChild() {
    if (children_.empty() || parent_ != nullptr) return result::kOk;
    CSoundSW* child = nullptr;
    bool restart = false;
    {
        std::lock_guard<oxa::threads::spin_lock> g(poolLock_);
        if (!idle_.empty()) {
            child = idle_.back();
            idle_.pop_back();
        } else if (!busy_.empty()) {
            child = busy_.front();
            busy_.erase(busy_.begin());
            restart = true;
        } else {
            return result::kOk;
        }
    }
    // Parent lock held, child lock inside it.
    VoiceGuard child_lock(*child);
    if (restart) child->Stop(kPlayRewind);
    {
        // The child's Stop put it on the idle list: it moves to busy now.
        std::lock_guard<oxa::threads::spin_lock> g(poolLock_);
        Erase(idle_, child);
        Erase(busy_, child);
        busy_.push_back(child);
    }
    const uint32_t code = child->Play(kPlayRewind);
    if (code != result::kOk) {
        std::lock_guard<oxa::threads::spin_lock> g(poolLock_);
        Erase(busy_, child);
        idle_.push_back(child);
    }
    return code;
}

void CSoundSW::ChildStopped() {
    // Child lock held; only the parent's pool lock is taken.
    CSoundSW* parent = parent_;
    std::lock_guard<oxa::threads::spin_lock> g(parent->poolLock_);
    const bool was_busy =
        std::find(parent->busy_.begin(), parent->busy_.end(), this) != parent->busy_.end();
    Erase(parent->busy_, this);
    if (was_busy &&
        std::find(parent->idle_.begin(), parent->idle_.end(), this) == parent->idle_.end()) {
        parent->idle_.push_back(this);
    }
}

uint32_t CSoundSW::BusyChildren() {
    std::lock_guard<oxa::threads::spin_lock> g(poolLock_);
    return static_cast<uint32_t>(busy_.size());
}

uint32_t CSoundSW::IdleChildren() {
    std::lock_guard<oxa::threads::spin_lock> g(poolLock_);
    return static_cast<uint32_t>(idle_.size());
}

}  // namespace ovix::OVIX_SFX_NS
