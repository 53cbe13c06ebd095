#pragma once
// The small string object that calls of the networking core fill as an out-parameter (host
// names, resolved names, interface texts). One thread uses an object at a time.

#include <cstdint>

#include "oxalib/debug.h"

namespace ovix::net {

class CString {
public:
    CString();
    explicit CString(const char* text);
    CString(const CString& other);
    CString& operator=(const CString& other);
    virtual ~CString();

    // Null empties the string.
    void assign(const char* text);
    void assign(const char* text, int32_t length);
    void append(const char* text);
    // printf-style (the foundation's formatting engine); a null format empties the string.
    // When a long text cannot get its buffer the string stays as it was.
    CString& format(const char* fmt, ...) OXA_PRINTF_FORMAT(2, 3);

    // Null when the string holds no text.
    const char* c_str() const;
    uint32_t length() const;
    bool empty() const;

    // Whether the last format used the 2048-byte stack buffer (for tests).
    bool last_format_on_stack() const { return on_stack_; }

private:
    struct Record;
    Record* record_;
    bool on_stack_ = false;
};

}  // namespace ovix::net
