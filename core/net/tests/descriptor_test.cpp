// The descriptor holder closes exactly what it owns, once, and nothing it handed on.

#include "ovixnet/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ovix::net {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Both ends of a new pipe: two open descriptors the test owns.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
};

TEST(NetDescriptor, ClosesWhatItHoldsWhenItGoes) {
    Pipe p;
    {
        Descriptor d(p.ends[0]);
        EXPECT_TRUE(d);
        EXPECT_EQ(d.get(), p.ends[0]);
    }
    EXPECT_FALSE(IsOpen(p.ends[0]));
    ::close(p.ends[1]);
}

TEST(NetDescriptor, ReleaseHandsTheDescriptorOn) {
    Pipe p;
    int kept = -1;
    {
        Descriptor d(p.ends[0]);
        kept = d.release();
        EXPECT_FALSE(d);
        EXPECT_EQ(d.get(), -1);
    }
    EXPECT_EQ(kept, p.ends[0]);
    EXPECT_TRUE(IsOpen(kept));
    ::close(p.ends[0]);
    ::close(p.ends[1]);
}

TEST(NetDescriptor, ResetClosesTheOldOneAndKeepsTheSameOne) {
    Pipe p;
    Descriptor d(p.ends[0]);
    d.reset(p.ends[0]);  // the same descriptor again: still open
    EXPECT_TRUE(IsOpen(p.ends[0]));
    d.reset(p.ends[1]);
    EXPECT_FALSE(IsOpen(p.ends[0]));
    EXPECT_TRUE(IsOpen(p.ends[1]));
    d.reset();
    EXPECT_FALSE(IsOpen(p.ends[1]));
    EXPECT_FALSE(d);
}

TEST(NetDescriptor, MovesOwnershipWithoutClosing) {
    Pipe p;
    Descriptor a(p.ends[0]);
    Descriptor b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), p.ends[0]);
    Descriptor c(p.ends[1]);
    c = std::move(b);  // c's own descriptor closes, b's moves over
    EXPECT_FALSE(IsOpen(p.ends[1]));
    EXPECT_TRUE(IsOpen(p.ends[0]));
    EXPECT_EQ(c.get(), p.ends[0]);
}

}  // namespace
}  // namespace ovix::net
