/*
 * Scrolls a list by moving a small set of row items and, through a callback, reusing the row that
 * leaves one end as the one that enters at the other. Touch movement enters at Scroll, which
 * applies the edge rules, moves the rows through Recycle and feeds TrackSample to build up a
 * velocity. AddVelocity then registers the roller with the dialog host, whose Update calls damp
 * the velocity and scroll on until it dies and Settle withdraws. The position is shared state:
 * offset within a row, edge for the end reached, and overscroll for the distance pulled beyond the
 * last row. Init has to run before the rows are added, since it empties them.
 */
#include "ui/dialogs/list_roller.h"

#include <algorithm>
#include <cmath>

#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module.h"
#include "oxalib/thread.h"

namespace ovix::mp {

namespace {

constexpr float kTiny = 0.000001f;
// Replaces the monotonic clock for all rollers at once; null restores it. Its values are taken as
// milliseconds.
ListRoller::Clock g_clock = nullptr;

uint64_t Now() { return g_clock != nullptr ? g_clock() : oxa::time::monotonic_ms(); }

// Halves go away from zero in both directions: 2.5 becomes 3 and -2.5 becomes -3, so scrolling
// either way is treated alike.
float RoundHalfAway(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

// The tolerance grows with the values but not below that for 1: comparing numbers near 80 allows a
// difference of about 0.00008.
bool NearlyEqual(float a, float b) {
    const float scale = std::max({std::fabs(a), std::fabs(b), 1.0f});
    return std::fabs(a - b) <= kTiny * scale;
}

ovix::gfx::IGUIManager* RollerGui() {
    ovix::gfx::IDevice* device = DialogHost().GetDevice();
    return device != nullptr ? device->GetGUIManager() : nullptr;
}

}  // namespace

void ListRoller::SetClock(Clock clock) { g_clock = clock; }

ListRoller::ListRoller() {
    wantedFrameIntervalMs = 10;
    Reset();
}

// The host and the input hook hold a plain pointer to this object, so both must let go before it
// dies.
ListRoller::~ListRoller() { Withdraw(); }

// Velocity in steps of 0.005 units per millisecond: 0.0026 rounds to 0.005 and still coasts, while
// 0.0024 rounds to 0 and counts as rest.
float ListRoller::RoundedVelocity() const { return RoundHalfAway(velocity * 200) * 0.005f; }

bool ListRoller::IsCoasting() const { return std::fabs(RoundedVelocity()) > kTiny; }

// Leaves the roller without rows and disabled, in which state Scroll moves nothing. Init enables
// it again.
void ListRoller::Reset() {
    velocity = 0;
    lastMoveTime_ = 0;
    dragging = held_ = hintLock = noFriction = false;
    Withdraw();
    visible = 0;
    viewSize[0] = viewSize[1] = 0;
    rowSize = tail = overscroll = 0;
    callback_ = nullptr;
    user_ = nullptr;
    edge = 0;
    shortList = tailRow = enabled = false;
    lastSample_ = 0;
    sampleTime_ = 0;
    previousEstimate_ = 0;
    rows_.clear();
    lastUpdate_ = Now();
    lastStep_ = 0;
}

// Reset also clears tail, tailRow and shortList, so these have to be set after this call, as do
// the rows. A null container leaves a view size of 0; row_size must not be null, and just its
// height is read.
void ListRoller::Init(ovix::gfx::IPositional* container, RecycleCallback callback, void* user,
                      const float row_size[2], int32_t count) {
    Reset();
    callback_ = callback;
    user_ = user;
    visible = count;
    rowSize = row_size[1];
    if (container != nullptr) {
        viewSize[0] = container->boundingBox[2] - container->boundingBox[0];
        viewSize[1] = container->boundingBox[3] - container->boundingBox[1];
    }
    velocity = 0;
    dragging = held_ = false;
    samples_ = 0;
    offset = 0;
    edge = kFree;
    overscroll = 0;
    enabled = true;
}

// Puts the bookkeeping back to the start of the list without moving a row; placing the rows is up
// to the caller.
void ListRoller::Rewind() {
    Stop(true);
    offset = 0;
    edge = kFree;
    overscroll = 0;
}

// Stops the motion but stays registered. The next Update that sees time pass finds nothing
// coasting and withdraws through Settle.
void ListRoller::Halt() {
    velocity = 0;
    lastMoveTime_ = 0;
    dragging = held_ = hintLock = noFriction = false;
}

// With release, the sampling history goes too and the roller withdraws at once.
void ListRoller::Stop(bool release) {
    Halt();
    if (release) {
        samples_ = 0;
        estimate_ = previousEstimate_ = 0;
        lastSample_ = 0;
        sampleTime_ = 0;
        Withdraw();
    }
}

// Unlike Halt, this withdraws from the host and leaves hintLock and noFriction as they were.
void ListRoller::Settle() {
    velocity = 0;
    lastMoveTime_ = 0;
    dragging = held_ = false;
    sampleTime_ = 0;
    lastSample_ = 0;
    Withdraw();
}

void ListRoller::Register() {
    if (registered) return;
    // Remembers whether the hook was accepted, so that Withdraw removes just what was really
    // added.
    if (ovix::gfx::IGUIManager* gui = RollerGui())
        observing_ = gui->AddInputHook(&OnTouchObserver, this) == 0;
    DialogHost().AddUpdateTarget(this);
    // Time starts now; otherwise the first Update would count the whole idle period as one step
    // and make the list jump.
    lastUpdate_ = Now();
    lastStep_ = 0;
    registered = true;
}

void ListRoller::Withdraw() {
    if (observing_) {
        if (ovix::gfx::IGUIManager* gui = RollerGui()) gui->RemoveInputHook(this);
        observing_ = false;
    }
    if (registered) DialogHost().RemoveUpdateTarget(this);
    registered = false;
}

// Adds to the current velocity, limited to kMaxVelocity in both directions. A result that rounds
// to 0 at three decimals, such as 0.0004, settles the roller and returns false.
bool ListRoller::AddVelocity(float impulse) {
    velocity += impulse;
    if (std::fabs(velocity) > kMaxVelocity) velocity = std::copysign(kMaxVelocity, velocity);
    if (RoundHalfAway(velocity * 1000) == 0) {
        Settle();
        return false;
    }
    Register();
    return true;
}

void ListRoller::Update(uint32_t) {
    const uint64_t now = Now();
    const auto step = static_cast<int32_t>(static_cast<uint32_t>(now - lastUpdate_));
    lastUpdate_ = now;
    lastStep_ = step;
    if (step == 0) return;
    if (!noFriction) {
        // Damping by division, so the velocity shrinks without changing sign. With a list damping
        // of 0.975 and a 16 ms step the divisor is about 1.533, and a velocity of 1 falls to about
        // 0.652.
        const float divisor =
            1 + static_cast<float>(step) * 0.033333335f * (DialogHost().GetListDamping() + 0.025f);
        if (std::fabs(divisor) > kTiny) velocity /= divisor;
    }
    if (!held_ && IsCoasting() && !rows_.empty() && enabled) {
        // Stays registered while the finger moves the rows, so coasting can go on from the same
        // velocity after the lift.
        if (dragging && !hintLock) return;  // the finger drives
        Scroll(false, 0, 0, 0, velocity * static_cast<float>(step));
        return;
    }
    Settle();
}

void ListRoller::OnTouchObserver(ovix::gfx::SGUIEvent* event, void* user) {
    auto* r = static_cast<ListRoller*>(user);
    if (event == nullptr || r == nullptr) return;
    const uint64_t t = event->time;
    if ((event->flags & kDown) != 0) r->lastMoveTime_ = t;
    if ((event->flags & (kUp | kCancel)) != 0) {
        // A finger that rested before lifting leaves no coasting.
        if (r->lastMoveTime_ != 0 && t >= r->lastMoveTime_ && t - r->lastMoveTime_ >= 160) {
            r->velocity = 0;
            r->dragging = r->held_ = r->hintLock = r->noFriction = false;
        }
        r->dragging = false;
        r->lastMoveTime_ = 0;
    }
}

void ListRoller::ResetStats(float dy, uint64_t now) {
    samples_ = 0;
    estimate_ = 0;
    previousEstimate_ = 0;
    lastSample_ = dy;
    sampleTime_ = now;
}

// Turns successive movements into an impulse for AddVelocity. Returns true when the list is left
// with a velocity, which Scroll uses to decide whether it stays held.
bool ListRoller::TrackSample(float dy, uint64_t t, uint32_t flags) {
    const uint64_t now = t != 0 ? t : ovix::gfx::GetFrameTime();
    const float dt = now > sampleTime_ ? static_cast<float>(now - sampleTime_) : 0.0f;
    bool result = false;
    // The returns below go through this, so the next call measures against this sample even if it
    // was rejected.
    auto finish = [&](bool r) {
        lastSample_ = dy;
        sampleTime_ = now;
        return r;
    };
    // After a pause a new series begins. The reset makes this movement the baseline, so the
    // difference below is 0 and the sample adds no speed.
    if (dt >= 160) ResetStats(dy, now);
    const float sign = dy < 0 ? -1.0f : 1.0f;
    // A movement against the coasting direction catches the list instead of slowing it bit by bit.
    if (!held_ && IsCoasting() && ((dy < 0 && velocity >= 0) || (dy >= 0 && velocity < 0))) {
        Halt();
        ResetStats(dy, now);
        return finish(false);
    }
    const float g = std::fabs(dy - lastSample_);
    if (g <= kTiny) return finish(false);
    ++samples_;
    if (samples_ >= 5) longDragTime_ = now;
    float r = 0, f = 0;
    if (samples_ >= 3) {
        if (!(g >= 1 && dt > kTiny)) return finish(false);
        r = g / dt;
        // Later samples weigh less: factor 1 for the third, 0.5 for the sixth.
        f = 3.0f / static_cast<float>(samples_);
    } else {
        // The first samples of a new series within 250 ms of a long drag, one of five samples or
        // more, are dropped and the list is stopped.
        if (now >= longDragTime_ && now - longDragTime_ <= 250 && longDragTime_ != 0) {
            Halt();
            ResetStats(dy, now);
            return finish(false);
        }
        if (samples_ == 1) return finish(false);
        if (!(g >= 1 && dt > kTiny)) return finish(false);
        // With two samples the speed is still a rough figure, so it is capped at 0.6.
        r = std::min(g / dt, 0.6f);
        f = 1;
    }
    // True for a fast positive velocity met by a smaller opposing impulse: with velocity 2 and r =
    // 0.5 against it, 2 / 1.5 is above 1 and r becomes 0.25.
    if (velocity > 1 && velocity / (velocity + sign * r) >= 1) r *= 0.5f;
    estimate_ = 0.019999981f * estimate_ + 0.98f * f * r;
    // A falling estimate is charged twice, so a slowing finger loses speed quickly: from 0.5 down
    // to 0.4 the impulse is 0.4 - 0.1 = 0.3.
    const float impulse = (estimate_ + std::min(0.0f, estimate_ - previousEstimate_)) * sign;
    previousEstimate_ = estimate_;
    if (AddVelocity(impulse)) {
        if ((flags & kUp) == 0) dragging = true;
        // OnTouchObserver compares this with the time of the lift to tell whether the finger
        // rested.
        lastMoveTime_ = t;
        result = true;
    } else {
        Halt();
        ResetStats(dy, now);
    }
    return finish(result);
}

float ListRoller::RowHeight(ovix::gfx::IPositional* row) const {
    return row != nullptr ? row->boundingBox[3] - row->boundingBox[1] : 0.0f;
}

// Shifts the rows alone; offset and overscroll are for the caller to keep in step.
void ListRoller::MoveAll(float dy) {
    if (dy == 0) return;
    for (ovix::gfx::IPositional* row : rows_) row->MoveY(dy);
}

// Moves the list by dy, positive toward the end. Touch input may also leave a velocity behind;
// calls from Update and ScrollToEnd only move. The unnamed parameter is ignored.
void ListRoller::Scroll(bool touch, uint64_t time, uint32_t flags, float, float dy) {
    bool coasting = false;
    struct HoldOnReturn {
        ListRoller* r;
        bool active;
        bool* coasting;
        // Runs on each return once active is set, after any Halt has cleared held_. A touch that
        // left no velocity thus keeps the list held, and Update won't coast.
        ~HoldOnReturn() {
            if (active && !*coasting) r->held_ = true;
        }
    } hold{this, false, &coasting};
    if (touch) {
        if ((flags & (kUp | kCancel)) != 0) {
            dragging = false;
            lastMoveTime_ = 0;
        }
        if (hintLock) return;
        held_ = (flags & kDown) != 0;
        // A press holds the list still and moves nothing, whatever dy says.
        if ((flags & kDown) != 0) return;
        if (registered) Withdraw();  // the finger takes over
        hold.active = true;
    }
    if (!enabled) return Halt();

    const auto n = static_cast<int32_t>(rows_.size());
    const int32_t vt = visible + (tailRow ? 1 : 0);
    const float h = viewSize[1];
    float a = 0, c = 0;
    bool counted = false;
    auto content = [&]() {
        float sum = 0;
        for (int32_t i = 0; i < std::min(n, visible); ++i) sum += RowHeight(rows_[i]);
        return sum;
    };
    if (n > visible || n > vt) {
        a = tail;
    } else {
        c = content();
        // How far the list may be pulled past its last row. Three rows of 100 in a view of 250
        // with a tail of 20 allow 50 + 20 = 70.
        a = std::max(c - h, 0.0f) + tail;
        counted = true;
    }
    bool end_test = false, fits = false, go = false;
    if (n != 0 && !(shortList && !tailRow)) {
        end_test = vt == n;
        if (std::fabs(a) > kTiny && visible <= n) end_test = n <= vt;
        if (std::fabs(rowSize) > kTiny && (end_test || vt < n)) {
            // True when all the rows are already laid out, so there is nothing to recycle and
            // movement can only come from overscroll.
            fits = n <= vt;
            go = true;
        }
    }
    // A short list scrolls only if its rows are taller than the view together.
    if (!go && n <= visible + 1 && shortList && !tailRow) {
        if (c == 0 && n > 0) c = content();
        if (c - h > 0) {
            if (!counted) a += c - h;
            end_test = fits = go = true;
        }
    }
    if (!go) return Halt();

    // Edges.
    bool end_rule = false;
    if (std::fabs(a) <= kTiny || !end_test) {
        if (edge == kAtStart && dy < 0 && std::fabs(offset) <= kTiny) return Halt();
        if (edge == kAtEnd)
            end_rule = true;
        else if (fits)
            return Halt();
    } else {
        edge = kFree;
        if (overscroll < a) {
            if (dy > 0) {
                edge = kAtEnd;
                end_rule = true;
            } else if (dy < 0) {
                if (std::fabs(overscroll) <= kTiny && fits) return Halt();
            } else if (fits) {
                return Halt();
            }
        } else if (fits && (dy >= 0 || std::fabs(overscroll) <= kTiny)) {
            return Halt();
        }
    }
    if (end_rule) {
        if (dy <= 0) {
            if (fits) return Halt();
        } else if (NearlyEqual(offset, rowSize) || fits) {
            if (a <= overscroll) {
                overscroll = a;
                return Halt();
            }
            // Trims the movement to the room left: with a limit of 70, overscroll at 60 and dy of
            // 25, the rows move 10.
            dy = std::min(dy, a - overscroll);
            overscroll += dy;
        }
    }

    // Movement.
    const float sample = dy;
    // The overscroll is undone before rows are recycled. From 5 with dy of -8 it runs out, and
    // Recycle moves the rows back by those 5.
    if (overscroll > 0 && dy < 0) {
        const float before = overscroll;
        overscroll += dy;
        if (overscroll >= 0) {
            MoveAll(dy);
        } else {
            overscroll = 0;
            offset = std::max(rowSize - tail, 0.0f);
            Recycle(-before, dy);
        }
    } else if (overscroll > 0 && dy >= 0) {
        MoveAll(dy);
    } else {
        Recycle(dy, dy);
    }
    // The sample is the movement after trimming, so distance refused at the edge adds no speed.
    if (touch) coasting = TrackSample(sample, time, flags);
}

// Rows stand on their y, which grows upward. In a view 300 high, three rows of 100 go to 200, 100
// and 0.
void ListRoller::StackFromTop() {
    // Laid out again rather than moved by the distance left: a roll's many
    // fractional steps leave each row a little off in its own way, and a
    // list at rest must show its rows where the layout puts them.
    float top = viewSize[1];
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        ovix::gfx::vec3 at = *rows_[i]->GetPosition();
        top -= i == 0 ? rowSize : RowHeight(rows_[i]);
        at.y = top;
        rows_[i]->SetPosition(&at);
    }
}

// Moves the rows by m and swaps rows when offset leaves the current one; dy is consulted only
// where the list ends.
void ListRoller::Recycle(float m, float dy) {
    offset += m;
    if (std::fabs(rowSize) <= kTiny || rows_.empty()) return MoveAll(m);
    const float k = offset / rowSize;
    auto c = static_cast<int32_t>(std::trunc(k));
    const float last_h = RowHeight(rows_.back());
    const float d = last_h - rowSize;
    bool correct = false;
    if (c == 1) {
        if (d > 0) {
            c = last_h > 0 && (offset - d) / last_h >= 1 ? 1 : 0;
            correct = true;
        }
    } else if (c == 0) {
        // A row is fetched toward the start as soon as the offset is 5% negative: with rows of 80,
        // at -4 but not at -3. Toward the end it takes the full 80.
        if (k <= -0.05f) c = 1;
        if (d > 0) {
            c = last_h > 0 && (d + offset) / last_h <= -0.05f ? 1 : 0;
            correct = true;
        }
    }
    float move = m;
    const int32_t steps = std::abs(c);
    for (int32_t i = 0; i < steps && callback_ != nullptr; ++i) {
        // The sign of k, not of c, gives the direction, as c may have been set to 1 for a small
        // negative offset.
        if (k <= 0) {
            const ovix::gfx::vec3 p = *rows_.front()->GetPosition();
            ovix::gfx::IPositional* out = nullptr;
            edge = callback_(this, rows_.back(), &out, 0, user_);
            if (edge == kAtStart || out == nullptr) {
                if (edge != kAtStart) edge = kAtEnd;
                // Distance from the top of the first row to the top of the view. With a view of
                // 300 and a row of 100 at 210 it is -10: a dy of -10 or beyond restacks the rows
                // exactly, while a smaller one just moves them.
                const float lim = viewSize[1] - (p.y + rowSize);
                if (dy <= lim) {
                    offset = 0;
                    StackFromTop();
                    return;
                } else {
                    move = dy;
                }
                break;
            }
            const float old_last = RowHeight(rows_.back());
            rows_.pop_back();
            const ovix::gfx::vec3 at = {p.x, p.y + rowSize, p.z};
            out->SetPosition(&at);
            const float oh = RowHeight(out);
            rowSize = oh;
            // The new first row's height brings the offset back into range: -5 with a row of 80
            // becomes 75.
            offset += oh + (correct ? old_last - oh : 0.0f);
            rows_.push_front(out);
        } else {
            const ovix::gfx::vec3 p = *rows_.back()->GetPosition();
            ovix::gfx::IPositional* out = nullptr;
            edge = callback_(this, rows_.front(), &out, 1, user_);
            if (edge == kAtEnd || out == nullptr) {
                edge = kAtEnd;
                if (dy < -p.y && ((dy < 0) != (p.y <= 0))) {
                    offset -= p.y;
                    move = dy;
                } else {
                    // The last row is brought to rest on the view's bottom edge, y = 0. A full-row
                    // offset marks that position, and Scroll tests for it before allowing
                    // overscroll.
                    offset = rowSize;
                    move = -p.y;
                }
                break;
            }
            const float last = RowHeight(rows_.back());
            rows_.pop_front();
            const float oh = RowHeight(out);
            const ovix::gfx::vec3 at = {p.x, p.y - oh, p.z};
            out->SetPosition(&at);
            // Takes off the row that left: an offset of 85 with rows of 80 becomes 5. This must
            // use the old rowSize, before the new first row's height replaces it.
            offset -= rowSize + (correct ? last - rowSize : 0.0f);
            rowSize = RowHeight(rows_.empty() ? out : rows_.front());
            rows_.push_back(out);
        }
    }
    // Moved after the swaps, so an entering row, placed against its neighbour's old position,
    // shifts together with it.
    MoveAll(move);
}

// Goes in as touch movement, so it takes over from coasting and is sampled for velocity. Six
// visible rows of 80 make a step of 480.
void ListRoller::ScrollPage(bool toward_start) {
    const float dy = rowSize * static_cast<float>(visible);
    Scroll(true, ovix::gfx::GetFrameTime(), kProgrammatic, 0, toward_start ? -dy : dy);
}

void ListRoller::ScrollRows(float a, float b) {
    Scroll(true, ovix::gfx::GetFrameTime(), kProgrammatic, 0, a * b * rowSize);
}

// The factor turns rows per second into units per millisecond: 5 rows of 80 add 0.4. A roller that
// is still held settles at the next update instead of coasting.
void ListRoller::FlingRows(float a, float b) { AddVelocity(a * b * 0.001f * rowSize); }

// Moves by one row's height, not all the way from an arbitrary position. The tail is a second step
// because overscroll opens only after the first has reached the end.
void ListRoller::ScrollToEnd(ovix::gfx::IPositional* entry_layer) {
    if (entry_layer == nullptr) return;
    Scroll(false, 0, 0, 0, RowHeight(entry_layer));
    if (tail != 0) Scroll(false, 0, 0, 0, tail);
}

ovix::gfx::IPositional* ListRoller::FindNearestRow(const float point[2]) {
    ovix::gfx::IPositional* best = nullptr;
    float best_d = 0;
    for (ovix::gfx::IPositional* row : rows_) {
        const ovix::gfx::vec3* p = row->GetAbsolutePosition();
        const float dx = p->x - point[0], dy = p->y - point[1];
        const float dist = dx * dx + dy * dy;
        // Compares squared distances to each row's position, not its centre. On a tie the later
        // row wins, and an empty list gives null.
        if (best == nullptr || dist <= best_d) {
            best = row;
            best_d = dist;
        }
    }
    return best;
}

ovix::gfx::IPositional* ListRoller::NextRow(ovix::gfx::IPositional* row) {
    const int32_t i = IndexOfRow(row);
    // A row that isn't in the list has index -1 and gives null, as the last row does.
    return i >= 0 && i + 1 < static_cast<int32_t>(rows_.size()) ? rows_[i + 1] : nullptr;
}

ovix::gfx::IPositional* ListRoller::PrevRow(ovix::gfx::IPositional* row) {
    const int32_t i = IndexOfRow(row);
    return i > 0 ? rows_[i - 1] : nullptr;
}

int32_t ListRoller::IndexOfRow(ovix::gfx::IPositional* row) {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == row) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace ovix::mp
