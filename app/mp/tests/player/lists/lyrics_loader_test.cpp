// The lyrics file a track's tag names by its web address, read from the
// radio directories' fake on 127.0.0.1: a served file is read whole, one its
// server cut off is not read; one sent
// a byte a second is given up at the time limit, and at the program's
// shutting-down mark, so that neither holds the task processor's thread.
#include "player/lists/lyrics_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "directory_fake.h"
#include "fs/install.h"
#include "oxalib/interfaces.h"
#include "player/core/process_services.h"

namespace ovix::mp::lyrics_loading {
// Named, not anonymous: the unity build joins the tests.
namespace lyrics_loader_test {

TEST(LyricsTagUrl, AServedFileIsReadAndASlowOneGivenUpAtTheLimitOrTheStop) {
    const fakes::CDirectoryFake fake;
    ASSERT_TRUE(fake.Started());
    ::ovix::mp::fs::InstallMediaSources();

    const ovix::auto_deref_ptr<ovix::IFile> served(ReadTagUrl(fake.Url("/yp.xml")));
    ASSERT_TRUE(served);
    EXPECT_GT(served->GetSize(), 0);
    // The same file, its transfer ended short of its length.
    EXPECT_FALSE(ReadTagUrl(fake.Url("/short/yp.xml")));

    const ovix::auto_deref_ptr<ovix::IFile> limited(ReadTagUrl(fake.Url("/slow/yp.xml"), 1000));
    EXPECT_FALSE(limited);

    std::atomic<bool> read{true};
    std::thread reader([&] {
        const ovix::auto_deref_ptr<ovix::IFile> slow(ReadTagUrl(fake.Url("/slow/yp.xml")));
        read = static_cast<bool>(slow);
    });
    EXPECT_TRUE(fake.WaitForRequests("/slow/", 2));
    util::MarkShuttingDown();
    reader.join();
    util::ClearShuttingDown();
    EXPECT_FALSE(read.load());
    // Both ended before the document was sent whole.
    EXPECT_FALSE(fake.SlowDocumentSent());
}

}  // namespace lyrics_loader_test
}  // namespace ovix::mp::lyrics_loading
