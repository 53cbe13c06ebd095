#include "upnp/soap_answer.h"

#include <expat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "upnp/xml.h"

namespace ovix::mp::upnp {

namespace {

// What a page's answer names: the action's response element and the
// arguments the page keeps.
constexpr const char* kResponseName = "BrowseResponse";
enum EArgument { kArgNone = -1, kArgResult = 0, kArgNumberReturned, kArgTotalMatches, kArgCount };
constexpr const char* kArgumentNames[kArgCount] = {"Result", "NumberReturned", "TotalMatches"};

// libupnp takes an answer whose type is text/xml, in any case and with
// blanks around the slash.
bool IsSoapXmlType(const char* type) {
    if (type == nullptr) return false;
    auto skip = [&type] {
        while (*type == ' ' || *type == '\t') ++type;
    };
    auto word = [&type](const char* w) {
        for (; *w != '\0'; ++w, ++type)
            if (FoldAscii(*type) != *w) return false;
        return true;
    };
    if (!word("text")) return false;
    skip();
    if (*type != '/') return false;
    ++type;
    skip();
    return word("xml");
}

}  // namespace

// The streaming reading of a 200 answer. Depth 1 is the envelope, 2 its
// body, 3 the response element, 4 its arguments. An argument's text is its
// characters, unless they are written white space alone (the tree drops
// such a run: the argument is then empty).
class CSoapAnswerReader::CStream {
public:
    explicit CStream(const std::string& body) : body_(body) {
        parser_ = XML_ParserCreateNS(nullptr, kSeparator);
        if (parser_ == nullptr) {
            unsure_ = true;
            return;
        }
        XML_SetReturnNSTriplet(parser_, 1);
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &CStream::Start, &CStream::End);
        XML_SetCharacterDataHandler(parser_, &CStream::Characters);
        XML_SetStartNamespaceDeclHandler(parser_, &CStream::Namespace);
        XML_SetCdataSectionHandler(parser_, &CStream::Cdata, nullptr);
        XML_SetCommentHandler(parser_, &CStream::Comment);
        XML_SetProcessingInstructionHandler(parser_, &CStream::Instruction);
        XML_SetStartDoctypeDeclHandler(parser_, &CStream::Doctype);
        XML_SetXmlDeclHandler(parser_, &CStream::Declaration);
    }
    ~CStream() {
        if (parser_ != nullptr) XML_ParserFree(parser_);
    }
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // The body's newest `size` bytes (already appended to the body).
    void Parse(const char* data, std::size_t size) {
        if (unsure_) return;
        // A byte order mark: the parser would read the text in its encoding,
        // the tree takes the bytes as they are.
        if (static_cast<unsigned char>(body_[0]) >= 0x80) return Stop();
        while (size > 0 && !unsure_) {
            const int piece = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
            if (XML_Parse(parser_, data, piece, 0) != XML_STATUS_OK) return Stop();
            data += piece;
            size -= static_cast<std::size_t>(piece);
        }
    }

    // True when the answer was read in whole and as the tree reads it.
    bool Finish(SBrowsePage& page) {
        if (unsure_ || XML_Parse(parser_, nullptr, 0, 1) != XML_STATUS_OK || unsure_ ||
            !response_done_ || !seen_[kArgResult])
            return false;
        // A line end written as CR in an argument's text: the tree keeps it
        // as written, XML reading changes it. Between the elements (servers
        // write CR LF there) both readings take it as white space.
        for (int i = 0; i < kArgCount; ++i) {
            if (seen_[i] && texts_end_[i] > texts_begin_[i] &&
                std::memchr(body_.data() + texts_begin_[i], '\r',
                            texts_end_[i] - texts_begin_[i]) != nullptr)
                return false;
        }
        page = SBrowsePage{};
        page.result = std::move(texts_[kArgResult]);
        page.number_returned =
            seen_[kArgNumberReturned] ? ParseBrowseCount(texts_[kArgNumberReturned].c_str()) : 0;
        page.total_matches =
            seen_[kArgTotalMatches] ? ParseBrowseCount(texts_[kArgTotalMatches].c_str()) : 0;
        return true;
    }

private:
    static CStream& Self(void* user) { return *static_cast<CStream*>(user); }

