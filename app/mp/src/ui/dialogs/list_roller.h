// Moves a vertical column of row objects under the finger and lets it coast
// after a flick, with friction, an allowance past the last row and row
// recycling: whenever the top row has scrolled out, or a gap opens above the
// first row, a recycle callback rebinds a row object to the next or previous
// content and the roller puts it at the other end.
//
// The roller knows nothing of entries and owns no rows. Positions are layout
// units with y growing upwards; a positive movement moves the rows up
// (towards later rows). Times are milliseconds; velocity is units per ms.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <deque>

#include "ovixgfx/object.h"
#include "ui/dialogs/dialog_host.h"

namespace ovix::gfx {
struct SGUIEvent;
}

namespace ovix::mp {

class ListRoller : public IUpdateTarget {
public:
    // Edge states, the recycle callback's answers.
    static constexpr int32_t kAtStart = 0, kFree = 1, kAtEnd = 2;
    // Rebinds `row` to the content after (direction 1) or before (0) the
    // rows shown; *out is the row to put at the other end.
    using RecycleCallback = int32_t (*)(ListRoller* roller, ovix::gfx::IPositional* row,
                                        ovix::gfx::IPositional** out, int32_t direction,
                                        void* user);
    // Event flags of Scroll.
    static constexpr uint32_t kDown = 1, kUp = 2, kMove = 12, kCancel = 32, kProgrammatic = 64;
    static constexpr float kMaxVelocity = 6.4f;

    ListRoller();
    ListRoller(const ListRoller&) = delete;
    ListRoller& operator=(const ListRoller&) = delete;
    ~ListRoller() override;

    void Reset();
    void Init(ovix::gfx::IPositional* container, RecycleCallback callback, void* user,
              const float row_size[2], int32_t visible);
    void Rewind();
    void Stop(bool release);
    // dx is ignored. Touch input feeds the velocity estimator; a move that is
    // not touch input goes only through the permission, edge and recycling.
    void Scroll(bool touch, uint64_t time, uint32_t flags, float dx, float dy);
    bool TrackSample(float dy, uint64_t time, uint32_t flags);
    bool AddVelocity(float impulse);
    void Update(uint32_t deltaMs) override;
    static void OnTouchObserver(ovix::gfx::SGUIEvent* event, void* roller);
    void SetHeld() { held_ = true; }
    // Ends a gesture that had no touch up (a wheel pan's end): the drag and
    // its last move time are forgotten; a coasting list coasts on.
    void EndGesture() {
        dragging = false;
        lastMoveTime_ = 0;
    }
    void ScrollPage(bool toward_start);
    void ScrollRows(float a, float b);
    void FlingRows(float a, float b);
    void ScrollToEnd(ovix::gfx::IPositional* entry_layer);
    ovix::gfx::IPositional* FindNearestRow(const float point[2]);
    ovix::gfx::IPositional* NextRow(ovix::gfx::IPositional* row);
    ovix::gfx::IPositional* PrevRow(ovix::gfx::IPositional* row);
    int32_t IndexOfRow(ovix::gfx::IPositional* row);

    // The rows the roller moves, front = top row (set by the list view).
    std::deque<ovix::gfx::IPositional*>& Rows() { return rows_; }
    float RoundedVelocity() const;
    bool IsCoasting() const;

    // The update clock (monotonic ms); tests inject their own.
    using Clock = uint64_t (*)();
    static void SetClock(Clock clock);

    // State the list view and its tests read and set.
    int32_t visible = 0;         // V
    float viewSize[2] = {0, 0};  // the container's box at Init (H = [1])
    float rowSize = 0;           // R: the top row's height
    float tail = 0;              // T
    float overscroll = 0;        // O
    float offset = 0;            // S
    int32_t edge = kFree;
    bool shortList = false;
    bool tailRow = false;
    bool enabled = false;
    bool hintLock = false;
    bool noFriction = false;
    float velocity = 0;
    bool dragging = false;
    bool held() const { return held_; }

private:
    void Halt();
    // At rest: no speed, no finger, no sample timing, and off the frame and
    // touch hooks (the estimate stays).
    void Settle();
    void ResetStats(float dy, uint64_t now);
    void Register();
    void Withdraw();
    void Recycle(float m, float dy);
    float RowHeight(ovix::gfx::IPositional* row) const;
    void MoveAll(float dy);
    // The rows flush with the view's top, each right below the one before.
    void StackFromTop();

    std::deque<ovix::gfx::IPositional*> rows_;
    RecycleCallback callback_ = nullptr;
    void* user_ = nullptr;
    bool held_ = false;
    // Velocity estimator.
    uint64_t longDragTime_ = 0;
    float lastSample_ = 0;
    float estimate_ = 0, previousEstimate_ = 0;
    uint64_t sampleTime_ = 0;
    int64_t samples_ = 0;
    uint64_t lastMoveTime_ = 0;
    uint64_t lastUpdate_ = 0;
    int32_t lastStep_ = 0;
    bool observing_ = false;
};

}  // namespace ovix::mp
