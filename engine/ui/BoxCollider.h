#pragma once
// The hit area of an object for pointer events: a box of `size` around `center` in the object's
// local space. A size of zero on x or y means "the widget's rectangle" when the object has a
// widget. Only enabled colliders on active objects receive events.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class BoxCollider : public Component {
public:
    const char* TypeName() const override { return "BoxCollider"; }
    Vector3 center{};
    Vector3 size{};
    bool isTrigger = false;
    bool enabled() const { return Component::enabled(); }
    void setEnabled(bool on) { Component::setEnabled(on); }

    // The local rectangle hit-testing uses: (left, bottom, right, top).
    void localRect(float& l, float& b, float& r, float& t) const;

    void OnEnable() override;
    void OnDisable() override;
    ~BoxCollider() override;
    // Enabled colliders on active objects.
    static inline std::vector<BoxCollider*>& list = *new std::vector<BoxCollider*>();
};

}  // namespace engine
