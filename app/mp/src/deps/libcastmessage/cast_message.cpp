#include "deps/libcastmessage/cast_message.h"

#include <json/reader.h>

#include <memory>

#include "cast_channel.pb.h"

namespace ovix::mp::cast {

namespace pb = extensions::core_api::cast_channel;

namespace {

const char* const kNamespaces[] = {
    "",
    "urn:x-cast:com.google.cast.tp.deviceauth",
    "urn:x-cast:com.google.cast.tp.heartbeat",
    "urn:x-cast:com.google.cast.tp.connection",
    "urn:x-cast:com.google.cast.media",
    "urn:x-cast:com.google.cast.receiver",
};

int ClassOf(const std::string& name_space) {
    for (int i = kCastHeartbeat; i <= kCastReceiver; ++i) {
        if (name_space == kNamespaces[i]) return i;
    }
    return kCastOther;
}

bool CheckAuthReply(const std::string& payload, const AuthCheck& check) {
    pb::DeviceAuthMessage message;
    if (!check || !message.ParsePartialFromString(payload) || !message.IsInitialized() ||
        !message.has_response()) {
        return false;
    }
    const pb::AuthResponse& r = message.response();
    SAuthResponse response;
    response.signature = r.signature();
    response.client_auth_certificate = r.client_auth_certificate();
    response.intermediate_certificates.assign(r.intermediate_certificate().begin(),
                                              r.intermediate_certificate().end());
    response.signature_algorithm = static_cast<int>(r.signature_algorithm());
    return check(response);
}

}  // namespace

const char* CastNamespaceName(int index) {
    return index >= kCastDeviceAuth && index <= kCastReceiver ? kNamespaces[index] : "";
}

int BuildDeviceAuthChallenge(std::string& out) {
    pb::DeviceAuthMessage message;
    message.mutable_challenge();
    out.clear();
    if (!message.SerializeToString(&out)) return -1;
    return static_cast<int>(out.size());
}

int BuildCastMessage(std::string& out, const std::string& name_space, const std::string& source_id,
                     const std::string& destination_id, const std::string& payload, bool binary) {
    pb::CastMessage message;
    message.set_protocol_version(pb::CastMessage::CASTV2_1_0);
    message.set_source_id(source_id);
    message.set_destination_id(destination_id);
    message.set_namespace_(name_space);
    if (binary) {
        message.set_payload_type(pb::CastMessage::BINARY);
        message.set_payload_binary(payload);
    } else {
        message.set_payload_type(pb::CastMessage::STRING);
        message.set_payload_utf8(payload);
    }
    out.clear();
    if (!message.SerializeToString(&out)) return -1;
    return static_cast<int>(out.size());
}

int DecodeCastMessage(Json::Value& out, const uint8_t* data, size_t length,
                      const AuthCheck& check) {
    out = Json::Value(Json::objectValue);
    if (data == nullptr && length != 0) return kCastUndecodable;
    if (length > kMaxFrameBytes) return kCastUndecodable;
    pb::CastMessage message;
    // A missing required field fails (checked apart, which keeps protobuf's own
    // log quiet); an enum value outside its range is kept as unknown, leaving
    // the field absent.
    if (!message.ParsePartialFromArray(data, static_cast<int>(length)) ||
        !message.IsInitialized()) {
        return kCastUndecodable;
    }
    if (message.namespace_() == kNamespaces[kCastDeviceAuth]) {
        out["type"] = "DEVICE_AUTH";
        out["requestId"] = 0u;
        out["status"] = CheckAuthReply(message.payload_binary(), check) ? "OK" : "ERROR";
        return kCastDeviceAuth;
    }
    if (!message.has_payload_utf8()) return kCastUndecodable;
    const std::string& text = message.payload_utf8();
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        out = Json::Value(Json::objectValue);
        return kCastUndecodable;
    }
    out = std::move(value);
    return ClassOf(message.namespace_());
}

std::string FrameCastMessage(const std::string& message) {
    const uint32_t n = static_cast<uint32_t>(message.size());
    std::string frame;
    frame.reserve(kFrameHeaderBytes + message.size());
    frame.push_back(static_cast<char>(n >> 24));
    frame.push_back(static_cast<char>(n >> 16));
    frame.push_back(static_cast<char>(n >> 8));
    frame.push_back(static_cast<char>(n));
    frame += message;
    return frame;
}

uint32_t ReadFrameLength(const uint8_t header[kFrameHeaderBytes]) {
    return (static_cast<uint32_t>(header[0]) << 24) | (static_cast<uint32_t>(header[1]) << 16) |
           (static_cast<uint32_t>(header[2]) << 8) | static_cast<uint32_t>(header[3]);
}

}  // namespace ovix::mp::cast
