#pragma once
// Sliders: a thumb (the faces; face 0 gives its size) dragged along a rail
// (the caption), mapping the thumb's offset to an integer value in a range.
// Extras: a progress line over the rail, a highlight rectangle over a part of
// the rail, limits that stop the drag inside the range, and an n-times-press
// tracker that reports double (or n-fold) taps. The axis follows the rail's
// shape. Frame thread only.

#include <climits>
#include <cstdint>

#include "ovixgfx/gui.h"
#include "ovixgfx/gui_item.h"
#include "ovixgfx/primitives.h"

namespace ovix::gfx {

class ITexture;

class CTrackerNTimesPress {
public:
    class IClient {
    public:
        virtual ~IClient() = default;
        virtual void OnNTimesPress(uint32_t count) = 0;
    };
};

class IGUISlider;
using GUIMultiPressCallback = void (*)(uint32_t count, IGUISlider* slider);

class IGUISlider : public IGUIItem {
public:
    virtual void SetRailLength(int32_t length) = 0;
    virtual void SetThumbMargins(const float margins[4]) = 0;
    virtual void SetLowLimit(const int32_t* limit) = 0;
    virtual void SetHighLimit(const int32_t* limit) = 0;
    virtual void ShowProgressLine(const float colour[4]) = 0;
    virtual void SetHighlight(const float colour[4], float from, float to) = 0;
    virtual void SetMultiPressCallback(GUIMultiPressCallback callback, uint32_t n) = 0;
};

class CGUISlider final : public CBaseGUIItem<IGUISlider>, public CTrackerNTimesPress::IClient {
public:
    CGUISlider();
    ~CGUISlider() override;

    void SetScale(const vec3* v) override;
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }
    SEventAnswer OnEvent(void* event) override;
    uint32_t SetCaption(IRenderable* rail) override;
    void SetRange(int32_t min, int32_t max) override;
    void SetValue(int32_t value, uint32_t cause) override;
    int32_t GetValue() override { return value_; }
    void ShowEventBox(const float colour[4]) override;

    void SetRailLength(int32_t length) override;
    void SetThumbMargins(const float margins[4]) override;
    void SetLowLimit(const int32_t* limit) override { lowLimit_ = limit ? *limit : INT_MIN; }
    void SetHighLimit(const int32_t* limit) override { highLimit_ = limit ? *limit : INT_MAX; }
    void ShowProgressLine(const float colour[4]) override;
    void SetHighlight(const float colour[4], float from, float to) override;
    void SetMultiPressCallback(GUIMultiPressCallback callback, uint32_t n) override;
    void OnNTimesPress(uint32_t count) override;

    int32_t Travel() const;
    bool IsHorizontal() const { return horizontal_; }
    ISmoothLine* GetProgressLine() const { return progressLine_; }
    IRenderable* GetHighlight() const { return highlight_; }

private:
    static void LayoutHook(IObject* object, IDestroyable* data);
    void InstallLayout();
    void Layout();
    static void RailPixelSize(ITexture* texture, float* px, float* py);
    void Place(int32_t v, uint32_t cause);
    void RefreshExtras(const float colour[4] = nullptr);
    void RefreshHighlight(const float colour[4]);
    void ResetTracker();
    void MoveMarker();

    int32_t value_ = 0, min_ = 0, max_ = 100;
    int32_t railLength_ = 0;
    float thumbMargins_[4] = {};
    bool horizontal_ = false;
    bool centreRail_ = true;
    bool dragPending_ = false;
    int32_t lowLimit_ = INT_MIN, highLimit_ = INT_MAX;
    IRenderable* eventBoxMarker_ = nullptr;
    IRenderable* highlight_ = nullptr;
    float highlightFrom_ = 0, highlightTo_ = 0;
    int32_t pressPoint_[2] = {};
    CTrackerNTimesPress::IClient* trackerClient_ = nullptr;
    uint32_t tapCount_ = 0, tapsWanted_ = 0;
    uint64_t lastTapTime_ = 0;
    float lastPressPoint_[2] = {};
    GUIMultiPressCallback multiPress_ = nullptr;
    CSmoothLine* progressLine_ = nullptr;
};

}  // namespace ovix::gfx
