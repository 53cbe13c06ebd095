// A dialog host for the tests: a real device and GUI manager, the dialog
// layer, a dialog stack, and records of what the dialogs asked of the player
// (frame requests, update targets, user activity, haptic feedback).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/window_data.h"

namespace ovix::mp {

class TestDialogHost : public IDialogHost {
public:
    TestDialogHost() {
        device = new ovix::gfx::CDevice();
        NewGui();
        layer = new ovix::gfx::CRenderableGroup();
        SetDialogHost(this);
    }
    ~TestDialogHost() override {
        DropGui();
        delete stack;
        stack = nullptr;
        layer->Release();
        device->Destroy();
        SetDialogHost(nullptr);
    }
    // A new GUI manager on the device (the interface rebuilt).
    void NewGui() {
        gui = new ovix::gfx::CGUIManager();
        device->SetGUIManager(gui);
    }
    // The interface torn down: the manager delivers its windows' closed
    // events as it goes.
    void DropGui() {
        if (gui == nullptr) return;
        device->SetGUIManager(nullptr);
        gui->Release();
        gui = nullptr;
    }
    void Frame() {
        if (gui != nullptr) gui->UpdateWindows(16);
    }

    ovix::gfx::IDevice* GetDevice() override { return device; }
    ovix::gfx::IRenderableGroup* GetDialogLayer() override { return layer; }
    CDialogStack* GetDialogStack() override { return stack; }
    void RequestFrameInterval(uint64_t& handle, int32_t ms) override {
        if (handle != 0) CancelFrameInterval(handle);
        handle = ++lastHandle;
        requests.push_back({handle, ms});
    }
    void CancelFrameInterval(uint64_t& handle) override {
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                                      [&](const Request& r) { return r.handle == handle; }),
                       requests.end());
        handle = 0;
    }
    void AddUpdateTarget(IUpdateTarget* target) override {
        if (target->registered) return;
        target->registered = true;
        targets.push_back(target);
    }
    void RemoveUpdateTarget(IUpdateTarget* target) override {
        target->registered = false;
        targets.erase(std::remove(targets.begin(), targets.end(), target), targets.end());
    }
    void OnUserActivity() override { ++activity; }
    void HapticFeedback() override { ++haptics; }
    int32_t GetScreenOrientation() override { return orientation; }
    bool GetListHint() override { return listHint; }
    float GetListDamping() override { return damping; }
    bool IsRightToLeft() override { return rightToLeft; }

    struct Request {
        uint64_t handle;
        int32_t ms;
    };
    ovix::gfx::CDevice* device = nullptr;
    ovix::gfx::CGUIManager* gui = nullptr;
    ovix::gfx::CRenderableGroup* layer = nullptr;
    CDialogStack* stack = new CDialogStack();
    std::vector<Request> requests;
    std::vector<IUpdateTarget*> targets;
    uint64_t lastHandle = 0;
    int activity = 0, haptics = 0;
    int32_t orientation = 1;
    bool listHint = false, rightToLeft = false;
    float damping = 0.055f;
};

}  // namespace ovix::mp
