// The streaming reading of a server's Browse answer, as it arrives, into the
// page (the "Result" text and the two counts) that libupnp's tree of the
// answer gives (soap_browse.h sends the request and falls back to the tree).
//
// The reading takes only the answer it is sure to read as the tree does: a
// 200 answer of an XML type whose envelope holds the action's response
// element with its arguments as plain text. Anything else (a SOAP fault, a
// comment or a CDATA section in the envelope, a prefix declared outside the
// response element, a CR in an argument's text, a zero byte, text the parser
// does not take) is left unread, for the caller to have libupnp read it.
//
// An answer is outside input: its body is bounded (kMaxSoapAnswerBytes, the
// limit the control point sets on libupnp's client). It stands on expat
// alone, with no network and none of the player, so its fuzz target builds
// without them.
//
// Threads: a CSoapAnswerReader belongs to one thread at a time; the function
// is stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ovix::mp::upnp {

// One page as the server answered it.
struct SBrowsePage {
    std::string result;            // the "Result" text (a DIDL-Lite document)
    uint32_t number_returned = 0;  // as the server says; only logged
    uint32_t total_matches = 0;
};

// A count argument of a Browse answer: 0 when absent or not a number,
// 0xFFFFFFFF past 32 bits.
uint32_t ParseBrowseCount(const char* text);

// The largest answer body read (libupnp's client limit in the control point).
constexpr std::size_t kMaxSoapAnswerBytes = 0x1400000;

// How one answer ends.
enum class ESoapAnswer {
    kPage,    // read: the page is filled
    kUnread,  // not a page the streaming reading is sure of: ask libupnp
    kOver,    // the body passed kMaxSoapAnswerBytes
};

// Reads one Browse answer: Begin with the HTTP status and content type, then
// the body in pieces as it arrives, then Finish.
class CSoapAnswerReader {
public:
    CSoapAnswerReader();
    ~CSoapAnswerReader();
    CSoapAnswerReader(const CSoapAnswerReader&) = delete;
    CSoapAnswerReader& operator=(const CSoapAnswerReader&) = delete;

    void Begin(long status, const char* content_type);
    // False when the body has passed kMaxSoapAnswerBytes (nothing more is
    // taken; Finish then answers kOver).
    bool Feed(const char* data, std::size_t size);
    // The page when kPage; empty otherwise.
    ESoapAnswer Finish(SBrowsePage& page);

private:
    class CStream;
    std::unique_ptr<CStream> stream_;
    std::string body_;  // what the stream has read, while it reads
    std::size_t received_ = 0;
    bool over_ = false;
};

}  // namespace ovix::mp::upnp
