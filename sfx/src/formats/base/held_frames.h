// How many frames of a written stream the file still holds after a write
// failed. A buffered file answers a write as taken before its bytes reach
// the disk, so on a full disk the bytes of several earlier writes can be lost
// with the one that failed: an encoder's count of what it handed over then
// names more than the file keeps. The writer notes where each unit it wrote
// (an Ogg page, say) ends in the file and how many frames the stream holds
// with it; once the file's real size is known the frames of the last unit
// that lies wholly inside it are what the file holds.
//
// One thread at a time; the record belongs to its writer. Shared by both
// engine builds: it holds no samples.
#pragma once

#include <cstdint>
#include <deque>

namespace ovix::sfx {

class HeldFrames {
public:
    // A unit ending at byte `end` of the file, with `frames` in the stream
    // up to and including it. Ends and frames do not decrease.
    void Note(int64_t end, int64_t frames) {
        units_.push_back({end, frames});
        // A buffer loses far less than the units kept: the oldest ones are
        // on the disk, and the frames of the last of them stay the floor.
        if (units_.size() > kKept) {
            floor_ = units_.front().frames;
            units_.pop_front();
        }
    }

    // The frames of the units that lie wholly within the first `size`
    // bytes; -1 for an unknown size.
    int64_t Within(int64_t size) const {
        if (size < 0) return -1;
        int64_t held = floor_;
        for (const Unit& unit : units_) {
            if (unit.end > size) break;
            held = unit.frames;
        }
        return held;
    }

    // The end of the last unit that lies wholly within the first `size`
    // bytes; -1 for an unknown size or when none of the units kept does.
    int64_t EndWithin(int64_t size) const {
        int64_t end = -1;
        if (size < 0) return end;
        for (const Unit& unit : units_) {
            if (unit.end > size) break;
            end = unit.end;
        }
        return end;
    }

private:
    struct Unit {
        int64_t end;
        int64_t frames;
    };
    static constexpr size_t kKept = 4096;
    std::deque<Unit> units_;
    int64_t floor_ = 0;
};

}  // namespace ovix::sfx
