// The nesting count of a document as TinyXML 2.6 would read it, without
// recursion.
//
// TinyXML descends one level at each start tag that ends in ">" and climbs
// back only at the end tag of the same name; between tags it steps over text,
// comments, CDATA, declarations, other "<!" and "<?" nodes and attribute
// values by rules of its own, some of which step over a "<": a UTF-8 lead byte
// takes the bytes of its sequence whatever they are, and a character
// reference "&#...;" reaches to the last "#" (or "x") before its ";". A count
// that stepped differently could miss levels TinyXML then enters, so the scan
// below takes the same steps, in the same order, with the same encoding; it
// stops where TinyXML would stop with an error, since TinyXML then descends no
// further. Where it leaves an error out (an attribute named twice), it only
// reads on past a point where TinyXML stops, which can add levels to the
// count but never hide one.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "oxalib/text.h"
#include "util/documents/xml.h"
#include "util/text.h"

namespace ovix::mp::util {

namespace {

// TinyXML's character classes: the C locale's for ASCII, and every byte from
// 127 on a letter.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsLetter(unsigned char c) {
    return c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsLetterOrDigit(unsigned char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IsUtf8Name(const std::string& name) {
    // TinyXML's test: the declared name begins with "UTF-8" or "UTF8".
    return name.empty() || oxa::strings::starts_with_nocase(name, "UTF-8") ||
           oxa::strings::starts_with_nocase(name, "UTF8");
}

enum class ENode { kNone, kDeclaration, kComment, kCdata, kUnknown, kElement };

class CNestingScan {
public:
    CNestingScan(const char* text, TiXmlEncoding encoding, int stop_after)
        : text_(text), encoding_(encoding), stop_after_(stop_after) {}

    int Run() {
        const char* p = text_;
        if (p == nullptr || *p == 0) return 0;
        if (encoding_ == TIXML_ENCODING_UNKNOWN && std::strncmp(p, "\xEF\xBB\xBF", 3) == 0)
            encoding_ = TIXML_ENCODING_UTF8;
        p = SkipSpace(p);
        while (p != nullptr && *p != 0 && !too_deep_) {
            const ENode node = Identify(p);
            if (node == ENode::kNone) break;
            if (node == ENode::kDeclaration) {
                std::string declared;
                p = Declaration(p, &declared);
                // The document's first declaration decides how the rest is read.
                if (encoding_ == TIXML_ENCODING_UNKNOWN)
                    encoding_ = IsUtf8Name(declared) ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
            } else {
                p = Node(node, p);
            }
            p = SkipSpace(p);
        }
        return too_deep_ ? stop_after_ + 1 : deepest_;
    }

private:
    // SkipWhiteSpace: null for null or an empty text; in UTF-8 it also steps
    // over byte order marks.
    const char* SkipSpace(const char* p) const {
        if (p == nullptr || *p == 0) return nullptr;
        for (;;) {
            if (encoding_ == TIXML_ENCODING_UTF8 && (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0 ||
                                                     std::strncmp(p, "\xEF\xBF\xBE", 3) == 0 ||
                                                     std::strncmp(p, "\xEF\xBF\xBF", 3) == 0)) {
                p += 3;
            } else if (*p != 0 && IsSpace(static_cast<unsigned char>(*p))) {
                ++p;
            } else {
                return p;
            }
        }
    }

    // StringEqual: whether the text at `p` begins with `tag`.
    static bool Begins(const char* p, const char* tag, bool fold_case = false) {
        if (p == nullptr || *p == 0) return false;
        for (; *tag != 0; ++p, ++tag) {
            if (*p == 0 || (fold_case ? Lower(*p) != Lower(*tag) : *p != *tag)) return false;
        }
        return true;
    }

    ENode Identify(const char* p) const {
        p = SkipSpace(p);
        if (p == nullptr || *p != '<') return ENode::kNone;
        if (Begins(p, "<?xml", true)) return ENode::kDeclaration;
        if (Begins(p, "<!--")) return ENode::kComment;
        if (Begins(p, "<![CDATA[")) return ENode::kCdata;
        if (Begins(p, "<!")) return ENode::kUnknown;
        const unsigned char next = static_cast<unsigned char>(p[1]);
        return IsLetter(next) || next == '_' ? ENode::kElement : ENode::kUnknown;
    }

    // Any node at `p`; where it ends, null after an error.
    const char* Node(ENode node, const char* p) {
        switch (node) {
            case ENode::kDeclaration:
                return Declaration(p, nullptr);
            case ENode::kComment:
                return Comment(p);
            case ENode::kCdata:
                return Cdata(p);
            case ENode::kElement:
                return Element(p);
            case ENode::kUnknown:
            case ENode::kNone:
                break;
        }
        return Unknown(p);
    }

    // GetEntity: a character reference runs from "&#" (or "&#x") to the
    // first ";" when everything back from it to the last "#" (or "x") is a
    // digit; then the five named ones; else the "&" alone. Appends the
    // character to `value` when given, as TinyXML decodes it.
    const char* Reference(const char* p, std::string* value) const {
        if (p[1] == '#' && p[2] != 0) {
            const bool hex = p[2] == 'x';
            if (hex && p[3] == 0) return nullptr;
            const char* end = std::strchr(p + (hex ? 3 : 2), ';');
            if (end == nullptr) return nullptr;
            unsigned long code = 0, scale = 1;
            for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
                const unsigned char c = static_cast<unsigned char>(*q);
                if (hex ? !IsHexDigit(c) : !(c >= '0' && c <= '9')) return nullptr;
                const int digit = c <= '9' ? c - '0' : Lower(static_cast<char>(c)) - 'a' + 10;
                code += scale * static_cast<unsigned long>(digit);
                scale *= hex ? 16 : 10;
            }
            if (value != nullptr) {
                // In UTF-8 a code point becomes its sequence (none past
                // 0x1FFFFF); else its low byte. Only ASCII is looked at.
                if (encoding_ != TIXML_ENCODING_UTF8 || code < 0x80) {
                    value->push_back(static_cast<char>(code));
                } else if (code < 0x200000) {
                    value->push_back('\x80');
                }
            }
            return end + 1;
        }
        static constexpr struct {
            const char* text;
            char c;
        } kNamed[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& named : kNamed) {
            const std::size_t length = std::strlen(named.text);
            if (std::strncmp(named.text, p, length) == 0) {
                if (value != nullptr) value->push_back(named.c);
                return p + length;
            }
        }
        if (value != nullptr) value->push_back('&');
        return p + 1;
    }

    // GetChar: one character of text; in UTF-8 a whole sequence, as long as
    // TinyXML's own table says for its lead byte.
    const char* NextChar(const char* p, std::string* value) const {
        const int length = encoding_ == TIXML_ENCODING_UTF8
                               ? TiXmlBase::utf8ByteTable[static_cast<unsigned char>(*p)]
                               : 1;
        if (length <= 0) return nullptr;
        if (length == 1) {
            if (*p == '&') return Reference(p, value);
            if (value != nullptr) value->push_back(*p);
            return p + 1;
        }
        for (int i = 0; i < length; ++i) {
            // A sequence cut by the end: TinyXML steps past the terminator,
            // into the padding ParseXmlDocument leaves there, and ends too.
            if (p[i] == 0) return p + i;
            if (value != nullptr) value->push_back(p[i]);
        }
        return p + length;
    }

    // ReadText: up to `end` and past it; null when the text ends first or
    // right after it.
    const char* ReadText(const char* p, const char* end, bool trim, std::string* value) const {
        if (!trim || !TiXmlBase::IsWhiteSpaceCondensed()) {
            while (p != nullptr && *p != 0 && !Begins(p, end)) p = NextChar(p, value);
        } else {
            p = SkipSpace(p);
            while (p != nullptr && *p != 0 && !Begins(p, end)) {
                if (IsSpace(static_cast<unsigned char>(*p))) {
                    ++p;
                } else {
                    p = NextChar(p, value);
                }
            }
        }
        if (p != nullptr && *p != 0) p += std::strlen(end);
        return p != nullptr && *p != 0 ? p : nullptr;
    }

    // ReadName: a letter or "_", then letters, digits, "_", "-", "." and ":".
    static const char* Name(const char* p) {
        if (p == nullptr || *p == 0) return nullptr;
        const auto first = static_cast<unsigned char>(*p);
        if (!IsLetter(first) && first != '_') return nullptr;
        for (;; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == 0 || !(IsLetterOrDigit(c) || c == '_' || c == '-' || c == '.' || c == ':'))
                return p;
        }
    }

