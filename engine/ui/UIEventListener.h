#pragma once
// Per-object pointer handlers. The object needs a BoxCollider to receive anything. Each
// handler is one replaceable slot: assigning replaces what was there.

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {

// Mixin for components that take their object's pointer events themselves (script bridges,
// buttons): the event system calls these on every component of the hit object that has it,
// after the object's UIEventListener slot.
class UIEventReceiver {
public:
    virtual ~UIEventReceiver() = default;
    virtual void OnPress(bool pressed) {}
    virtual void OnClick() {}
    virtual void OnDoubleClick() {}
    virtual void OnDragStart() {}
    virtual void OnDrag(Vector2 delta) {}
    virtual void OnDragEnd() {}
    virtual void OnDrop(GameObject* dragged) {}
    virtual void OnHover(bool over) {}
    virtual void OnSelect(bool selected) {}
    virtual void OnScroll(float delta) {}
    virtual void OnKey(int key) {}
};

class UIEventListener : public Component {
public:
    const char* TypeName() const override { return "UIEventListener"; }
    using VoidDelegate = std::function<void(GameObject*)>;
    using BoolDelegate = std::function<void(GameObject*, bool)>;
    using VectorDelegate = std::function<void(GameObject*, Vector2)>;
    using ObjectDelegate = std::function<void(GameObject*, GameObject*)>;
    using FloatDelegate = std::function<void(GameObject*, float)>;
    using KeyDelegate = std::function<void(GameObject*, int)>;

    VoidDelegate onClick;
    VoidDelegate onDoubleClick;
    BoolDelegate onPress;  // true on press down, false on release
    BoolDelegate onHover;
    BoolDelegate onSelect;
    VoidDelegate onDragStart;
    VectorDelegate onDrag;  // delta in UI units since the last drag event
    VoidDelegate onDragEnd;
    ObjectDelegate onDrop;   // (target, dragged object) when a drag ends over the target
    FloatDelegate onScroll;  // wheel notches over the object, positive away from the user
    KeyDelegate onKey;       // a key pressed while the object is selected (KeyCode value)
    VoidDelegate onSubmit;

    // The listener of `go`, added when missing (null for no object).
    static UIEventListener* Get(GameObject* go);
    // Handlers (script functions among them) go with the listener, not with the last handle to
    // it; the event system calls copies, so a handler may destroy its own listener.
    void OnDestroy() override;
};

}  // namespace engine
