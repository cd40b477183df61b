#pragma once
// The one scene: every live scene object, the update order of components, deferred
// destruction, engine messages by object name, and the task scheduler of the frame loop.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/task/TaskScheduler.h"

namespace engine {

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene* Current();
    void MakeCurrent();

    TaskScheduler& tasks() { return tasks_; }
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t objectCount() const { return objects_.size(); }

    // First live object with this name (active ones preferred), or a path "a/b".
    GameObject* FindObject(std::string_view nameOrPath, bool activeOnly = false) const;
    // Engine message: calls `method` with `text` on the named object's components.
    bool SendMessage(std::string_view objectName, std::string_view method, const std::string& text);

    // Deferred to the end of the frame; a GameObject takes its children and components along.
    void Destroy(Object* obj);
    void DestroyImmediate(Object* obj);
    void ProcessDestroyQueue();
    // Destroys every object (shutdown).
    void Clear();

    // Run right after the components' Update, in the order added (once each): kinds of
    // component that update their own dense list in one loop, not one call per component.
    void AddUpdatePass(void (*pass)(Scene&));

    // Frame steps, called by Player.
    void RunStarts();
    void RunUpdate();
    void RunLateUpdate();
    void RunFixedUpdate();
    void RunOnGUI();
    void BroadcastFocus(bool focus);
    void BroadcastPause(bool pause);
    void BroadcastQuit();

    // Defers Awake/OnEnable of components attached inside the scope until its end, so that a
    // copied tree is complete before any of its components wakes (Instantiate).
    class AwakeBatch {
    public:
        explicit AwakeBatch(Scene& s);
        ~AwakeBatch();

    private:
        Scene& s_;
    };

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    void Register(GameObject* go);
    void OnAttached(Component* c);
    void Wake(Component* c);
    void ActivationChanged(Component* c);
    void DestroyNow(GameObject* go);
    void DestroyNow(Component* c);
    void SetRoot(GameObject* go, bool root);

    std::vector<Ref<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    // Per step (Update, LateUpdate, FixedUpdate, OnGUI): components in creation order that may
    // use it; a component leaves a list once its class turns out not to use that step.
    std::vector<Component*> steps_[4];
    size_t liveSteps_[4] = {0, 0, 0, 0};
    std::vector<Component*> all_;  // every attached component, for focus and quit
    size_t liveAll_ = 0;
    template <int Step>
    void RunStep();
    void Unlist(Component* c, int step);
    void Unlist(Component* c);
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<Object>> destroyQueue_;
    // Held, not borrowed: a copy that fails is destroyed inside its batch, and the batch's end
    // must still be able to see that its components are gone.
    std::vector<Ref<Component>> batched_;
    int batchDepth_ = 0;
    std::vector<void (*)(Scene&)> updatePasses_;
    TaskScheduler tasks_;
};

// Script-facing helpers in the engine's style.
void Destroy(Object* obj);
void DestroyImmediate(Object* obj);

}  // namespace engine
