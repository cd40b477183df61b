#pragma once
// A bar showing `value` (0..1; NaN reads as 0) by its `foregroundWidget`: a filled sprite or
// texture gets the value as its fill amount; any other widget is sized to that part of its full
// length, keeping the edge where the bar starts. `fillDirection` names where it starts.
// `numberOfSteps` of 2 or more snaps the value to that many evenly spaced stops. An optional
// `thumb` sits at the value's point. `onChange` runs whenever the value changes, with
// UIProgressBar::current set to the bar.

#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/object/Object.h"
#include "engine/ui/UIEventListener.h"

namespace engine {

class Transform;
class UIWidget;

class UIProgressBar : public Component {
public:
    const char* TypeName() const override { return "UIProgressBar"; }
    enum class FillDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
    UIProgressBar();
    ~UIProgressBar() override;

    Ref<UIWidget> foregroundWidget;
    Ref<UIWidget> backgroundWidget;
    Ref<Transform> thumb;
    FillDirection fillDirection = FillDirection::LeftToRight;
    int numberOfSteps = 0;
    std::vector<std::function<void()>> onChange;

    float value() const { return value_; }
    void setValue(float v);
    // Shows the value again (after the widgets were changed by hand).
    void ForceUpdate();

    void Awake() override;

    static inline UIProgressBar* current = nullptr;

protected:
    bool horizontal() const {
        return fillDirection == FillDirection::LeftToRight ||
               fillDirection == FillDirection::RightToLeft;
    }
    bool inverted() const {
        return fillDirection == FillDirection::RightToLeft ||
               fillDirection == FillDirection::TopToBottom;
    }
    // The value at a point in world units, along the bar's full extent.
    float ValueAt(Vector2 world) const;
    // The bar's full extent (the background's rectangle, else the foreground's at full size),
    // in the foreground's parent's units: min and max corners.
    void FullRect(Vector2& min, Vector2& max) const;
    // Places the foreground over the part (from, to) of the full extent, both 0..1 from the start.
    void ShowSpan(float from, float to);
    // Records the foreground's full extent, once, before it is first resized.
    void Capture();
    float value_ = 1;
    bool captured_ = false;
    Vector2 fullMin_{}, fullMax_{};
};

// A progress bar the pointer sets: a press or a drag on its object moves the value to the point.
class UISlider : public UIProgressBar, public UIEventReceiver {
public:
    const char* TypeName() const override { return "UISlider"; }
    void OnPress(bool down) override;
    void OnDrag(Vector2 delta) override;
};

}  // namespace engine
