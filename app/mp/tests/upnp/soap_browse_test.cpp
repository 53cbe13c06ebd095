// The control point's own Browse request: what its answer reader takes as a
// page and what it leaves to libupnp, the bound on an answer's size, and a
// server on loopback that takes the request and never answers, or is not
// there. The pages against real servers are held against libupnp's in the
// media server tests.
#include "upnp/soap_browse.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
// After the engine's headers: libupnp's redefine offsetof.
#include <upnp.h>

namespace ovix::mp::upnp {
// Named, not anonymous: the unity build joins the test files.
namespace soap_browse_test {

// Names the service type in three places: the response namespace in Answer, the type handed to
// CSoapBrowser, and the one BrowseRequestBody is built with.
const std::string kService = "urn:schemas-upnp-org:service:ContentDirectory:1";

// Wraps the argument elements in a whole envelope. The XML declaration and its line feed are 22
// characters and the text ends in one line feed; the case with CR LF around the envelope cuts by
// those lengths, so a change here must be carried over there.
std::string Answer(const std::string& arguments) {
    return "<?xml version=\"1.0\"?>\n<s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n<s:Body>"
           "<u:BrowseResponse xmlns:u=\"" +
           kService + "\">" + arguments + "</u:BrowseResponse></s:Body>\n</s:Envelope>\n";
}

TEST(SoapAnswer, PagesAndWhatIsLeftToLibupnp) {
    struct SCase {
        const char* what;
        long status;
        const char* type;
        std::string body;
        ESoapAnswer end;
        std::string result;
        uint32_t returned;
        uint32_t total;
    };
    // The entities in Result must come out decoded, "&#49;2" reads as 12 because the reference is
    // the digit 1, and a total of 2^32 is held at 0xFFFFFFFF, not wrapped to 0.
    const std::string plain =
        "<Result>&lt;DIDL-Lite/&gt; A &amp; B</Result>"
        "<NumberReturned>&#49;2</NumberReturned>"
        "<TotalMatches>4294967296</TotalMatches><UpdateID>3</UpdateID>";
    // A row that ends in kUnread expects an empty result and zero counts, so a half-read answer
    // leaves nothing in the page. The row cut at 150 characters stops inside the response's
    // namespace, before any argument element.
    const SCase cases[] = {
        {"a page", 200, "text/xml; charset=\"utf-8\"", Answer(plain), ESoapAnswer::kPage,
         "<DIDL-Lite/> A & B", 12, 0xFFFFFFFFu},
        {"any case and blanks in the type", 200, "TEXT / XML", Answer(plain), ESoapAnswer::kPage,
         "<DIDL-Lite/> A & B", 12, 0xFFFFFFFFu},
        {"white space alone is empty", 200, "text/xml", Answer("<Result>\n  </Result>"),
         ESoapAnswer::kPage, "", 0, 0},
        {"a fault", 500, "text/xml", Answer(plain), ESoapAnswer::kUnread, "", 0, 0},
        {"not XML by its type", 200, "text/plain", Answer(plain), ESoapAnswer::kUnread, "", 0, 0},
        {"no Result", 200, "text/xml", Answer("<TotalMatches>1</TotalMatches>"),
         ESoapAnswer::kUnread, "", 0, 0},
        {"a comment", 200, "text/xml", Answer(plain + "<!-- x -->"), ESoapAnswer::kUnread, "", 0,
         0},
        {"CDATA", 200, "text/xml", Answer("<Result><![CDATA[<a/>]]></Result>"),
         ESoapAnswer::kUnread, "", 0, 0},
        {"CR LF around the envelope", 200, "text/xml",
         "<?xml version=\"1.0\"?>\r\n" + Answer(plain).substr(22, Answer(plain).size() - 23) +
             "\r\n",
         ESoapAnswer::kPage, "<DIDL-Lite/> A & B", 12, 0xFFFFFFFFu},
        {"CR LF in the Result", 200, "text/xml", Answer("<Result>a\r\nb</Result>"),
         ESoapAnswer::kUnread, "", 0, 0},
        {"CR LF between its elements", 200, "text/xml",
         Answer("\r\n<Result>a</Result>\r\n<TotalMatches>2</TotalMatches>\r"), ESoapAnswer::kPage,
         "a", 0, 2},
        {"CR LF in a count", 200, "text/xml",
         Answer("<Result>a</Result><TotalMatches>2\r\n</TotalMatches>"), ESoapAnswer::kUnread, "",
         0, 0},
        {"Result twice", 200, "text/xml", Answer(plain + "<Result>b</Result>"),
         ESoapAnswer::kUnread, "", 0, 0},
        {"an element in Result", 200, "text/xml", Answer("<Result><a/></Result>"),
         ESoapAnswer::kUnread, "", 0, 0},
        {"an entity declared", 200, "text/xml",
         "<!DOCTYPE s [<!ENTITY e \"x\">]>" + Answer("<Result>&e;</Result>"), ESoapAnswer::kUnread,
         "", 0, 0},
        {"cut short", 200, "text/xml", Answer(plain).substr(0, 150), ESoapAnswer::kUnread, "", 0,
         0},
        {"a zero byte", 200, "text/xml", Answer(std::string("<Result>a\0b</Result>", 19)),
         ESoapAnswer::kUnread, "", 0, 0},
    };
    for (const SCase& c : cases) {
        // Bytes fed singly split tags, references and CR LF pairs at every place, pieces of 7
        // split them at shifting places, and the last size gives the body whole. The outcome must
        // not depend on how the body arrives.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.body.size()}) {
            CSoapAnswerReader reader;
            reader.Begin(c.status, c.type);
            // Feed must accept the pieces of unreadable bodies too: its false is kept for the size
            // bound, and what the body was worth is told by Finish.
            for (std::size_t at = 0; at < c.body.size(); at += piece)
                ASSERT_TRUE(reader.Feed(c.body.data() + at, std::min(piece, c.body.size() - at)));
            SBrowsePage page;
            EXPECT_EQ(reader.Finish(page), c.end) << c.what << " in pieces of " << piece;
            EXPECT_EQ(page.result, c.result) << c.what;
            EXPECT_EQ(page.number_returned, c.returned) << c.what;
            EXPECT_EQ(page.total_matches, c.total) << c.what;
        }
    }
}

TEST(SoapAnswer, ABodyPastTheBoundIsRefused) {
    CSoapAnswerReader reader;
    reader.Begin(200, "text/xml");
    // Result is left open, so that the filling that follows is plain text inside it.
    const std::string head =
        "<s:Envelope xmlns:s=\"s\"><s:Body><u:BrowseResponse "
        "xmlns:u=\"u\"><Result>";
    ASSERT_TRUE(reader.Feed(head.data(), head.size()));
    const std::string piece(1 << 20, 'x');
    std::size_t fed = head.size();
    // Whole pieces of 1 MiB go in while they still fit, which leaves less than one piece to the
    // bound.
    while (fed + piece.size() <= kMaxSoapAnswerBytes) {
        ASSERT_TRUE(reader.Feed(piece.data(), piece.size()));
        fed += piece.size();
    }
    // Tops the body up to the bound exactly: that many bytes are still taken, and the next single
    // one is refused.
    ASSERT_TRUE(reader.Feed(piece.data(), kMaxSoapAnswerBytes - fed));
    EXPECT_FALSE(reader.Feed("x", 1));
    // The refusal lasts: a further byte is not taken either.
    EXPECT_FALSE(reader.Feed("x", 1));
    SBrowsePage page;
    // Going over has its own end, kOver, although the unclosed envelope would not have been
    // readable as a page either.
    EXPECT_EQ(reader.Finish(page), ESoapAnswer::kOver);
    EXPECT_TRUE(page.result.empty());
}

// Short bounds, so that the case costs a second or two.
TEST(SoapBrowser, ASilentOrMissingServerEndsWithinItsBound) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, so bind lets the kernel pick a free one and getsockname reads it back
    // for the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ctl";

