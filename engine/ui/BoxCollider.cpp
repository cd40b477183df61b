/*
 * Keeps the shared list of enabled colliders up to date and works out the local rectangle of each.
 */
#include "engine/ui/BoxCollider.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/UIWidget.h"

namespace engine {

void BoxCollider::OnEnable() { list.push_back(this); }
void BoxCollider::OnDisable() { std::erase(list, this); }
// Also here: a scene torn down without disabling must not leave a dangling entry.
BoxCollider::~BoxCollider() { std::erase(list, this); }

void BoxCollider::localRect(float& l, float& b, float& r, float& t) const {
    // One zero side is enough to take both width and height from the widget, with center as an
    // offset. Without a widget the code below uses size as it is: center.x 10 and size.x 40 give
    // -10 to 30.
    if ((size.x == 0 || size.y == 0) && gameObject()) {
        if (auto* w = gameObject()->GetComponent<UIWidget>()) {
            l = w->left() + center.x;
            b = w->bottom() + center.y;
            r = l + w->width();
            t = b + w->height();
            return;
        }
    }
    l = center.x - size.x * 0.5f;
    r = center.x + size.x * 0.5f;
    b = center.y - size.y * 0.5f;
    t = center.y + size.y * 0.5f;
}

}  // namespace engine