    static constexpr XML_Char kSeparator = '\x01';

    // The parts of a "URI, local name, prefix" triplet.
    struct SName {
        std::string_view local;
        std::string_view prefix;
    };
    static SName Split(const XML_Char* name) {
        const char* first = std::strchr(name, kSeparator);
        if (first == nullptr) return {name, {}};
        const char* local = first + 1;
        const char* second = std::strchr(local, kSeparator);
        if (second == nullptr) return {local, {}};
        return {std::string_view(local, static_cast<std::size_t>(second - local)), second + 1};
    }

    void Stop() {
        unsure_ = true;
        if (parser_ != nullptr) XML_StopParser(parser_, XML_FALSE);
    }

    // Where the event's bytes begin in the body.
    std::size_t ByteIndex() const {
        const XML_Index at = XML_GetCurrentByteIndex(parser_);
        return at >= 0 && static_cast<std::size_t>(at) <= body_.size()
                   ? static_cast<std::size_t>(at)
                   : body_.size();
    }

    // The event's bytes begin with a reference.
    bool EventIsReference() const {
        const XML_Index at = XML_GetCurrentByteIndex(parser_);
        return at >= 0 && static_cast<std::size_t>(at) < body_.size() && body_[at] == '&';
    }

    static void Namespace(void* user, const XML_Char* prefix, const XML_Char*) {
        CStream& s = Self(user);
        s.declared_.push_back(prefix != nullptr ? prefix : "");
    }

    static void Start(void* user, const XML_Char* qualified, const XML_Char**) {
        CStream& s = Self(user);
        // Text before markup is only white space in the tree's eyes when it
        // was written so; the tree would take anything else as a node.
        if (s.depth_ < 4 && !s.run_blank_) return s.Stop();
        const SName name = Split(qualified);
        ++s.depth_;
        std::vector<std::string> declared;
        declared.swap(s.declared_);
        switch (s.depth_) {
            case 1:
                return;
            case 2:
                // The first element of the envelope must be its body: the
                // tree's search for "Body" goes through everything before.
                if (name.local != "Body" || s.body_seen_) return s.Stop();
                s.body_seen_ = true;
                return;
            case 3: {
                // libupnp's action node is the body's first child, printed
                // and read on its own: its prefix must be declared on it.
                if (s.response_seen_) return s.Stop();
                s.response_seen_ = true;
                std::string written(name.prefix);
                if (!written.empty()) written += ':';
                written.append(name.local);
                if (written.find(kResponseName) == std::string::npos) return s.Stop();
                if (!name.prefix.empty()) {
                    bool own = false;
                    for (const std::string& p : declared) own = own || p == name.prefix;
                    if (!own) return s.Stop();
                }
                return;
            }
            case 4: {
                if (!name.prefix.empty()) return s.Stop();
                s.argument_ = kArgNone;
                for (int i = 0; i < kArgCount; ++i)
                    if (name.local == kArgumentNames[i]) s.argument_ = i;
                if (s.argument_ == kArgNone) return;
                // The tree's reading takes the first of a name.
                if (s.seen_[s.argument_]) return s.Stop();
                s.seen_[s.argument_] = true;
                s.texts_begin_[s.argument_] =
                    s.ByteIndex() + static_cast<std::size_t>(XML_GetCurrentByteCount(s.parser_));
                s.run_blank_ = true;
                return;
            }
            default:
                // An argument with elements in it.
                return s.Stop();
        }
    }

    static void End(void* user, const XML_Char*) {
        CStream& s = Self(user);
        if (s.depth_ < 4 && !s.run_blank_) return s.Stop();
        if (s.depth_ == 4 && s.argument_ != kArgNone) {
            s.texts_end_[s.argument_] = s.ByteIndex();
            if (s.run_blank_) s.texts_[s.argument_].clear();
            s.argument_ = kArgNone;
        }
        if (s.depth_ == 3) s.response_done_ = true;
        s.run_blank_ = true;
        --s.depth_;
    }

