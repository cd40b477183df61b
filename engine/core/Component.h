#pragma once
// Base of everything that lives on a scene object. Lifecycle (driven by the scene and Player):
//   Awake      when attached to an object active in the hierarchy (else at its first activation)
//   OnEnable   after Awake and whenever it becomes enabled and active again
//   Start      once, before its first Update
//   Update / LateUpdate / FixedUpdate   each frame (fixed steps) while enabled and active
//   OnDisable / OnDestroy               on deactivation / deferred destroy at the end of the frame
// Engine messages: a class lists the operations reachable by name in Messages().

#include <span>
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/task/Task.h"

namespace engine {

class GameObject;
class Transform;
class Scene;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;
    const char* TypeName() const override { return "Component"; }

    GameObject* gameObject() const { return go_; }
    Transform* transform() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool focus) {}
    virtual void OnApplicationQuit() {}
    virtual void OnGUI() {}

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
    GameObject* go_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not since
    bool destroyQueued_ = false;
    size_t updateSlot_ = SIZE_MAX;  // index in the scene's update list
};

}  // namespace engine
