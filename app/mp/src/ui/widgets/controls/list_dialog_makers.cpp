/*
 * Adapts the controls of this area to the function signatures that the list dialogs call, and
 * registers them. Each maker packs its arguments into the parameter struct of its control and
 * hands back the result. Row switches are registered with the list entries, apart from the other
 * makers, so installing and removing must both deal with two places.
 */
#include "ui/widgets/controls/list_dialog_makers.h"

#include <algorithm>

#include "ui/dialogs/list_view_dialog.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/fast_scroll.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "ui/widgets/controls/rating_ctrl.h"

namespace ovix::mp::ui {

namespace {

// `params` must be null or point to an SRadioButtonParams. It is copied first, so the device,
// parent, callback and owner given here win over those in it.
ovix::gfx::IGUIItem* MakeRowSwitch(ovix::gfx::IDevice* device, ovix::gfx::IRenderableGroup* parent,
                                   ovix::gfx::GUIValueCallback callback, void* params,
                                   void* owner) {
    SRadioButtonParams p;
    if (params != nullptr) p = *static_cast<SRadioButtonParams*>(params);
    p.device = device;
    p.parent = parent;
    p.click = callback;
    p.owner = owner;
    return CreateRadioButton(p);
}

// Takes over `user_data` in both outcomes: the button gets it, or it is destroyed when no button
// can be made. A caller must not free it after a failure.
ovix::gfx::IGUIButton* MakeRowButton(ovix::gfx::IDevice* device,
                                     ovix::gfx::IRenderableGroup* parent,
                                     const char* const frames[3], const char* const icons[3],
                                     const float* colour, ovix::gfx::GUIValueCallback click,
                                     ovix::SUserData* user_data) {
    SButtonParams p;
    p.device = device;
    p.parent = parent;
    p.click = click;
    for (int i = 0; i < 3; ++i) {
        p.frames[i].file = frames[i];
        p.icons[i].file = icons[i];
        // One colour of four floats tints the frames of all three states; with null they keep
        // their default tint, and the icons are not tinted here.
        if (colour != nullptr) std::copy(colour, colour + 4, p.frames[i].tint);
    }
    ovix::gfx::IGUIButton* button = CreateButton(p);
    if (button == nullptr) {
        if (user_data != nullptr) user_data->Destroy();
        return nullptr;
    }
    if (user_data != nullptr) button->SetUserData(user_data);
    return button;
}

// `control` must point to a live SRatingCtrl, which stays the caller's. `layer` is written only on
// success, so it keeps its old value after a false return.
bool MakeRating(void* control, ovix::gfx::IRenderableGroup* parent,
                ovix::gfx::GUIValueCallback callback, void* owner, const float star_size[2],
                const std::vector<int64_t>& tracks, ovix::gfx::IRenderableGroup** layer) {
    auto* ctrl = static_cast<SRatingCtrl*>(control);
    SRatingCtrlParams p;
    p.parent = parent;
    p.starCallback = callback;
    p.owner = owner;
    p.starSize[0] = star_size[0];
    p.starSize[1] = star_size[1];
    p.trackIds = tracks;
    if (!ctrl->Create(p)) return false;
    if (layer != nullptr) *layer = ctrl->layer;
    return true;
}

IDialogWindow* MakeLookup(ovix::gfx::IRenderableGroup* parent, void (*search)(const char*, void*),
                          void* target, bool touched, bool next_mode) {
    SLookupCallback callback;
    callback.fn = search;
    callback.user = target;
    return new LookupCtrlWidget(parent, callback, touched, next_mode);
}

}  // namespace

void InstallListDialogMakers() {
    SListDialogMakers makers;
    makers.button = &MakeRowButton;
    makers.rating = &MakeRating;
    makers.lookup = &MakeLookup;
    makers.fastScroll = &MakeListFastScroll;
    SetListDialogMakers(makers);
    ListView::ListEntry::SetSwitchMaker(&MakeRowSwitch);
}

void RemoveListDialogMakers() {
    // A default-made set takes the place of the installed one, so no pointer to the makers above
    // stays registered.
    SetListDialogMakers(SListDialogMakers());
    ListView::ListEntry::SetSwitchMaker(nullptr);
}

}  // namespace ovix::mp::ui
