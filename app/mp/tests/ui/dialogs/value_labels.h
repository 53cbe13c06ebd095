// A dialog's value labels as a test reads and edits them: the text a label
// shows, and a text typed through the editor a tap on it opens.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ovixgfx/label.h"
#include "ui/dialogs/list_view_dialog.h"
#include "util/text.h"

namespace ovix::mp {

// What the label shows, in UTF-8; "?" without a label or a text.
inline std::string ShownText(ovix::gfx::IGUITextLabel* label) {
    auto* l = dynamic_cast<ovix::gfx::CGUITextLabel*>(label);
    if (l == nullptr || l->ShownText() == nullptr) return "?";
    WText text;
    text.assign(l->ShownText(), l->ShownLength());
    return util::ToUtf8(text);
}

// `typed` entered through the label's editor, whose record stands on the
// label's parent (the value box) or on a label without one: the bound field
// takes the text and the dialog's OnEditDone runs.
inline void TypeInto(ovix::gfx::IGUITextLabel* label, const char16_t* typed) {
    ASSERT_NE(nullptr, label);
    ovix::gfx::IObject* target = label->parent != nullptr ? label->parent : label;
    auto* ud = dynamic_cast<IDialogWindow::SLabelEditorUD*>(target->GetUserData());
    ASSERT_NE(nullptr, ud);
    OnLabelEdited(typed, ud);
}
inline void TypeInto(ovix::gfx::IGUITextLabel* label, const std::u16string& typed) {
    TypeInto(label, typed.c_str());
}

}  // namespace ovix::mp
