#include "util/xml.h"

#include <tinyxml.h>

#include "oxalib/text.h"

namespace ovix::mp::util {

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
