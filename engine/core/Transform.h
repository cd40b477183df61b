#pragma once
// Placement of a scene object: parent and ordered children, local position, rotation
// (Euler degrees outside, quaternion inside) and scale, and the world conversions.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Transform : public Component {
public:
    const char* TypeName() const override { return "Transform"; }

    Transform* parent() const { return parent_; }
    // Keeps the world placement unless worldPositionStays is false (then the local values stay).
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    // "a/b/c": child named a, its child b, ... Empty path gives this transform.
    Transform* Find(std::string_view path) const;
    Transform* root() const;
    bool IsChildOf(const Transform* other) const;

    Vector3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vector3 p) {
        localPosition_ = p;
        Changed();
    }
    Quaternion localRotation() const { return localRotation_; }
    void setLocalRotation(Quaternion q) {
        localRotation_ = q;
        Changed();
    }
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vector3 e) { setLocalRotation(Quaternion::Euler(e)); }
    Vector3 localScale() const { return localScale_; }
    void setLocalScale(Vector3 s) {
        localScale_ = s;
        Changed();
    }

    // The three local values at once (an animation's frame sets them together).
    void SetLocalPlacement(Vector3 position, Quaternion rotation, Vector3 scale) {
        localPosition_ = position;
        localRotation_ = rotation;
        localScale_ = scale;
        Changed();
    }

    Vector3 position() const;
    void setPosition(Vector3 world);
    Quaternion rotation() const;
    void setRotation(Quaternion world);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 e) { setRotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const;

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    void Translate(Vector3 delta) { setLocalPosition(localPosition_ + delta); }
    void Rotate(Vector3 euler) { setLocalRotation(localRotation_ * Quaternion::Euler(euler)); }

    // The world placement as an affine map: the origin and the images of the x and y unit axes
    // (what a flat widget needs). Kept between calls until this transform or an ancestor
    // changes; `serial` is new each time it is worked out again (drawing reads it every frame).
    struct World {
        Vector3 o, ax, ay;
        uint64_t serial = 0;
    };
    const World& world() const {
        if (worldDirty_) ComputeWorld();
        return world_;
    }
    // Counts every change of any parent link (drawing caches what depends on the tree's shape).
    static uint64_t hierarchyVersion() { return hierarchyVersion_; }

private:
    friend class GameObject;
    friend class Scene;
    void DetachFromParent();
    // Marks the cached world placement of this transform and every descendant stale. A stale
    // transform's descendants are all stale already, so marking stops there.
    void Changed() {
        if (worldDirty_) return;
        worldDirty_ = true;
        if (!children_.empty()) MarkSubtree();
    }
    void MarkSubtree();
    void ComputeWorld() const;
    // The image of the z unit axis, which only children need: worked out on their demand.
    const Vector3& worldZ() const;

    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    uint32_t childEdits_ = 0;  // counts removals and moves in children_ (not appends)
    // Drawing reads the placement and its flag every frame, an animation writes the local
    // values and reads the flag: the flag sits between them.
    mutable World world_;
    mutable bool worldDirty_ = true;
    mutable bool worldZDirty_ = true;
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    mutable Vector3 worldZ_;
    static inline uint64_t worldSerials_ = 0;
    static inline uint64_t hierarchyVersion_ = 0;
};

}  // namespace engine
