#pragma once
// Base of everything that lives on a scene object. Lifecycle (driven by the scene and Player):
//   Awake      when attached to an object active in the hierarchy (else at its first activation)
//   OnEnable   after Awake and whenever it becomes enabled and active again
//   Start      once, before its first Update
//   Update / LateUpdate / FixedUpdate   each frame (fixed steps) while enabled and active
//   OnDisable / OnDestroy               on deactivation / deferred destroy at the end of the frame
// Engine messages: a class lists the operations reachable by name in Messages().

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/object/Object.h"
#include "engine/task/Task.h"

namespace engine {

class GameObject;
class Transform;
class Scene;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;
    // Components come from per-size slabs, so those made one after another sit together in
    // memory and the frame loop walks them without scattering over the heap. Main thread only.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
    const char* TypeName() const override { return "Component"; }

    GameObject* gameObject() const { return go_; }
    Transform* transform() const { return transform_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const { return enabled_ && objectActive_ && !destroyed(); }
    // Started, enabled, active in the hierarchy and not destroyed: what the frame's steps run.
    bool running() const { return running_; }

    // The per-frame steps' base versions are empty and tell the scene that the class does not
    // use the step, so it stops calling it; an override must not call them.
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() { steps_ &= ~kUpdateStep; }
    virtual void LateUpdate() { steps_ &= ~kLateStep; }
    virtual void FixedUpdate() { steps_ &= ~kFixedStep; }
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool focus) {}
    // The application went to the background (minimised window, phone home screen) or came back.
    virtual void OnApplicationPause(bool pause) {}
    virtual void OnApplicationQuit() {}
    virtual void OnGUI() { steps_ &= ~kGuiStep; }

    using MessageFn = void (*)(Component&, const std::string&);
    struct MessageEntry {
        std::string_view method;
        MessageFn fn;
    };
    virtual std::span<const MessageEntry> Messages() const { return {}; }

    // Step-wise task owned by this component: stopped when the component is destroyed.
    TaskHandle StartCoroutine(Task task, std::string name = {});
    void StopAllCoroutines();

    template <typename T>
    T* GetComponent() const;
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args);

private:
    friend class GameObject;
    friend class Scene;
    enum : uint8_t { kUpdateStep = 1, kLateStep = 2, kFixedStep = 4, kGuiStep = 8 };
    void Refresh();  // recomputes running_
    GameObject* go_ = nullptr;
    // The object's transform and whether the object is active in the hierarchy, kept here by
    // the object: the frame's walks over components need not read the object.
    Transform* transform_ = nullptr;
    uint32_t slots_[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
    uint32_t allSlot_ = UINT32_MAX;
    bool objectActive_ = false;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not since
    bool destroyQueued_ = false;
    // Last, next to the fields of the class, which its step reads right after.
    uint8_t steps_ = kUpdateStep | kLateStep | kFixedStep | kGuiStep;
    bool running_ = false;  // started, enabled, active in the hierarchy, not destroyed
};

}  // namespace engine
