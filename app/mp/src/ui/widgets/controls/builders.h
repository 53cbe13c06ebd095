// The control builders every dialog row, widget and panel is assembled from:
// square buttons, text labels, touchable group areas and panels, the
// play/pause button and the small placement helpers, with the theme colours
// and user-data records they share with the radio buttons and sliders.
//
// Each builder takes a parameter record whose constructor sets the defaults,
// makes the toolkit objects of one control, adds them to a parent group and
// answers the main object (null when the GUI manager or an object cannot be
// made); secondary objects come back in the record. Positions are layout
// units, y growing upwards; Sx and Sy are the toolkit's unit stretch.
//
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>

#include "ovixgfx/button.h"
#include "ovixgfx/gui_item.h"
#include "ovixgfx/label.h"
#include "oxalib/interfaces.h"

namespace ovix::gfx {
class IDevice;
class IGUIManager;
class IRectangle;
class ITexture;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

// The margin unit M of the layout.
inline constexpr int32_t kMargin = 10;

// Theme colours the builders read, by their theme-file ids.
enum class EThemeColour {
    CommonD,      // "common_d", text
    CommonS,      // "common_s", accent
    CommonA,      // "common_a"
    Label1,       // "label_1", secondary text
    ButtonLabel,  // "button_label"
    ButtonLed,    // "button_led"
    LabelBg,      // "label_bg"
    ButtonFg,     // "button_fg", colour table entry 12
    ButtonBg,     // "button_bg", colour table entry 14
    WindowBg,     // "window_bg", colour table entry 16
    SliderDefault,
    SliderSelect,
    SliderProgress,
};
// The current theme's colour; colour words get alpha 1 unless `alpha` is
// given (>= 0).
void GetThemeColour(EThemeColour id, float out[4], float alpha = -1);

// The record every builder's layout callbacks and records derive from: the
// object that holds it ends it with Destroy.
struct IUserDataBase : public ovix::SUserData {
    void Destroy() override { delete this; }
};

// Gives an object a layout callback and its record (the previous record is
// destroyed); the callback runs now and again whenever the toolkit's layout
// generation has changed.
void SetLayoutCallback(ovix::gfx::IPositional* object, ovix::gfx::RefreshHook hook,
                       ovix::IDestroyable* data);
// The material of the builders: the colour as a blended tint
// (dialogs::TintBlended).
void SetTint(ovix::gfx::IRenderable* item, const float colour[4]);
// Attaches a kind-1 user-data record pointing at the owner (nothing for null).
void AttachOwner(ovix::gfx::IObject* item, void* owner);
// The owner of an item (its kind-1 user data), or null.
void* OwnerOf(ovix::gfx::IObject* item);
// Adds a made item to `parent` (null: nothing), which takes over the made
// item's reference (a group's Add does): with a parent, the caller keeps a
// pointer it does not own, as every builder's caller here uses it.
void AddToParent(ovix::gfx::IRenderableGroup* parent, ovix::gfx::IRenderable* item);
// Takes `item` (null: nothing) out of the group it is in, if any, and
// releases the group's reference that the removal hands back. False only
// when a group holds the item and would not let it go.
bool RemoveFromParent(ovix::gfx::IRenderable* item);
// Moves an item to (x, y, 0).
void SetXY(ovix::gfx::IPositional* item, float x, float y);
// A filled rectangle of that size at the origin, or null.
ovix::gfx::IRectangle* Rect(float width, float height, const float colour[4]);
inline ovix::gfx::IRectangle* Rect(const float size[2], const float colour[4]) {
    return Rect(size[0], size[1], colour);
}
// The toolkit's unit stretch.
float ScaleX();
float ScaleY();
// Box sizes: extent units, and layout units (extent / stretch).
float BoxWidth(const ovix::gfx::IPositional* item);
float BoxHeight(const ovix::gfx::IPositional* item);
float WidthInUnits(const ovix::gfx::IPositional* item);
float HeightInUnits(const ovix::gfx::IPositional* item);
// The size of a layer that draws nothing of its own (a list row's layer, a
// dialog's client layer): its box is a layout box already, in the units its
// contents are placed in. Divided by the stretch, as a drawn item's extent
// is, it came out short where the screen's sides scale unlike, and the rows
// sized from it narrowed at every refit.
inline float LayoutBoxWidth(const ovix::gfx::IPositional* layer) { return BoxWidth(layer); }
inline float LayoutBoxHeight(const ovix::gfx::IPositional* layer) { return BoxHeight(layer); }
// The device's GUI manager (the player's device when null), or null.
ovix::gfx::IGUIManager* GuiManagerOf(ovix::gfx::IDevice* device);
// A new item of the GUI manager's class `class_id` (one reference), or null
// without a manager or when none was made.
ovix::gfx::IRenderable* MakeGuiItem(ovix::gfx::IGUIManager* gui, uint32_t class_id);
// MakeGuiItem's item as a T: null (the item let go) when it is not one.
template <class T>
T* NewGuiItem(ovix::gfx::IGUIManager* gui, uint32_t class_id) {
    ovix::auto_deref_ptr<ovix::gfx::IRenderable> item(MakeGuiItem(gui, class_id));
    auto* typed = dynamic_cast<T*>(item.get());
    if (typed != nullptr) item.detach();
    return typed;
}
// Grows (a negative amount shrinks) an item's touch area by `by` on every
// side.
void GrowHitBox(ovix::gfx::IPositional* item, float by);
// The alpha of an item's material colour, 0 without a material.
float MaterialAlpha(ovix::gfx::IRenderable* item);

// An image inside a parameter record: file (null: none), tint (all zero: the
// builder's theme default), requested size (zero: the image's own).
struct SImageRequest {
    const char* file = nullptr;
    float tint[4] = {0, 0, 0, 0};
    float size[2] = {0, 0};
    bool HasTint() const { return tint[0] != 0 || tint[1] != 0 || tint[2] != 0 || tint[3] != 0; }
};
// Loads the image of a request through the device (option 1 with `alternative`)
// tinted with its tint or else `fallback` (null: no tint); null without file
// or when the image cannot be made.
ovix::gfx::ITexture* LoadRequestedImage(ovix::gfx::IDevice* device, const SImageRequest& request,
                                        const float* fallback, bool alternative = false);

struct SButtonParams {
    SButtonParams();
    ovix::gfx::IDevice* device = nullptr;
    ovix::gfx::IRenderableGroup* parent = nullptr;
    const char* text = nullptr;
    const unsigned short* textW = nullptr;
    const char* font = "FreeSansBold12";
    const char* tag = nullptr;
    ovix::gfx::GUIValueCallback click = nullptr;
    void* owner = nullptr;
    uint32_t align = 0;  // 2 right, 8 centre vertically, 16 top (8 wins)
    int32_t x = 0, y = 0;
    float labelColour[4];
    SImageRequest frames[3];
    SImageRequest icons[3];
    uint32_t pressMode = 1;
    const char* description = nullptr;
    const unsigned short* descriptionW = nullptr;
    int32_t descriptionPos[2] = {0, 0};
    uint32_t descriptionAlign = 9;  // 1 indent by M, 8 centre, 16 top, 64 as given
    int32_t descriptionWidth = 0;
    uint32_t inputFlags = 1;
    uint32_t longPressMs = 0;  // 0: 1000
    int32_t initialState = 0;
    bool flipIcons = false;
    bool alternativeImages = false;
    // Out.
    ovix::gfx::IGUITextLabel* label = nullptr;
    ovix::gfx::IGUIMultiTextLabel* descriptionItem = nullptr;
};

struct SAreaParams {
    SAreaParams();
    ovix::gfx::IDevice* device = nullptr;
    ovix::gfx::IRenderableGroup* parent = nullptr;
    const char* tag = nullptr;
    ovix::gfx::GUIValueCallback click = nullptr;
    void* owner = nullptr;
    int32_t position[2] = {0, 0};
    float size[2] = {0, 0};
    float colours[3][4];
    bool noOffImage = true;
    bool widthInExtent = false;
    bool heightInExtent = false;
    bool separatorLines = true;
};

// The label record of text labels: its offset from the parent's top edge.
struct SLabelPositionUD : public IUserDataBase {
    float offset[2] = {0, 0};
    // The caption shows its text cut to a column (FitTextLabel).
    bool cut = false;
};

ovix::gfx::IGUIButton* CreateButton(SButtonParams& params);
ovix::gfx::IGUITextLabel* CreateTextLabel(ovix::gfx::IRenderableGroup* parent, const char* key,
                                          float offset_x, float offset_y);
// A caption of CreateTextLabel fitted to `room` layout units across, cut
// with three full stops as list rows cut theirs, and centred again over its
// control; one that fits (or room 0) shows its whole text. The caption of a
// control: the first label of its overlay group that CreateTextLabel made.
void FitTextLabel(ovix::gfx::IGUITextLabel* label, float room);
ovix::gfx::IGUITextLabel* CaptionOf(ovix::gfx::IRenderableGroup* overlay);
ovix::gfx::IGUIButton* CreateGroupArea(const SAreaParams& params);
ovix::gfx::IGUIButton* CreatePanel(const SAreaParams& params);
void ResizePanel(ovix::gfx::IGUIButton* panel, const float size[2]);
ovix::gfx::IGUIButton* CreatePlayStopButton(ovix::gfx::IDevice* device,
                                            ovix::gfx::IRenderableGroup* parent, void* owner);

// Callbacks the square buttons and labels get.
void OnButtonState(uint32_t new_state, uint32_t old_state, uint32_t cause,
                   ovix::gfx::IRenderable* item);
void LayoutButtonLabel(ovix::gfx::IObject* label, ovix::IDestroyable* data);
void LayoutTextLabel(ovix::gfx::IObject* label, ovix::IDestroyable* data);

// Placement values; the caller applies them. Bit 0 of `flags`: the item's
// width is in extent units.
float CenterX(ovix::gfx::IPositional* item, uint32_t flags, int32_t index, int32_t count,
              float span, float margin);
float CenterY(ovix::gfx::IPositional* item, uint32_t flags, int32_t index, int32_t count,
              float span, float margin);
float CenterXInParent(ovix::gfx::IPositional* parent, ovix::gfx::IPositional* item, int32_t index,
                      int32_t count, float margin);
float CenterXInParentUnits(ovix::gfx::IPositional* parent, ovix::gfx::IPositional* item,
                           int32_t index, int32_t count);
void CenterXYInParentUnits(ovix::gfx::IPositional* parent, ovix::gfx::IPositional* item,
                           int32_t index, int32_t count, float out[2]);
// The touch area becomes the middle half of an area starting at the origin.
void ShrinkTouchArea(ovix::gfx::IPositional* item);

// "FreeSans<size>" or "FreeSansBold<size>" for 10, 11, 12, 13, 14, 16, 18
// and 20; null for any other size.
const char* GetFontName(int32_t size, bool bold);
// printf-style, at most 127 characters, always terminated.
int FormatName128(char (&buffer)[128], const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// "%s%d".
int FormatNameNumber(char (&buffer)[128], const char* text, int32_t number);
// More Thai letters than other non-neutral characters; an empty text is not.
bool IsMostlyThai(const unsigned short* text);

// A font of the player's device by name (the GUI manager's factory makes it
// on first use), or null.
ovix::gfx::IGUIFont* GetGuiFont(ovix::gfx::IGUIManager* gui, const char* name);
// A text label in a font of the GUI manager, its text `size` units square,
// tinted with `colour`; null when it cannot be made. The caller adds it.
ovix::gfx::IGUITextLabel* NewFontLabel(ovix::gfx::IGUIManager* gui, const char* font, float size,
                                       const float colour[4]);
// Upper-cased UTF-16 text of a UTF-8 or UTF-16 input (UTF-8 wins).
oxa::strings::fstring<unsigned short> UpperText(const char* text, const unsigned short* textW,
                                                bool upper = true);

}  // namespace ovix::mp::ui
