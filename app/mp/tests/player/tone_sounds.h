// Two sounds of the engine's own, opened from one short sox tone the test run
// shares, for the parts' tests that count the references they hold: a part
// given a sound must let it go exactly once, and only the engine's own
// reference count tells (a stand-in sound would count what it was told).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kestrov/testing.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp::test_support {

class CToneSounds {
public:
    // `engine` is the engine build's suffix ("_64", "_32").
    CToneSounds(const char* name, const char* engine) {
        namespace kt = kestrov::testing;
        const std::string folder = kt::SharedFixtures(
            "tone-sounds", "sox -R -n -r 44100 -c 2 -b 16 tone.wav synth 0.1 sine 440", {},
            [](const std::string& out) {
                return kt::Run({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                out + "/tone.wav", "synth", "0.1", "sine", "440"});
            });
        if (folder.empty() ||
            client_.InitializeBegin(name, engine, &IgnoreLog, nullptr, nullptr) != 0u)
            return;
        started_ = true;
        client_.system->SetBasePath(nullptr);  // the path is a full one
        for (ovix::sfx::ISound*& sound : sounds_) {
            sound =
                client_.CreateSound2D((folder + "/tone.wav").c_str(),
                                      ovix::sfx::kSoundOpenShared | ovix::sfx::kSoundOpenSyncFill,
                                      0, "SRC<file>", 0, nullptr);
        }
    }
    ~CToneSounds() {
        if (started_) client_.Shutdown();
    }
    CToneSounds(const CToneSounds&) = delete;
    CToneSounds& operator=(const CToneSounds&) = delete;

    bool ok() const { return started_ && sounds_[0] != nullptr && sounds_[1] != nullptr; }
    // Each holds the test's one reference until the test lets it go.
    ovix::sfx::ISound* first() const { return sounds_[0]; }
    ovix::sfx::ISound* second() const { return sounds_[1]; }

    // The references a sound has beside the test's own one.
    static uint32_t Others(ovix::sfx::ISound* sound) {
        sound->AddRef();
        return sound->Release() - 1;
    }

private:
    static void IgnoreLog(uint32_t, const char*, void*) {}

    ovix::sfx::mini::System client_;
    ovix::sfx::ISound* sounds_[2] = {};
    bool started_ = false;
};

}  // namespace ovix::mp::test_support
