// The sounds' events: run with no sound lock held and in the order raised,
// whichever thread raises them (the render pass here: fades, a crossfade's
// start, a range's loop, the end and a successor's hand-over). Then sounds
// driven from several threads at once, as the player drives them: the mixer
// thread renders and its events chain further sounds (a crossfade's start
// retires the sound before and gives the new one its own successor, a stop
// links two others), while two host threads seek, play, link successors in
// opposite directions and open and release sounds of their own. Bounded in
// rounds and in time; nothing may hang. Under the thread sanitizer build
// (KESTROV_TSAN, TSAN_OPTIONS=halt_on_error=1) any lock-order inversion or
// race among these paths fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sound_mix_support.h"

namespace sound_test {
namespace {

using engine::CSoundSW;
using engine::ISound;

CSoundSW* Software(ISound* sound) {
    return static_cast<CSoundSW*>(engine::CSound::FromInterface(sound));
}

// Whether another thread can take the sound's lock now: the thread calling
// back must not hold it.
bool FreeForOthers(ISound* sound) {
    bool took = false;
    std::thread other([&] {
        took = Software(sound)->try_lock();
        if (took) Software(sound)->unlock();
    });
    other.join();
    return took;
}

// Logs each event as "<name> <event>" and, for each, whether its sound (and
// a successor) could be locked by another thread meanwhile.
class LockProbe final : public engine::ISoundCallback {
public:
    LockProbe(const char* name, std::vector<std::string>* log, std::vector<std::string>* held)
        : name_(name), log_(log), held_(held) {}
    void Destroy() override { delete this; }
    void OnOpened(ISound* s) override { Note("opened", s); }
    void OnReleased(ISound*) override {}
    void OnStarted(ISound* s) override { Note("started", s); }
    void OnStopped(ISound* s) override { Note("stopped", s); }
    uint32_t OnRangeEnd(ISound*) override { return 1; }  // asked under the lock
    void OnSuccessorStarting(ISound* s, ISound* successor) override {
        Note("successor", s, successor);
    }
    void OnRewound(ISound* s) override { Note("rewound", s); }
    void OnFadeInComplete(ISound* s) override { Note("fade-in complete", s); }
    void OnFadeOutComplete(ISound* s) override { Note("fade-out complete", s); }

private:
    void Note(const char* event, ISound* sound, ISound* successor = nullptr) {
        const std::string line = name_ + " " + event;
        log_->push_back(line);
        if (!FreeForOthers(sound) || (successor != nullptr && !FreeForOthers(successor)))
            held_->push_back(line);
    }
    std::string name_;
    std::vector<std::string>* log_;
    std::vector<std::string>* held_;
};

TEST(SoundCallbacks, RunWithoutTheSoundLockInTheOrderRaised) {
    using Setup = void (*)(CSoundSW*, CSoundSW*);  // the two sounds, before the first plays
    struct Case {
        const char* name;
        Setup setup;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"played to the end", [](CSoundSW*, CSoundSW*) {}, {"a started", "a stopped"}},
        {"fade-in",
         [](CSoundSW* a, CSoundSW*) {
             const engine::SSoundFade f{5, 1, nullptr, -1, 0, nullptr};
             ASSERT_EQ(a->SetFade(&f), 0u);
         },
         {"a started", "a fade-in complete", "a stopped"}},
        {"fade-out",
         [](CSoundSW* a, CSoundSW*) {
             const engine::SSoundFade f{-1, 0, nullptr, 20, 1, nullptr};
             ASSERT_EQ(a->SetFade(&f), 0u);
         },
         {"a started", "a fade-out complete", "a stopped"}},
        {"range loop",
         [](CSoundSW* a, CSoundSW*) {
             const engine::SSoundPlayRange r{engine::kUnitFrames, 2, 0, 1200};
             ASSERT_EQ(a->SetPlayRange(&r), 0u);
         },
         {"a started", "a rewound", "a stopped"}},
        {"hand-over",
         [](CSoundSW* a, CSoundSW* b) { ASSERT_EQ(a->SetNextSound(b), 0u); },
         {"a started", "a stopped", "b started", "b stopped"}},
        {"crossfade",
         [](CSoundSW* a, CSoundSW* b) {
             const engine::SSoundFade f{-1, 0, nullptr, 20, 1, nullptr};
             ASSERT_EQ(a->SetFade(&f), 0u);
             ASSERT_EQ(a->SetCrossfadeSound(b), 0u);
         },
         {"a started", "a successor", "b started", "a fade-out complete", "a stopped",
          "b stopped"}},
    };
    Engine e;
    engine::CMasterMix* m = OpenMaster(e, false);
    engine::IVoice* master = m;
    const std::vector<int16_t> pcm(2400 * 2, 8000);  // 50 ms, stereo
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log, held;
        CSoundSW* a = OpenPcm(e, pcm, 2, 48000, 0, new LockProbe("a", &log, &held));
        CSoundSW* b = OpenPcm(e, pcm, 2, 48000, 0, new LockProbe("b", &log, &held));
        ASSERT_EQ(log, (std::vector<std::string>{"a opened", "b opened"}));
        log.clear();
        ASSERT_EQ(a->SetOutputs(&master, 1), 0u);
        ASSERT_EQ(b->SetOutputs(&master, 1), 0u);
        c.setup(a, b);
        ASSERT_EQ(a->Play(0), 0u);
        e.Pump();
        auto stopped = [](CSoundSW* s) {
            return (s->GetPlayState() & 7) == engine::kPlayStateStopped;
        };
        for (int block = 0; block < 100 && !(stopped(a) && stopped(b)); ++block) {
            RenderOne(m);
            e.Pump();
        }
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(held, std::vector<std::string>{});  // events that found a sound locked
        a->SetOutputs(nullptr, 0);
        b->SetOutputs(nullptr, 0);
        a->Release();
        b->Release();
    }
    m->Release();
}

