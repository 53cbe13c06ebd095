// What own_client.py reports of the player's own devices, checked the same
// way by the in-process peer test and by the run through kestrovpx: both
// devices found at the renderer's description, every service document parsed
// by xmllint, the icons byte for byte, six paths refused (answered, not
// dropped) and the unknown action's SOAP fault carrying UPnP error 401.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace ovix::mp::upnp::srv::testing {

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// `out` is the client's report, `media` the folder the icons were drawn into,
// `state` the folder the client wrote its copies in.
inline void ExpectOwnClientReport(const std::string& out, const std::string& renderer,
                                  const std::string& server, const std::string& media,
                                  const std::string& state) {
    namespace kt = kestrov::testing;
    const std::vector<std::string> lines = kt::SplitLines(out);
    const std::string location = "http://10.99.0.1:49559/dmr/description.xml";
    EXPECT_TRUE(HasLine(lines, "found " + location + " " + renderer +
                                   "::urn:schemas-upnp-org:device:MediaRenderer:1"))
        << out;
    EXPECT_TRUE(HasLine(
        lines, "found " + location + " " + server + "::urn:schemas-upnp-org:device:MediaServer:1"))
        << out;
    EXPECT_TRUE(HasLine(lines, "description ok")) << out;
    EXPECT_TRUE(HasLine(lines, "device urn:schemas-upnp-org:device:MediaRenderer:1 " + renderer))
        << out;
    EXPECT_TRUE(HasLine(lines, "device urn:schemas-upnp-org:device:MediaServer:1 " + server))
        << out;
    for (const char* scpd : {"/dmr/AVTransport/scpd.xml", "/dmr/ConnectionManager/scpd.xml",
                             "/dmr/RenderingControl/scpd.xml", "/dms/ConnectionManager/scpd.xml",
                             "/dms/ContentDirectory/scpd.xml"})
        EXPECT_TRUE(HasLine(lines, std::string("scpd http://10.99.0.1:49559") + scpd + " ok"))
            << out;
    for (const char* icon : {"upnp_icon.png", "upnp_icon_2x.png"}) {
        EXPECT_TRUE(HasLine(lines, std::string("icon http://10.99.0.1:49559/img/") + icon + " 200"))
            << out;
        EXPECT_TRUE(kt::Run({"cmp", media + "/" + icon, state + "/got_" + icon})) << icon;
    }
    // Nothing else below "/img/", nor past the stored documents.
    int refused = 0;
    for (const std::string& line : lines) {
        if (line.rfind("refused ", 0) != 0) continue;
        ++refused;
        const std::string status = line.substr(line.rfind(' ') + 1);
        EXPECT_NE(status, "200") << line;
        EXPECT_NE(status, "000") << line;  // answered, not dropped
    }
    EXPECT_EQ(refused, 6) << out;
    EXPECT_TRUE(HasLine(lines, "fault ok")) << out;
    std::string error;
    kt::RunCapture(
        {"xmllint", "--xpath", "string(//*[local-name()='errorCode'])", state + "/own_fault.xml"},
        error);
    EXPECT_EQ(error, "401\n");
}

}  // namespace ovix::mp::upnp::srv::testing
