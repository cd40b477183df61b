#include "engine/ui/UIRoot.h"

#include <algorithm>

namespace engine {

float UIRoot::pixelSizeAdjustment() const {
    return Screen::height > 0 ? static_cast<float>(Screen::height) / activeHeight() : 1.0f;
}

void UIRoot::OnEnable() { list.push_back(this); }
void UIRoot::OnDisable() { std::erase(list, this); }
// Also here: a scene torn down without disabling must not leave a dangling entry.
UIRoot::~UIRoot() { std::erase(list, this); }

float UIRoot::PixelsPerUnit(int screenHeight) {
    UIRoot* r = Current();
    if (!r || r->activeHeight() <= 0 || screenHeight <= 0) return 1.0f;
    return static_cast<float>(screenHeight) / r->activeHeight();
}

}  // namespace engine
