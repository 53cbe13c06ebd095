// libFuzzer target over the control point's streaming reading of a Browse
// answer (CSoapAnswerReader). The first byte picks the status (200 or 500)
// and whether the type is XML, the second the size of the pieces the body
// arrives in; the rest is the body.
//
// What comes out: the same ending and the same page whether the body comes
// whole or in pieces; a page only out of a 200 answer of an XML type that
// names the response element, its Result no longer than the body. Reading
// beyond the input is the sanitizers' to catch.
//
// Built by CMake as mp_upnp_soap_answer_fuzz (cmake/KestrovFuzz.cmake) over
// the seed corpus of make_seeds.py.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "upnp/soap_answer.h"

namespace {

using ovix::mp::upnp::CSoapAnswerReader;
using ovix::mp::upnp::ESoapAnswer;
using ovix::mp::upnp::SBrowsePage;

ESoapAnswer Read(long status, const char* type, const uint8_t* body, size_t size, size_t piece,
                 SBrowsePage& page) {
    CSoapAnswerReader reader;
    reader.Begin(status, type);
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        if (!reader.Feed(reinterpret_cast<const char*>(body + at), n)) break;
    }
    return reader.Finish(page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const long status = (data[0] & 1) != 0 ? 500 : 200;
    const char* type = (data[0] & 2) != 0 ? "text/plain" : "text/xml; charset=\"utf-8\"";
    const size_t piece = data[1] == 0 ? 1 : data[1];
    const uint8_t* body = data + 2;
    const size_t length = size - 2;

    SBrowsePage whole, pieces;
    const ESoapAnswer a = Read(status, type, body, length, length == 0 ? 1 : length, whole);
    const ESoapAnswer b = Read(status, type, body, length, piece, pieces);
    if (a != b || whole.result != pieces.result ||
        whole.number_returned != pieces.number_returned ||
        whole.total_matches != pieces.total_matches)
        std::abort();
    if (a == ESoapAnswer::kOver) std::abort();  // far below the bound
    if (a == ESoapAnswer::kPage) {
        const std::string_view text(reinterpret_cast<const char*>(body), length);
        if (status != 200 || (data[0] & 2) != 0 || text.find("BrowseResponse") == text.npos ||
            whole.result.size() > length)
            std::abort();
    } else if (!whole.result.empty() || whole.number_returned != 0 || whole.total_matches != 0) {
        std::abort();
    }
    return 0;
}
