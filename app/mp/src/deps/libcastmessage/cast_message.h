// The Cast v2 channel's messages: the namespace table, the builders of the
// outgoing CastMessage and device-authentication challenge, and the decoder
// that turns one received frame body into a JSON object and a namespace class.
// The protobuf classes are generated at build time from cast_channel.proto and
// stay behind this header.
//
// Threads: every function is reentrant.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ovix::mp::cast {

// Frame: 4 bytes of big-endian length N, then N bytes of one CastMessage.
inline constexpr size_t kFrameHeaderBytes = 4;
// Receivers' messages stay far below this; a longer frame is refused before
// anything is allocated for it, so a peer cannot make the sender reserve
// gigabytes by sending a length.
inline constexpr uint32_t kMaxFrameBytes = 64 * 1024;

// Namespace indexes of CastNamespaceName, and the classes DecodeCastMessage
// answers (0 undecodable, 6 any other namespace).
enum ECastNamespace : int {
    kCastUndecodable = 0,
    kCastDeviceAuth = 1,
    kCastHeartbeat = 2,
    kCastConnection = 3,
    kCastMedia = 4,
    kCastReceiver = 5,
    kCastOther = 6,
};

// The namespace text of index 1 to 5; "" for any other index.
const char* CastNamespaceName(int index);

// A DeviceAuthMessage holding an empty challenge (the bytes 0x0A 0x00).
// Answers the size, or -1 when serialising failed.
int BuildDeviceAuthChallenge(std::string& out);

// A complete CastMessage (protocol version 0) with the payload as text or as
// binary. Answers its size N, or -1 when serialising failed (send nothing).
int BuildCastMessage(std::string& out, const std::string& name_space, const std::string& source_id,
                     const std::string& destination_id, const std::string& payload, bool binary);

// A receiver's AuthResponse, as the device-authentication check needs it.
struct SAuthResponse {
    std::string signature;
    std::string client_auth_certificate;                 // DER
    std::vector<std::string> intermediate_certificates;  // DER, in order
    int signature_algorithm = 1;                         // 1 when absent or out of the enum's range
};
// Answers whether the response authenticates the receiver of this connection.
using AuthCheck = std::function<bool(const SAuthResponse&)>;

// Decodes one frame body into `out` and answers its class. On the
// device-authentication namespace `out` becomes {"type": "DEVICE_AUTH",
// "requestId": 0, "status": "OK" or "ERROR"}, "OK" only when the payload holds
// a response that `check` accepts (no check: "ERROR"). On the other namespaces
// the text payload must be JSON; anything else is class 0.
int DecodeCastMessage(Json::Value& out, const uint8_t* data, size_t length, const AuthCheck& check);

// The frame of a message: its length as 4 big-endian bytes, then the message.
std::string FrameCastMessage(const std::string& message);
// The length in a frame header.
uint32_t ReadFrameLength(const uint8_t header[kFrameHeaderBytes]);

}  // namespace ovix::mp::cast
