#pragma once
// A bar that shows and sets how far a scroll view is scrolled. Its `foregroundWidget` (the
// thumb) covers `barSize` of the bar's length at `value` along it; bound to a `scrollView`, it
// follows the view's position and size each frame, and dragging the thumb (or pressing on the
// bar) scrolls the view: vertical bars for vertical views (top to bottom), horizontal ones for
// horizontal views (left to right).

#include "engine/ui/UIProgressBar.h"

namespace engine {

class UIScrollView;

class UIScrollBar : public UIProgressBar, public UIEventReceiver {
public:
    const char* TypeName() const override { return "UIScrollBar"; }
    UIScrollBar();
    ~UIScrollBar() override;

    Ref<UIScrollView> scrollView;
    float barSize() const { return barSize_; }
    void setBarSize(float s);

    void Awake() override;
    void LateUpdate() override;
    void OnPress(bool down) override;
    void OnDrag(Vector2 delta) override;

private:
    void Show();
    void Scroll();
    float barSize_ = 0.25f;
};

}  // namespace engine
