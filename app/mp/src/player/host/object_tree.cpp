// Linux hosts: the GUI's objects one by one, so that a script run can write
// down what the screen holds (names, boxes, texts) and a test can compare it
// with the library database instead of guessing from pixels.
//
// Threads: the host's main thread, after a frame, under the global player lock.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/gui_item.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/render_target.h"
#include "ovixgfx/slider.h"
#include "player/host/player_object.h"
#include "player/ports/app_entry.h"
#include "player/ports/gui_build.h"
#include "player/tasks/player_lock.h"
#include "uikit/image_items.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

const char* KindName(int32_t kind) {
    switch (kind) {
        case gfx::KIND_PRIMITIVE:
            return "prim";
        case gfx::KIND_VERTEX_BUFFER:
            return "vertices";
        case gfx::KIND_CAMERA:
            return "camera";
        case gfx::KIND_TEXTURE:
            return "image";
        case gfx::KIND_LINE_GROUP:
            return "lines";
        case gfx::KIND_PARTICLE_GROUP:
            return "particles";
        case gfx::KIND_VERTEX_GROUP:
            return "vertex-group";
        case gfx::KIND_GUI_MANAGER:
            return "gui";
        case gfx::KIND_GUI_WINDOW:
            return "window";
        case gfx::KIND_GROUP:
            return "group";
        case gfx::KIND_GUI_POINTER:
            return "pointer";
        case gfx::KIND_BUTTON:
            return "button";
        case gfx::KIND_SLIDER:
            return "slider";
        case gfx::KIND_TEXT_LABEL:
            return "label";
        case gfx::KIND_MULTI_TEXT_LABEL:
            return "text";
        case gfx::KIND_FONT:
            return "font";
        default:
            return "object";
    }
}

// Kinds whose box is the extent they draw at the display's scale.
bool DrawsItsBox(int32_t kind) {
    switch (kind) {
        case gfx::KIND_PRIMITIVE:
        case gfx::KIND_VERTEX_BUFFER:
        case gfx::KIND_TEXTURE:
        case gfx::KIND_LINE_GROUP:
        case gfx::KIND_PARTICLE_GROUP:
        case gfx::KIND_VERTEX_GROUP:
        case gfx::KIND_BUTTON:
        case gfx::KIND_SLIDER:
            return true;
        default:
            return false;
    }
}

// The children of a group or an array, taken before any is visited: the
// enumeration keeps its cursor in the container.
template <class Container>
std::vector<gfx::IRenderable*> ChildrenOf(Container* container) {
    std::vector<gfx::IRenderable*> children;
    if (container == nullptr || container->First() == 0) return children;
    do {
        if (gfx::IRenderable* child = container->Current()) children.push_back(child);
    } while (container->Next() != 0);
    return children;
}

constexpr float kScreenFrame[2] = {0, 0};

class CTreeWalk {
public:
    CTreeWalk(ObjectTreeVisitor visitor, void* user) : visitor_(visitor), user_(user) {}

    // `frame`: where the origin of the frame the object is drawn in lies on
    // the screen, in pixels (a group drawn into a texture of its own gives
    // its children a frame of their own, whose origin is the group's).
    void Visit(gfx::IRenderable* object, int32_t depth, const char* role, bool container_shown,
               const float frame[2] = kScreenFrame) {
        // An object shared by two containers (a window's root) is written
        // once, where it is met first.
        if (object == nullptr || !seen_.insert(object).second) return;
        const bool shown = container_shown && object->IsVisible() != 0 && (object->culled & 1) == 0;
        std::string text;
        const char* text_pointer = nullptr;
        if (auto* label = dynamic_cast<gfx::CGUITextLabel*>(object)) {
            if (label->ShownText() != nullptr) {
                util::Utf16ToUtf8(text, label->ShownText(), label->ShownLength());
            } else if (label->ShownTextA() != nullptr) {
                text.assign(label->ShownTextA(), label->ShownLength());
            }
            text_pointer = text.c_str();
        }
        // The absolute boxes are worked out when first asked for; the last
        // frame's transform is current.
        object->UpdateBoundingBox();
        object->UpdateEventBox();
        SObjectTreeItem item{};
        item.depth = depth;
        item.kind = KindName(object->GetKind());
        item.role = role;
        item.name = object->GetName();
        item.debug_name = object->GetDebugName();
        item.visible = object->IsVisible() != 0 ? 1 : 0;
        item.shown = shown ? 1 : 0;
        item.enabled = object->IsEnabled() != 0 ? 1 : 0;
        // The visitor is promised the core's pixels. The box of what draws
        // (an image, a shape, a control's face, a group drawn into a texture
        // of its own) as the drawing maps it: the position in layout units
        // times the pixel scale, the extent times the display's scale and
        // the object's own. A text's extent is measured in layout units and
        // a group's box is a layout box, both times the pixel scale. On a
        // screen whose sides scale alike all are the same; on another an
        // image drawn to the edge must not be reported past it. The hit box
        // in the units the touches come in (a touch is divided by the pixel
        // scale before it is tested against an event box).
        const gfx::SDisplayMetrics& d = gfx::DisplayMetrics();
        const float* perUnit = d.pixelScale;
        const bool drawn = dynamic_cast<gfx::CRenderableGroupTexture*>(object) != nullptr ||
                           DrawsItsBox(object->GetKind());
        const float* at = &object->absPosition.x;
        const float scale[2] = {object->absScale.x, object->absScale.y};
        for (int i = 0; i < 4; ++i) {
            const int axis = i % 2;
            const float extent = drawn ? d.scale : perUnit[axis];
            item.box[i] = frame[axis] + at[axis] * perUnit[axis] +
                          object->boundingBox[i] * scale[axis] * extent;
            item.hit[i] = frame[axis] + object->absEventBox[i] * perUnit[axis];
        }
        item.text = text_pointer;
        item.state = -1;
        if (auto* button = dynamic_cast<gfx::CGUIButton*>(object)) {
            item.state = static_cast<int32_t>(button->GetState());
        } else if (auto* slider = dynamic_cast<gfx::CGUISlider*>(object)) {
            item.state = static_cast<int32_t>(slider->GetState());
        }
        visitor_(user_, &item);
        ++count_;
        float inner[2] = {frame[0], frame[1]};
        if (dynamic_cast<gfx::CRenderableGroupTexture*>(object) != nullptr) {
            // Its children are placed from its own corner.
            inner[0] = frame[0] + at[0] * perUnit[0] + object->boundingBox[0] * scale[0] * d.scale;
            inner[1] = frame[1] + at[1] * perUnit[1] + object->boundingBox[1] * scale[1] * d.scale;
        }
        VisitContents(object, depth + 1, shown, inner);
    }

