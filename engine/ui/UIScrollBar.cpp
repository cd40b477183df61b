#include "engine/ui/UIScrollBar.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/UICamera.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UIWidget.h"

namespace engine {

UIScrollBar::UIScrollBar() { fillDirection = FillDirection::TopToBottom; }
UIScrollBar::~UIScrollBar() = default;

void UIScrollBar::Awake() {
    Capture();
    Show();
}

void UIScrollBar::setBarSize(float s) {
    barSize_ = std::isnan(s) ? 1.0f : std::clamp(s, 0.0f, 1.0f);
    Show();
}

// The thumb spans barSize of the length, its start moving over the rest as the value goes 0..1.
void UIScrollBar::Show() {
    float start = value_ * (1 - barSize_);
    ShowSpan(start, start + barSize_);
}

void UIScrollBar::Scroll() {
    if (!scrollView) return;
    Vector2 now = scrollView->GetDragAmount();
    if (horizontal()) scrollView->SetDragAmount(value_, now.y);
    else scrollView->SetDragAmount(now.x, value_);
}

void UIScrollBar::LateUpdate() {
    if (!scrollView) return;
    Vector2 amount = scrollView->GetDragAmount(), view = scrollView->GetViewFraction();
    float v = horizontal() ? amount.x : amount.y, size = horizontal() ? view.x : view.y;
    if (v == value_ && size == barSize_) return;
    barSize_ = size;
    setValue(v);
    Show();
}

void UIScrollBar::OnPress(bool down) {
    if (!down || !isActiveAndEnabled()) return;
    Capture();
    // A press on the bar centres the thumb on the point.
    float at = ValueAt(UICamera::ScreenToWorld(UICamera::events().lastEventPosition));
    float span = 1 - barSize_;
    setValue(span > 0 ? (at - barSize_ / 2) / span : 0);
    Show();
    Scroll();
}

void UIScrollBar::OnDrag(Vector2) { OnPress(true); }

}  // namespace engine
