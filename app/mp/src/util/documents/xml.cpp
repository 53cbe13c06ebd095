#include "util/documents/xml.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "oxalib/file.h"
#include "oxalib/text.h"
#include "util/files/file_replace.h"
#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

// TinyXML takes a UTF-8 sequence whole, whatever its bytes: a lead byte just
// before the end would take it past the terminator. These NULs end it there.
constexpr std::size_t kEndPadding = 4;

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

}  // namespace

bool ParseXmlDocument(TiXmlDocument& document, std::string text, TiXmlEncoding encoding) {
    if (XmlNestingDepth(text.c_str(), encoding) > kMaxXmlDepth) {
        document.Clear();
        document.ClearError();
        document.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, encoding);
        return false;
    }
    const std::size_t length = text.find('\0');
    if (length != std::string::npos) text.resize(length);
    text.append(kEndPadding, '\0');
    // No reader asks a node for its line and column: without a tab size
    // TinyXML leaves counting them, a pass over every character it reads.
    document.SetTabSize(0);
    document.Parse(text.c_str(), nullptr, encoding);
    return !document.Error();
}

bool LoadXmlDocument(TiXmlDocument& document, const std::string& path) {
    // A file handed to the background writer is read once it is there.
    WaitForBackgroundReplacements();
    document.SetValue(path.c_str());
    ovix::auto_deref_ptr<ovix::IFile> file(MediaSources().OpenFile(path.c_str(), "rb"));
    if (!file) {
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr,
                          TIXML_ENCODING_UNKNOWN);
        return false;
    }
    std::string bytes;
    char block[4096];
    for (std::uint32_t got = 0; (got = file->Read(block, sizeof block)) > 0;)
        bytes.append(block, got);
    file.reset();
    document.Clear();
    if (bytes.empty()) {
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr,
                          TIXML_ENCODING_UNKNOWN);
        return false;
    }
    // As TinyXML's own loading: the text ends at a NUL; CR LF and CR become LF.
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
        if (bytes[i] != '\r') {
            text.push_back(bytes[i]);
            continue;
        }
        text.push_back('\n');
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
    return ParseXmlDocument(document, std::move(text), TIXML_DEFAULT_ENCODING);
}

bool PrintXmlDocument(const TiXmlDocument& document, std::string& text) {
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    printer.SetLineBreak("\n");
    if (!document.Accept(&printer)) return false;
    const TiXmlNode* first = document.FirstChild();
    text = first != nullptr && first->ToDeclaration() != nullptr ? "" : kXmlDeclaration;
    text.append(printer.CStr(), printer.Size());
    return true;
}

TiXmlElement* FindXmlChildNoCase(TiXmlElement* element, const char* name) {
    if (element == nullptr || name == nullptr) return nullptr;
    for (TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (oxa::strings::equals_nocase(child->Value(), name)) return child->ToElement();
    }
    return nullptr;
}

const char* GetXmlAttributeNoCase(TiXmlNode* node, const char* name) {
    if (node == nullptr || name == nullptr) return nullptr;
    TiXmlElement* element = node->ToElement();
    if (element == nullptr) return nullptr;
    for (TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        if (oxa::strings::equals_nocase(a->Name(), name)) return a->Value();
    }
    return nullptr;
}

}  // namespace ovix::mp::util
