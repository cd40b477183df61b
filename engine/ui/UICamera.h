#pragma once
// The toolkit's event system: turns pointer, wheel and key events into press, release, click,
// double-click, drag, drop, hover, select, scroll and key events on the topmost collider under
// the pointer (keys: on the selected object), and drags into scroll-view movement. "Topmost" is
// the draw order of the collider's widget (panel depth, then widget depth); colliders outside
// their panel's clip region, disabled, or on inactive objects are never hit.
//
// Every event reaches its object by one path (UIEventSystem::Notify): the object's
// UIEventListener slot first, then each UIEventReceiver component in component order. After
// every handler the object must still receive (alive, not queued for destruction, active, with
// an enabled collider, and the same for its parents): a handler may destroy or hide its own
// object, a parent or the whole panel, and then nothing more of that event or of the pointer's
// gesture reaches it.
//
// The state (pressed objects, hover, selection, hit areas, thresholds) lives in a
// UIEventSystem; UICamera is the process's current one behind static calls.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UIScrollView.h"

namespace engine {

class BoxCollider;

enum class UIEventKind {
    Press,
    Release,
    Click,
    DoubleClick,
    DragStart,
    Drag,
    DragEnd,
    Drop,
    Hover,
    Select,
    Scroll,
    Key
};
const char* UIEventName(UIEventKind kind);

// What one event carries besides its object.
struct UIEventArgs {
    bool on = false;                // hover, select: entering (true) or leaving
    Vector2 delta{};                // drag: UI units since the last drag event
    float scroll = 0;               // scroll: wheel notches, positive away from the user
    GameObject* dragged = nullptr;  // drop: the object that was dragged
    int key = 0;                    // key: KeyCode value (engine/ui/Input.h)
};

class UIEventSystem {
public:
    UIEventSystem();
    ~UIEventSystem();
    UIEventSystem(const UIEventSystem&) = delete;
    UIEventSystem& operator=(const UIEventSystem&) = delete;

    // Pixels a pointer must move before a press becomes a drag, and beyond which the release
    // is no longer a click (mouse; touches use the touch values).
    float mouseDragThreshold = 4;
    float mouseClickThreshold = 10;
    float touchDragThreshold = 40;
    float touchClickThreshold = 40;
    // Two clicks on one object within this many seconds (unscaled time) make a double click.
    float doubleClickTime = 0.25f;

    // Set while a handler runs.
    GameObject* currentObject = nullptr;
    int currentTouchID = -100;
    Vector2 lastEventPosition{};
    GameObject* hoveredObject() const { return hovered_.get(); }
    GameObject* selectedObject() const { return selected_.get(); }

    // The object under a screen point (pixels, origin top-left), or null.
    GameObject* Raycast(Vector2 screenPx);
    // Routes one pointer event (pixels, origin top-left).
    void ProcessPointer(const PointerEvent& e);
    // Typed text and Return go to the selected input field.
    void ProcessText(const std::string& text, bool submit, bool backspace);
    // A key press goes to the selected object.
    void ProcessKey(int key);

    // Sends one event to `go` by the one dispatch path; false when `go` does not receive (or
    // stopped receiving during a handler).
    bool Notify(GameObject* go, UIEventKind kind, const UIEventArgs& args = {});
    // Whether `go` takes events now.
    static bool Receives(const GameObject* go);

    // Forces the hit-test structure to be rebuilt (it is rebuilt every frame and after each
    // handler anyway).
    void Invalidate() { builtFrame_ = -1; }
    size_t colliderCount();

private:
    struct Pointer {
        int id = 0;
        bool down = false;
        Ref<GameObject> pressed;
        Ref<UIScrollView> scroll;  // the view this press drags
        Vector2 start, last;
        float travelled = 0;
        bool dragging = false;
    };
    struct HitIndex;
    Pointer& PointerFor(int id);
    void Build();
    void Press(Pointer& p, const PointerEvent& e);
    void Move(Pointer& p, const PointerEvent& e);
    void Release(Pointer& p, const PointerEvent& e);
    void Scroll(const PointerEvent& e);
    // Moves hover or selection from the current holder to `now` (leave, then enter).
    void Transfer(Ref<GameObject>& holder, GameObject* now, UIEventKind kind);

    std::vector<Pointer> pointers_;
    Ref<GameObject> hovered_;
    Ref<GameObject> selected_;
    Ref<GameObject> lastClicked_;
    double lastClickTime_ = -1;
    long builtFrame_ = -1;
    std::unique_ptr<HitIndex> index_;
};

// The current event system, reached statically (the input step, bindings, tools).
class UICamera {
public:
    static UIEventSystem& events() { return *current_; }
    // Replaces the current system with a fresh one: pressed objects, hover, selection, cached
    // hits and settings all start over.
    static void Reset() { current_ = std::make_unique<UIEventSystem>(); }

    static GameObject* Raycast(Vector2 screenPx) { return events().Raycast(screenPx); }
    static void ProcessPointer(const PointerEvent& e) { events().ProcessPointer(e); }
    static void ProcessText(const std::string& text, bool submit, bool backspace) {
        events().ProcessText(text, submit, backspace);
    }
    static void ProcessKey(int key) { events().ProcessKey(key); }
    static void Invalidate() { events().Invalidate(); }
    static size_t colliderCount() { return events().colliderCount(); }
    static GameObject* currentObject() { return events().currentObject; }
    static GameObject* hoveredObject() { return events().hoveredObject(); }
    static GameObject* selectedObject() { return events().selectedObject(); }

    // Conversions between screen pixels (origin top-left) and UI world units.
    static Vector2 ScreenToWorld(Vector2 px);
    static Vector2 WorldToScreen(Vector3 world);

private:
    static inline std::unique_ptr<UIEventSystem> current_ = std::make_unique<UIEventSystem>();
};

}  // namespace engine
