#include "util/places/open_failure.h"

#include <cerrno>

namespace ovix::mp::util {

namespace {

struct SFailureWords {
    EOpenFailure why;
    const char* text;
    const char* key;
};

constexpr SFailureWords kWords[] = {
    {EOpenFailure::kLoginRefused, "login refused", "NOTIFY__WHY_LOGIN_REFUSED"},
    {EOpenFailure::kNoLogin, "no login for this server", "NOTIFY__WHY_NO_LOGIN"},
    {EOpenFailure::kEncryptionRequired, "encryption required", "NOTIFY__WHY_ENCRYPTION"},
    {EOpenFailure::kNoEncryption, "the server offers no encryption", "NOTIFY__WHY_NO_TLS"},
    {EOpenFailure::kUntrusted, "server not trusted", "NOTIFY__WHY_UNTRUSTED"},
    {EOpenFailure::kUnreachable, "server not reachable", "NOTIFY__WHY_UNREACHABLE"},
    {EOpenFailure::kNoSuchFile, "no such file", "NOTIFY__WHY_NO_FILE"},
    {EOpenFailure::kAccessDenied, "access denied", "NOTIFY__WHY_ACCESS_DENIED"},
};

const SFailureWords* WordsOf(EOpenFailure why) {
    for (const SFailureWords& words : kWords)
        if (words.why == why) return &words;
    return nullptr;
}

}  // namespace

const char* OpenFailureText(EOpenFailure why) {
    const SFailureWords* words = WordsOf(why);
    return words != nullptr ? words->text : nullptr;
}

const char* OpenFailureKey(EOpenFailure why) {
    const SFailureWords* words = WordsOf(why);
    return words != nullptr ? words->key : nullptr;
}

EOpenFailure OpenFailureOfConnectError(int error) {
    switch (error) {
        case ECONNREFUSED:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETUNREACH:
        case ENETDOWN:
        case EADDRNOTAVAIL:
            return EOpenFailure::kUnreachable;
        default:
            return EOpenFailure::kUnknown;
    }
}

EOpenFailure OpenFailureOfLocalError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return EOpenFailure::kNoSuchFile;
        case EACCES:
        case EPERM:
            return EOpenFailure::kAccessDenied;
        default:
            return EOpenFailure::kUnknown;
    }
}

}  // namespace ovix::mp::util
