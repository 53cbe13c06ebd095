#include "ovixnet/string.h"

#include <oxalib/format.h>
#include <oxalib/fstring.h>
#include <oxalib/memory.h>

#include <cstdarg>
#include <cstring>

namespace ovix::net {

struct CString::Record : oxa::memory::class_linker {
    oxa::strings::fstring<char> text;
};

CString::CString() : record_(new Record) {}
CString::CString(const char* text) : record_(new Record) { assign(text); }
CString::CString(const CString& other) : record_(new Record) {
    record_->text = other.record_->text;
}
CString& CString::operator=(const CString& other) {
    if (this != &other) record_->text = other.record_->text;
    return *this;
}
CString::~CString() { delete record_; }

void CString::assign(const char* text) {
    if (text == nullptr) {
        record_->text.assign(nullptr, 0);
        return;
    }
    record_->text.assign(text, std::strlen(text));
}

void CString::assign(const char* text, int32_t length) {
    if (text == nullptr || length < 0) {
        record_->text.assign(nullptr, 0);
        return;
    }
    record_->text.assign(text, static_cast<size_t>(length));
}

void CString::append(const char* text) {
    if (text != nullptr) record_->text.append(text, std::strlen(text));
}

CString& CString::format(const char* fmt, ...) {
    if (fmt == nullptr) {
        record_->text.assign(nullptr, 0);
        return *this;
    }
    va_list args;
    va_start(args, fmt);
    va_list measure;
    va_copy(measure, args);
    const size_t length = oxa::strings::vformat_length(fmt, measure);
    va_end(measure);
    if (length + 2 <= 2048) {
        char stack[2048];
        oxa::strings::vformat(stack, sizeof stack, fmt, args);
        on_stack_ = true;
        record_->text.assign(stack, length);
    } else {
        char* heap = static_cast<char*>(oxa::memory::aligned_allocate(length + 2, 16));
        if (heap != nullptr) {
            oxa::strings::vformat(heap, length + 2, fmt, args);
            on_stack_ = false;
            record_->text.assign(heap, length);
            oxa::memory::aligned_free(heap);
        }
    }
    va_end(args);
    return *this;
}

const char* CString::c_str() const { return record_->text.data; }
uint32_t CString::length() const { return record_->text.length(); }
bool CString::empty() const { return record_->text.data == nullptr || record_->text.size < 2; }

}  // namespace ovix::net
