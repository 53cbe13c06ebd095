// Why a file on a server could not be opened, as its client learnt it from
// the server's own answer (an HTTP status, an FTP reply and the command it
// answered, an NT status, an SSH error, the socket's error): the client
// hands it up through the file dispatch to the open the user asked for,
// whose log line and notice then say which it was instead of a bare
// "cannot be opened". Kept by value; never parsed back out of a text.
//
// Threads: plain values and constant texts; any thread.
#pragma once

#include <cstdint>

namespace ovix::mp::util {

enum class EOpenFailure : uint8_t {
    kUnknown = 0,         // nothing more is known
    kLoginRefused,        // the server refused the user or the password
    kNoLogin,             // the server wants a login and none is known for it
    kEncryptionRequired,  // the server takes no login over a plain connection
    kNoEncryption,        // TLS was asked for and the server offers none
    kUntrusted,           // the server's certificate or host key was refused
    kUnreachable,         // no connection: no answer, refused, no route, unknown name
    kNoSuchFile,          // the server has no such file, folder or share
    kAccessDenied,        // the login is good but may not read this file or share
};

// The words the log gives after "cannot be opened: " ("login refused", ...);
// null for kUnknown.
const char* OpenFailureText(EOpenFailure why);
// The localisation key of the same words for the failure notice; null for
// kUnknown.
const char* OpenFailureKey(EOpenFailure why);
// The failure of a socket's connect (errno): unreachable for the errors of
// an absent, silent or refusing host, else kUnknown.
EOpenFailure OpenFailureOfConnectError(int error);
// The failure of a file's open on this device (errno): no such file, access
// denied, else kUnknown.
EOpenFailure OpenFailureOfLocalError(int error);

}  // namespace ovix::mp::util