    static void Characters(void* user, const XML_Char* chars, int length) {
        CStream& s = Self(user);
        if (s.depth_ == 4) {
            if (s.argument_ == kArgNone) return;
            std::string& text = s.texts_[s.argument_];
            if (s.run_blank_) {
                if (s.EventIsReference()) s.run_blank_ = false;
                for (int i = 0; i < length && s.run_blank_; ++i) {
                    const char c = chars[i];
                    if (c != ' ' && c != '\t' && c != '\n') s.run_blank_ = false;
                }
            }
            text.append(chars, static_cast<std::size_t>(length));
            return;
        }
        if (s.depth_ == 0) return;
        if (s.EventIsReference()) s.run_blank_ = false;
        for (int i = 0; i < length && s.run_blank_; ++i) {
            const char c = chars[i];
            if (c != ' ' && c != '\t' && c != '\n') s.run_blank_ = false;
        }
    }

    static void Cdata(void* user) { Self(user).Stop(); }
    static void Comment(void* user, const XML_Char*) { Self(user).Stop(); }
    static void Instruction(void* user, const XML_Char*, const XML_Char*) { Self(user).Stop(); }
    static void Doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        Self(user).Stop();
    }
    // Only UTF-8 reads the same: the tree takes the bytes as they are.
    static void Declaration(void* user, const XML_Char*, const XML_Char* encoding, int) {
        if (encoding != nullptr) {
            const std::string_view e(encoding);
            if (e.size() != 5 || FoldAscii(e[0]) != 'u' || FoldAscii(e[1]) != 't' ||
                FoldAscii(e[2]) != 'f' || e[3] != '-' || e[4] != '8')
                Self(user).Stop();
        }
    }

    const std::string& body_;
    XML_Parser parser_ = nullptr;
    int depth_ = 0;
    bool unsure_ = false;
    bool body_seen_ = false;
    bool response_seen_ = false;
    bool response_done_ = false;
    bool run_blank_ = true;
    int argument_ = kArgNone;
    bool seen_[kArgCount] = {};
    std::string texts_[kArgCount];
    // Where each argument's text stands in the body.
    std::size_t texts_begin_[kArgCount] = {};
    std::size_t texts_end_[kArgCount] = {};
    std::vector<std::string> declared_;  // before the next start tag
};

CSoapAnswerReader::CSoapAnswerReader() = default;
CSoapAnswerReader::~CSoapAnswerReader() = default;

void CSoapAnswerReader::Begin(long status, const char* content_type) {
    body_.clear();
    received_ = 0;
    over_ = false;
    stream_.reset();
    // Only a 200 answer of an XML type can be a page; the rest is libupnp's.
    if (status == 200 && IsSoapXmlType(content_type)) stream_ = std::make_unique<CStream>(body_);
}

bool CSoapAnswerReader::Feed(const char* data, std::size_t size) {
    if (over_) return false;
    if (size > kMaxSoapAnswerBytes - received_) {
        over_ = true;
        body_.clear();
        stream_.reset();
        return false;
    }
    received_ += size;
    if (stream_ == nullptr) return true;
    // The tree stops at the first zero byte of the body, the streaming
    // reading would not.
    if (std::memchr(data, '\0', size) != nullptr) {
        stream_.reset();
        body_.clear();
        return true;
    }
    body_.append(data, size);
    stream_->Parse(data, size);
    return true;
}

ESoapAnswer CSoapAnswerReader::Finish(SBrowsePage& page) {
    page = SBrowsePage{};
    if (over_) return ESoapAnswer::kOver;
    if (stream_ != nullptr && stream_->Finish(page)) return ESoapAnswer::kPage;
    page = SBrowsePage{};
    return ESoapAnswer::kUnread;
}

uint32_t ParseBrowseCount(const char* text) {
    if (text == nullptr || text[0] < '0' || text[0] > '9') return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

}  // namespace ovix::mp::upnp