    int32_t Count() const { return count_; }

private:
    void VisitContents(gfx::IRenderable* object, int32_t depth, bool shown, const float frame[2]) {
        if (auto* window = dynamic_cast<gfx::IGUIWindow*>(object)) {
            Visit(window->GetRoot(), depth, "root", shown, frame);
            return;
        }
        if (auto* multi = dynamic_cast<gfx::IGUIMultiTextLabel*>(object)) {
            for (gfx::IRenderable* line : ChildrenOf(multi->GetLines()))
                Visit(line, depth, "line", shown, frame);
            return;
        }
        if (auto* group = dynamic_cast<gfx::IRenderableGroup*>(object)) {
            for (gfx::IRenderable* child : ChildrenOf(group)) Visit(child, depth, "", shown, frame);
            return;
        }
        if (auto* array = dynamic_cast<gfx::IRenderableArray*>(object)) {
            for (gfx::IRenderable* child : ChildrenOf(array)) Visit(child, depth, "", shown, frame);
            return;
        }
        auto* item = dynamic_cast<gfx::IGUIItem*>(object);
        if (item == nullptr || dynamic_cast<gfx::IGUITextLabel*>(object) != nullptr) return;
        static const char* const kFaces[] = {"face 0", "face 1", "face 2"};
        for (uint32_t i = 0; i < 3; ++i) Visit(item->GetFace(i), depth, kFaces[i], shown, frame);
        Visit(item->GetCaption(), depth, "caption", shown, frame);
        // Only the groups the item has: asking for one makes it, and a group
        // made here would never have been placed (its box at the origin).
        Visit(item->ExistingChildGroup(), depth, "child", shown, frame);
        Visit(item->ExistingOverlayGroup(), depth, "overlay", shown, frame);
    }

    ObjectTreeVisitor visitor_;
    void* user_;
    std::unordered_set<gfx::IRenderable*> seen_;
    int32_t count_ = 0;
};

}  // namespace
}  // namespace ovix::mp

extern "C" int32_t APP_VisitObjectTree(ovix::mp::ObjectTreeVisitor visitor, void* user) {
    using namespace ovix;
    mp::PlayerLockScope lock;
    if (visitor == nullptr || mp::GetPlayer() == nullptr || !mp::ui::IsGuiBuilt()) return -1;
    gfx::IDevice* device = mp::util::PlayerDevice();
    auto* gui =
        device != nullptr ? dynamic_cast<gfx::CGUIManager*>(device->GetGUIManager()) : nullptr;
    if (gui == nullptr) return -1;
    mp::CTreeWalk walk(visitor, user);
    for (const gfx::ObjectList* list : {&gui->Items(), &gui->OverlayItems()})
        for (gfx::CBaseObject* e = list->first; e != nullptr; e = gfx::ObjectList::next(e))
            walk.Visit(e->positional, 0, "", gui->IsVisible() != 0);
    // Windows whose root no container holds (a window without a parent layer).
    for (gfx::IGUIWindow* window : gui->GetWindows()) {
        gfx::IRenderableGroup* root = window != nullptr ? window->GetRoot() : nullptr;
        if (root != nullptr && root->GetParent() == nullptr) walk.Visit(window, 0, "", true);
    }
    return walk.Count();
}
