// A sound's events: queued under the sound lock where they are raised, run
// when the thread lets go of its outermost hold of the lock. The host's
// callback may then lock other sounds (link a successor, stop the sound a
// crossfade retires) and the sound a crossfade or a hand-over starts is
// locked alone: no thread holds two sounds' locks because of an event.
#include <algorithm>
#include <mutex>
#include <utility>

#include "sound/sound_impl.h"

namespace ovix::OVIX_SFX_NS {

void CSoundSW::QueueEvent(EEvent kind, CSoundSW* successor) {
    if (callback_ == nullptr) return;
    if (queuedCount_ != 0 && successor == nullptr) {
        SQueuedEvent& last = queued_[queuedCount_ - 1];
        if (last.kind == kind && last.successor == nullptr) {
            ++last.repeats;
            return;
        }
    }
    if (queuedCount_ >= kQueuedEvents - 2) return;
    SQueuedEvent& event = queued_[queuedCount_++];
    event = SQueuedEvent{};
    event.kind = kind;
    event.successor = successor;
    eventsQueued_.store(true, std::memory_order_release);
}

void CSoundSW::QueueSuccessorStart(CSoundSW* successor, int32_t start_offset,
                                   IResampler* resampler) {
    if (queuedCount_ >= kQueuedEvents) {
        // The two places kept for successor starts are taken (links made and
        // started again while another thread still runs this queue): this
        // start is dropped, the resampler it would hand over goes.
        if (resampler != nullptr) resampler->Destroy();
        return;
    }
    SQueuedEvent& event = queued_[queuedCount_++];
    event = SQueuedEvent{};
    event.kind = EEvent::kStartSuccessor;
    event.successor = successor;
    event.startOffset = start_offset;
    event.resampler = resampler;
    event.resamplerKind = resamplerKind_;
    eventsQueued_.store(true, std::memory_order_release);
}

void CSoundSW::OnVoiceUnlocked() {
    if (eventsQueued_.load(std::memory_order_acquire)) DeliverEvents();
}

void CSoundSW::DeliverEvents() {
    // The base's own lock, not the counted one: letting it go here must not
    // run the queue again.
    recursive_mutex::lock();
    if (delivering_) {
        // That thread takes these events too, after the ones it has.
        recursive_mutex::unlock();
        return;
    }
    delivering_ = true;
    for (;;) {
        std::array<SQueuedEvent, kQueuedEvents> batch;
        const size_t count = queuedCount_;
        std::copy_n(queued_.begin(), count, batch.begin());
        queuedCount_ = 0;
        eventsQueued_.store(false, std::memory_order_relaxed);
        // A callback replaced while the last batch called it is done with.
        ISoundCallback* retired = std::exchange(retiredCallback_, nullptr);
        ISoundCallback* callback = callback_;
        deliveringTo_ = count != 0 ? callback : nullptr;
        if (count == 0) delivering_ = false;
        recursive_mutex::unlock();
        if (retired != nullptr) retired->Destroy();
        if (count == 0) return;
        for (size_t i = 0; i < count; ++i) RunEvent(batch[i], callback);
        recursive_mutex::lock();
    }
}

void CSoundSW::RunEvent(const SQueuedEvent& event, ISoundCallback* callback) {
    if (event.kind == EEvent::kStartSuccessor) {
        event.successor->StartAsSuccessor(event);
        return;
    }
    if (callback == nullptr) return;
    for (uint32_t i = 0; i < event.repeats; ++i) {
        switch (event.kind) {
            case EEvent::kOpened:
                callback->OnOpened(this);
                break;
            case EEvent::kStarted:
                callback->OnStarted(this);
                break;
            case EEvent::kStopped:
                callback->OnStopped(this);
                break;
            case EEvent::kRewound:
                callback->OnRewound(this);
                break;
            case EEvent::kFadeInComplete:
                callback->OnFadeInComplete(this);
                break;
            case EEvent::kFadeOutComplete:
                callback->OnFadeOutComplete(this);
                break;
            case EEvent::kSuccessorStarting:
                callback->OnSuccessorStarting(this, event.successor);
                break;
            case EEvent::kStartSuccessor:
                break;
        }
    }
}

void CSoundSW::StartAsSuccessor(const SQueuedEvent& event) {
    VoiceGuard lock(*this);
    if (event.resampler != nullptr) {
        if (resamplerKind_ == event.resamplerKind) {
            // It continues with the filter state of the sound before.
            DestroyResampler();
            resampler_ = event.resampler;
        } else {
            event.resampler->Destroy();  // its kind changed since
        }
    }
    PlayWithOffset(0, event.startOffset);
}

}  // namespace ovix::OVIX_SFX_NS
