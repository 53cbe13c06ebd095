// Platform property values written as text.

#include "oxalib/fstring.h"
#include "oxalib/os.h"

namespace oxa::os {

bool cf_to_text(const property_value* value, strings::fstring<char>* out, std::uint32_t flags) {
    if (out == nullptr) return false;
    out->assign(static_cast<const char*>(nullptr), 0);
    if (value == nullptr) return false;
    if ((flags & cf_text_only) != 0 && value->type != property_value::text) return false;
    switch (value->type) {
        case property_value::text:
            out->assign(value->text_value.data(), value->text_value.size());
            break;
        case property_value::floating:
            out->append_double(value->floating_value);
            break;
        case property_value::integer:
            if (value->integer_bytes < 8) {
                out->append_int32(static_cast<std::int32_t>(value->integer_value));
            } else {
                out->append_int64(value->integer_value);
            }
            break;
        case property_value::boolean:
            out->append_bool(value->boolean_value);
            break;
    }
    return out->length() > 0;
}

}  // namespace oxa::os