constexpr size_t kPoolSounds = 6;
constexpr uint32_t kSoundFrames = 2400;  // 50 ms at 48000 Hz

// What the sounds' events reach: the pool the events chain among, the sound
// the last crossfade retired, and counts of what arrived.
struct Stage {
    std::vector<CSoundSW*> pool;
    std::atomic<ISound*> retired{nullptr};
    std::atomic<bool> closing{false};  // set before the tear-down: events only count
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<int> successors{0};
    std::atomic<int> fadeOuts{0};

    CSoundSW* After(ISound* sound, size_t step) const {
        for (size_t i = 0; i < pool.size(); ++i)
            if (pool[i]->Interface() == sound) return pool[(i + step) % pool.size()];
        return pool[0];
    }
};

// Reacts as the player's callbacks do, on whatever thread the event comes.
class PlayerLikeEvents final : public engine::ISoundCallback {
public:
    explicit PlayerLikeEvents(Stage& stage) : stage_(stage) {}
    void Destroy() override { delete this; }
    void OnOpened(ISound*) override {}
    void OnReleased(ISound*) override {}
    void OnStarted(ISound*) override { ++stage_.started; }
    void OnStopped(ISound* sound) override {
        ++stage_.stopped;
        if (stage_.closing.load()) return;
        // A stop chains two other sounds.
        stage_.After(sound, 2)->SetNextSound(stage_.After(sound, 3));
    }
    uint32_t OnRangeEnd(ISound*) override { return 1; }
    void OnSuccessorStarting(ISound* sound, ISound* successor) override {
        ++stage_.successors;
        if (stage_.closing.load()) return;
        // The crossfade's old sound is retired and the one retired before it
        // stopped; the new one gets the next crossfade.
        ISound* previous = stage_.retired.exchange(sound);
        if (previous != nullptr && previous != sound) previous->Stop(0);
        successor->SetCrossfadeSound(stage_.After(successor, 1));
    }
    void OnRewound(ISound*) override {}
    void OnFadeInComplete(ISound*) override {}
    void OnFadeOutComplete(ISound* sound) override {
        ++stage_.fadeOuts;
        if (!stage_.closing.load()) sound->Stop(0);
    }

private:
    Stage& stage_;
};

