// The engine bound for the tests that need its tag collections, genre names
// and stream formats: the 32-bit build, bound whenever the process's client
// is not (another test may have stopped it) and stopped again at the end of
// the test suite that bound it.
#pragma once

#include <string>
#include <vector>

#include "sfx/tag_collection.h"
#include "test_shell.h"

namespace ovix::mp::util::testing {

// Binds the engine unless the client is bound already.
void BindEngine();
// Leaves the client as the scope found it: a client bound before stays bound;
// one that only the scope's work bound (BindEngine) is stopped at its end.
// For work done on behalf of any test, such as making a shared fixture, so
// that the test that happened to make it sees the same process as the tests
// that found it made.
class EngineLeftAsFound {
public:
    EngineLeftAsFound();
    ~EngineLeftAsFound();
    EngineLeftAsFound(const EngineLeftAsFound&) = delete;
    EngineLeftAsFound& operator=(const EngineLeftAsFound&) = delete;

private:
    bool wasBound_;
};
// A new empty collection from the engine (one reference).
ovix::sfx::ITagCollection* NewTags();
// Adds an 8-bit text item.
void AddText(ovix::sfx::ITagCollection* tags, const char* key, const std::string& value);
// Adds a UTF-16 item from UTF-8.
void AddText16(ovix::sfx::ITagCollection* tags, const char* key, const std::string& value);

// A CUE sheet of two tracks on one file, with album and track fields.
extern const char kCueSheet[];
// Makes in `folder`: "tone.wav" (1.5 s of a 440 Hz sine by sox, 44.1 kHz
// stereo), "tagged.flac" (that tone by flac, untagged) and "sheet.txt"
// (kCueSheet), for a test to tag as it needs.
void MakeToneWithCueSheet(const std::string& folder);

}  // namespace ovix::mp::util::testing
