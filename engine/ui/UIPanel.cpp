#include "engine/ui/UIPanel.h"

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIRoot.h"

namespace engine {

void UIPanel::ReportClipMove() {
    // The handler may drop the last handle to this panel: keep it for the call (a panel
    // nobody holds by handle is owned elsewhere and left alone).
    Ref<UIPanel> keep(refCount() > 0 ? this : nullptr);
    onClipMove(this);
}

void UIPanel::ClipMoveSlot::Replace(std::unique_ptr<OnClippingMoved> next) {
    // A handler replaced during a call is still running: it goes when the outermost call returns.
    if (calls_ > 0 && fn_) retired_.push_back(std::move(fn_));
    fn_ = std::move(next);
    quiet_ = nullptr;
    quietOwner_ = nullptr;
}

void UIPanel::ClipMoveSlot::operator()(UIPanel* panel) {
    if (!fn_) return;
    OnClippingMoved& fn = *fn_;
    ++calls_;
    struct Done {
        ClipMoveSlot& slot;
        ~Done() {
            if (--slot.calls_ == 0) slot.retired_.clear();
        }
    } done{*this};
    fn(panel);
}

Vector4 UIPanel::finalClipRegion() const {
    return {baseClipRegion_.x + clipOffset_.x, baseClipRegion_.y + clipOffset_.y, baseClipRegion_.z,
            baseClipRegion_.w};
}

Vector2 UIPanel::GetViewSize() const {
    if (clipping != Clipping::None) return {baseClipRegion_.z, baseClipRegion_.w};
    UIRoot* root = UIRoot::Current();
    float h = root ? static_cast<float>(root->activeHeight()) : static_cast<float>(Screen::height);
    float w =
        Screen::height > 0 ? h * Screen::width / Screen::height : static_cast<float>(Screen::width);
    return {w, h};
}

UIPanel* UIPanel::Find(const Transform* t) {
    for (; t; t = t->parent())
        if (auto* p = t->gameObject()->GetComponent<UIPanel>()) return p;
    return nullptr;
}

float UIPanel::finalAlpha() const {
    float a = alpha;
    Transform* t = transform() ? transform()->parent() : nullptr;
    for (UIPanel* p = Find(t); p; p = Find(p->transform()->parent())) a *= p->alpha;
    return a;
}

void UIPanel::OnEnable() { list.push_back(this); }
void UIPanel::OnDisable() { std::erase(list, this); }
// Also here: a scene torn down without disabling must not leave a dangling entry.
UIPanel::~UIPanel() {
    std::erase(list, this);
    std::erase(all, this);
}

}  // namespace engine