TEST(SoundThreads, PlayNextSeekAndCrossfadeAcrossThreads) {
    constexpr int kRounds = 600;  // per host thread
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    std::atomic<long> blocks{0};
    // A round goes on once the mixer has rendered a block per two rounds, so
    // the host threads' changes fall between its blocks.
    auto more = [&](int round) {
        while (blocks.load() < round / 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return round < kRounds && std::chrono::steady_clock::now() < deadline;
    };

    Engine e(true);
    engine::CMasterMix* m = OpenMaster(e, false);
    engine::IVoice* master = m;
    Stage stage;
    std::vector<std::vector<int16_t>> pcm;
    for (size_t i = 0; i < kPoolSounds; ++i)
        pcm.emplace_back(kSoundFrames * 2, static_cast<int16_t>(1000 * (i + 1)));
    const engine::SSoundFade fade{5, 1, nullptr, 20, 1, nullptr};
    for (size_t i = 0; i < kPoolSounds; ++i) {
        CSoundSW* s = OpenPcm(e, pcm[i], 2, 48000, 0, new PlayerLikeEvents(stage));
        ASSERT_EQ(s->SetOutputs(&master, 1), 0u);
        ASSERT_EQ(s->SetFade(&fade), 0u);
        stage.pool.push_back(s);
    }
    for (size_t i = 0; i < kPoolSounds; ++i)
        ASSERT_EQ(stage.pool[i]->SetCrossfadeSound(stage.pool[(i + 1) % kPoolSounds]), 0u);
    ASSERT_EQ(stage.pool[0]->Play(0), 0u);

    std::atomic<bool> rendering{true};
    std::thread mixer([&] {
        std::vector<float> out(kFrames * 2);
        while (rendering.load()) {
            m->RenderBlock(out.data(), kFrames * 2 * 4);
            ++blocks;
        }
    });

    // The main thread's part: seeks, plays, successors forwards, and sounds
    // opened (and registered with the system) while the others run.
    std::thread host([&] {
        for (int i = 0; more(i); ++i) {
            CSoundSW* s = stage.pool[static_cast<size_t>(i) % kPoolSounds];
            CSoundSW* next = stage.pool[static_cast<size_t>(i + 1) % kPoolSounds];
            switch (i % 5) {
                case 0:
                    s->Seek(engine::kUnitFrames, 0, (i * 397) % kSoundFrames);
                    break;
                case 1:
                    s->SetCrossfadeSound(next);
                    break;
                case 2:
                    if ((s->GetPlayState() & 7) == engine::kPlayStateStopped) s->Play(0);
                    break;
                case 3:
                    s->SetNextSound(next);
                    break;
                default: {
                    e.system->SetBasePath(i % 2 == 0 ? "/nonexistent/a" : "/nonexistent/b/");
                    // A file path is read below the base path (there is no
                    // file source here, so the open fails after reading it).
                    CSoundSW* missing = e.NewSound();
                    engine::SSoundDesc d{};
                    d.system = e.system;
                    d.sourceKey = "SRC<file>";
                    d.pathOrFile = "missing.wav";
                    EXPECT_NE(missing->Open(&d, 128), 0u);
                    missing->Release();
                    CSoundSW* extra = OpenPcm(e, pcm[0], 2, 48000, 0);
                    extra->SetOutputs(&master, 1);
                    extra->Play(0);
                    extra->Seek(engine::kUnitFrames, 0, i % kSoundFrames);
                    extra->SetOutputs(nullptr, 0);
                    extra->Release();
                    break;
                }
            }
        }
    });
    // A second host thread links the same sounds the other way round.
    for (int i = 0; more(i); ++i) {
        CSoundSW* s = stage.pool[static_cast<size_t>(i + 1) % kPoolSounds];
        CSoundSW* next = stage.pool[static_cast<size_t>(i) % kPoolSounds];
        switch (i % 4) {
            case 0:
                s->SetNextSound(next);
                break;
            case 1:
                s->SetCrossfadeSound(next);
                break;
            case 2:
                s->Seek(engine::kUnitFrames, 0, (i * 211) % kSoundFrames);
                break;
            default:
                if ((s->GetPlayState() & 7) == engine::kPlayStateStopped) s->Play(0);
                break;
        }
    }
    host.join();
    // Left alone, the sounds play to their ends (a hang, not a speed check,
    // fails this).
    EXPECT_TRUE(Eventually([&] { return stage.stopped.load() > 0; }));
    stage.closing.store(true);
    rendering.store(false);
    mixer.join();

    EXPECT_GT(blocks.load(), 0);
    EXPECT_GT(stage.started.load(), 0);
    for (CSoundSW* s : stage.pool) {
        s->SetNextSound(nullptr);
        s->SetOutputs(nullptr, 0);
    }
    for (CSoundSW* s : stage.pool) s->Release();
    m->Release();
}

}  // namespace
}  // namespace sound_test