    // TiXmlAttribute::Parse: name = value, quoted or not.
    const char* Attribute(const char* p, std::string* value) const {
        p = SkipSpace(p);
        if (p == nullptr || *p == 0) return nullptr;
        p = Name(p);
        if (p == nullptr || *p == 0) return nullptr;
        p = SkipSpace(p);
        if (p == nullptr || *p != '=') return nullptr;
        p = SkipSpace(p + 1);
        if (p == nullptr || *p == 0) return nullptr;
        if (*p == '\'' || *p == '"') {
            const char quote[2] = {*p, 0};
            return ReadText(p + 1, quote, false, value);
        }
        for (; *p != 0 && !IsSpace(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>'; ++p) {
            if (*p == '\'' || *p == '"') return nullptr;
            if (value != nullptr) value->push_back(*p);
        }
        return p;
    }

    // TiXmlDeclaration::Parse: to its ">", reading the three attributes it
    // knows (the encoding's value into `encoding` when given).
    const char* Declaration(const char* p, std::string* encoding) const {
        p = SkipSpace(p);
        if (!Begins(p, "<?xml", true)) return nullptr;
        p += 5;
        while (p != nullptr && *p != 0) {
            if (*p == '>') return p + 1;
            p = SkipSpace(p);
            if (Begins(p, "version", true) || Begins(p, "standalone", true)) {
                p = Attribute(p, nullptr);
            } else if (Begins(p, "encoding", true)) {
                std::string value;
                p = Attribute(p, &value);
                if (encoding != nullptr) *encoding = value;
            } else {
                while (p != nullptr && *p != 0 && *p != '>' &&
                       !IsSpace(static_cast<unsigned char>(*p)))
                    ++p;
            }
        }
        return nullptr;
    }

    const char* Comment(const char* p) const {
        p = SkipSpace(p) + 4;
        while (*p != 0 && !Begins(p, "-->")) ++p;
        return *p != 0 ? p + 3 : p;
    }

    const char* Cdata(const char* p) const {
        p += 9;
        while (*p != 0 && !Begins(p, "]]>")) ++p;
        return ReadText(p, "]]>", false, nullptr);
    }

    const char* Unknown(const char* p) const {
        p = SkipSpace(p) + 1;
        while (*p != 0 && *p != '>') ++p;
        return *p == '>' ? p + 1 : p;
    }

    // TiXmlText::Parse outside CDATA: up to the next "<".
    const char* Text(const char* p) const {
        p = ReadText(p, "<", true, nullptr);
        return p != nullptr ? p - 1 : nullptr;
    }

    // An element's start tag at `p`, with its attributes; past its ">",
    // the element then open (`opened`), or past "/>". Null after an error.
    const char* StartTag(const char* p, bool& opened) {
        opened = false;
        // TinyXML makes the element before it reads the tag, and keeps it
        // in the tree whatever the tag turns out to be.
        const int depth = static_cast<int>(open_.size()) + 1;
        if (depth > deepest_) deepest_ = depth;
        if (depth > stop_after_) {
            too_deep_ = true;
            return nullptr;
        }
        p = SkipSpace(p);
        if (p == nullptr || *p != '<') return nullptr;
        const char* name = SkipSpace(p + 1);
        p = Name(name);
        if (p == nullptr || *p == 0) return nullptr;
        const std::size_t name_length = static_cast<std::size_t>(p - name);
        for (;;) {
            p = SkipSpace(p);
            if (p == nullptr || *p == 0) return nullptr;
            if (*p == '/') return p[1] == '>' ? p + 2 : nullptr;
            if (*p == '>') {
                open_.push_back({name, name_length});
                opened = true;
                return p + 1;
            }
            p = Attribute(p, nullptr);
            if (p == nullptr || *p == 0) return nullptr;
        }
    }

    // TiXmlElement::Parse and ReadValue, one loop for every level: the
    // innermost open element's content, then its end tag. Past the element
    // that starts at `p`; null after an error or once too deep.
    const char* Element(const char* p) {
        const std::size_t outer = open_.size();
        bool opened = false;
        p = StartTag(p, opened);
        if (p == nullptr || !opened) return p;
        const bool condensed = TiXmlBase::IsWhiteSpaceCondensed();
        if (condensed) p = SkipSpace(p);
        while (open_.size() > outer) {
            // The content, up to an end tag.
            while (p != nullptr && *p != 0) {
                if (*p != '<') {
                    p = Text(p);
                } else if (Begins(p, "</")) {
                    break;
                } else if (const ENode node = Identify(p); node == ENode::kElement) {
                    p = StartTag(p, opened);
                    if (too_deep_) return nullptr;
                } else {
                    p = Node(node, p);
                }
                if (condensed) p = SkipSpace(p);
            }
            if (p == nullptr || *p == 0) return nullptr;
            // Only the innermost element's own end tag closes it.
            const SOpen& innermost = open_.back();
            if (std::strncmp(p + 2, innermost.name, innermost.length) != 0) return nullptr;
            p = SkipSpace(p + 2 + innermost.length);
            if (p == nullptr || *p != '>') return nullptr;
            ++p;
            open_.pop_back();
            if (open_.size() > outer && condensed) p = SkipSpace(p);
        }
        return p;
    }

    struct SOpen {
        const char* name;
        std::size_t length;
    };

    const char* const text_;
    TiXmlEncoding encoding_;
    const int stop_after_;
    std::vector<SOpen> open_;  // the elements open now, outermost first
    int deepest_ = 0;
    bool too_deep_ = false;
};

}  // namespace

int XmlNestingDepth(const char* text, TiXmlEncoding encoding, int stop_after) {
    return CNestingScan(text, encoding, stop_after).Run();
}

}  // namespace ovix::mp::util
