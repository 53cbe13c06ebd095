// One text-producing function for every string type of the player.
//
// A function that produces a text (a localised text, a joined path, a
// converted name) writes through IUniString<char> or IUniString<unsigned
// short>; its caller wraps its own string in a view on its stack and passes
// the view. A view holds one pointer to its target and owns nothing: it lives
// for one call, needs no allocation, and text written through it lands in the
// caller's string with no intermediate copy.
//
// Views over a const target are read-only: they answer the target's text and
// ignore every change. (TinyXML is built with its STL strings here, so a
// TinyXML string's view is the one over a const std::string.)
//
// Threads: a view is used by the thread that owns its target.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "oxalib/fstring.h"
#include "oxalib/reference_counted.h"

namespace ovix::mp {

namespace util {
// Fills a 16-bit standard string from UTF-8, or from text of the current
// legacy code page when the bytes are not UTF-8 (util/text.h).
void AssignUtf8AsUtf16(std::basic_string<unsigned short>& out, const char* bytes,
                       std::size_t count);
}  // namespace util

// The abstract target; T is char or unsigned short. The operations' order is
// the slot order callers rely on.
template <class T>
class IUniString : public oxa::noncopyable {
public:
    virtual ~IUniString() = default;
    // Replaces the content with `count` characters of `text`.
    virtual void Assign(const T* text, uint32_t count) = 0;
    // Replaces the content with [first, last).
    virtual void AssignRange(const T* first, const T* last) = 0;
    virtual void Append(const T* text, uint32_t count) = 0;
    virtual void AppendRange(const T* first, const T* last) = 0;
    // Appends one character: the low 8 or 16 bits of `c`.
    virtual void AppendChar(int32_t c) = 0;
    // Replaces the content with a text given as UTF-8 bytes; how the bytes
    // become characters depends on the view (see CUniString, CUniStringW).
    virtual void AssignUtf8(const char* bytes, uint32_t count) = 0;
    // The target's characters (null for an fstring without buffer) and its
    // length without the terminator.
    virtual const T* GetData() = 0;
    virtual uint32_t GetLength() = 0;
};

namespace detail {

template <class S>
inline constexpr bool kIsFString = std::is_same_v<S, oxa::strings::fstring<char>> ||
                                   std::is_same_v<S, oxa::strings::fstring<unsigned short>>;

// The text and length of either kind of target.
template <class S>
const typename S::value_type* DataOf(const S& target) {
    if constexpr (kIsFString<S>) {
        return target.data;
    } else {
        return target.data();
    }
}
template <class S>
uint32_t LengthOf(const S& target) {
    if constexpr (kIsFString<S>) {
        return target.length();
    } else {
        return static_cast<uint32_t>(target.size());
    }
}

}  // namespace detail

// A writable view over S: an fstring or a standard string of char or unsigned
// short. AssignUtf8 stores one character per byte: 8-bit targets get the bytes
// unchanged, 16-bit targets one unit per byte.
template <class S>
class CUniString : public IUniString<typename S::value_type> {
public:
    using T = typename S::value_type;

    explicit CUniString(S& target) : target_(&target) {}

    void Assign(const T* text, uint32_t count) override {
        if constexpr (detail::kIsFString<S>) {
            target_->assign(text, count);
        } else if (text == nullptr) {
            target_->clear();
        } else {
            target_->assign(text, count);
        }
    }
    void AssignRange(const T* first, const T* last) override {
        if constexpr (detail::kIsFString<S>) {
            target_->assign(first, last);
        } else if (first == nullptr || last <= first) {
            target_->clear();
        } else {
            target_->assign(first, last);
        }
    }
    void Append(const T* text, uint32_t count) override {
        if (text == nullptr || count == 0) return;
        if constexpr (detail::kIsFString<S>) {
            target_->append(text, count);
        } else {
            AppendRange(text, text + count);
        }
    }
    void AppendRange(const T* first, const T* last) override {
        if (first == nullptr || last <= first) return;
        if constexpr (detail::kIsFString<S>) {
            target_->append(first, static_cast<std::size_t>(last - first));
        } else if (first >= target_->data() && first < target_->data() + target_->size()) {
            // Growing may move the buffer the range lies in.
            const S copy(first, last);
            target_->append(copy);
        } else {
            target_->append(first, last);
        }
    }
    void AppendChar(int32_t c) override {
        const T unit = static_cast<T>(c);
        if constexpr (detail::kIsFString<S>) {
            // A failed growth frees the buffer and leaves the string empty.
            target_->append(&unit, 1);
        } else {
            target_->push_back(unit);
        }
    }
    void AssignUtf8(const char* bytes, uint32_t count) override {
        if constexpr (std::is_same_v<T, char>) {
            Assign(bytes, count);
        } else if (bytes == nullptr) {
            Assign(nullptr, 0);
        } else {
            target_->resize(count);
            T* out = const_cast<T*>(GetData());
            if (out == nullptr) return;
            for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(bytes[i]);
        }
    }
    const T* GetData() override { return detail::DataOf(*target_); }
    uint32_t GetLength() override { return detail::LengthOf(*target_); }

protected:
    S* target_;
};

// A read-only view: answers the target's text, ignores every change.
template <class S>
class CUniString<const S> : public IUniString<typename S::value_type> {
public:
    using T = typename S::value_type;

    explicit CUniString(const S& target) : target_(&target) {}

    void Assign(const T*, uint32_t) override {}
    void AssignRange(const T*, const T*) override {}
    void Append(const T*, uint32_t) override {}
    void AppendRange(const T*, const T*) override {}
    void AppendChar(int32_t) override {}
    void AssignUtf8(const char*, uint32_t) override {}
    const T* GetData() override { return detail::DataOf(*target_); }
    uint32_t GetLength() override { return detail::LengthOf(*target_); }

private:
    const S* target_;
};

// A view over a 16-bit target that decodes UTF-8 in AssignUtf8: valid UTF-8
// as such (code points above U+FFFF as surrogate pairs), other bytes through
// the current legacy code page.
template <class S>
class CUniStringW : public CUniString<S> {
    static_assert(std::is_same_v<typename S::value_type, unsigned short>,
                  "CUniStringW decodes into 16-bit text");

public:
    using CUniString<S>::CUniString;

    void AssignUtf8(const char* bytes, uint32_t count) override {
        if constexpr (detail::kIsFString<S>) {
            this->target_->assign_codepage(bytes, count);
        } else {
            util::AssignUtf8AsUtf16(*this->target_, bytes, count);
        }
    }
};

}  // namespace ovix::mp