    // The stall bound of one second is far below the other two, so it is the one the silent server
    // runs into: the connection itself is made at once.
    SSoapBounds bounds;
    bounds.connect_ms = 5000;
    bounds.stall_seconds = 1;
    bounds.whole_ms = 20000;
    SBrowsePage page;
    // Starts as true, so that Fetch has to clear it: a timeout is a failure of its own and not an
    // answer left unread.
    bool unread = true;
    {
        // The connection is taken by the kernel's backlog; nothing answers.
        CSoapBrowser silent(url, kService, bounds);
        EXPECT_EQ(silent.Fetch("0", 0, 512, page, unread), UPNP_E_TIMEDOUT);
        EXPECT_FALSE(unread);
        EXPECT_TRUE(page.result.empty());
    }
    // With the listener closed nothing accepts on that port any more, and the same URL now fails
    // at connecting, with a different error from the timeout.
    close(listener);
    CSoapBrowser missing(url, kService, bounds);
    EXPECT_EQ(missing.Fetch("0", 0, 512, page, unread), UPNP_E_SOCKET_CONNECT);
    EXPECT_FALSE(unread);
}

TEST(SoapBrowser, OnlyPlainHttpIsAsked) {
    SBrowsePage page;
    bool unread = true;
    // The file exists on a Unix system, so the error comes from the refused scheme and not from a
    // missing file.
    CSoapBrowser other("file:///etc/passwd", kService);
    EXPECT_EQ(other.Fetch("0", 0, 512, page, unread), UPNP_E_INVALID_URL);
    EXPECT_TRUE(page.result.empty());
}

TEST(SoapBrowser, TheRequestEscapesTheObjectId) {
    // Built without a connection. The id holds the five characters XML reserves, and the two
    // numbers differ, so a swap of start and count would show.
    const std::string body = BrowseRequestBody(kService, "a<&>\"'b", 1024, 512);
    EXPECT_NE(body.find("<ObjectID>a&lt;&amp;&gt;&quot;&apos;b</ObjectID>"), std::string::npos);
    EXPECT_NE(body.find("<StartingIndex>1024</StartingIndex>"), std::string::npos);
    EXPECT_NE(body.find("<RequestedCount>512</RequestedCount>"), std::string::npos);
}

}  // namespace soap_browse_test
}  // namespace ovix::mp::upnp
