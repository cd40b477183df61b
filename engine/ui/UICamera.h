#pragma once
// The toolkit's event system: turns pointer events into press, release, click and drag on the
// topmost collider under the pointer, and drags into scroll-view movement. "Topmost" is the
// draw order of the collider's widget (panel depth, then widget depth); colliders outside their
// panel's clip region, disabled, or on inactive objects are never hit.

#include <cstdint>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UIScrollView.h"

namespace engine {

class BoxCollider;

class UICamera {
public:
    // Pixels a pointer must move before a press becomes a drag, and beyond which the release
    // is no longer a click (mouse; touches use the touch values).
    static inline float mouseDragThreshold = 4;
    static inline float mouseClickThreshold = 10;
    static inline float touchDragThreshold = 40;
    static inline float touchClickThreshold = 40;

    // The object under a screen point (pixels, origin top-left), or null.
    static GameObject* Raycast(Vector2 screenPx);
    // Routes one pointer event (pixels, origin top-left).
    static void ProcessPointer(const PointerEvent& e);
    // Typed text and Return go to the selected input field.
    static void ProcessText(const std::string& text, bool submit, bool backspace);

    // Set while a handler runs.
    static inline GameObject* currentObject = nullptr;
    static inline int currentTouchID = -100;
    static inline Vector2 lastEventPosition{};
    static GameObject* hoveredObject() { return hovered_.get(); }
    static GameObject* selectedObject() { return selected_.get(); }
    // Two clicks on one object within this many seconds (unscaled time) make a double click.
    static inline float doubleClickTime = 0.25f;
    // Forces the hit-test structure to be rebuilt (it is rebuilt every frame and after each
    // handler anyway).
    static void Invalidate() { builtFrame_ = -1; }
    // Forgets pressed objects and cached hits.
    static void Reset();
    static size_t colliderCount();

    // Conversions between screen pixels (origin top-left) and UI world units.
    static Vector2 ScreenToWorld(Vector2 px);
    static Vector2 WorldToScreen(Vector3 world);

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
    static Pointer& PointerFor(int id);
    static void Build();
    static inline std::vector<Pointer> pointers_;
    static inline Ref<GameObject> hovered_;
    static inline Ref<GameObject> selected_;
    static inline Ref<GameObject> lastClicked_;
    static inline double lastClickTime_ = -1;
    static inline long builtFrame_ = -1;
};

}  // namespace engine
