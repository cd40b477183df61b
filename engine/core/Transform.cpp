/*
 * Holds a tree of placements and turns local values into world ones by two separate routes. One is
 * a cached affine map, rebuilt on demand from the parent's map; the other walks the parent chain
 * over local values and does not touch the cache. Setters only mark the cache stale, down the
 * subtree, and a rebuild asks the parent first, so a fresh transform has fresh ancestors and a
 * stale one has stale descendants. Reparenting takes the transform out of its old list, links it
 * anew and then restores the world placement through the chain walks.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

Transform* Transform::GetChild(int i) const {
    return i >= 0 && i < childCount() ? children_[i] : nullptr;
}

void Transform::MarkSubtree() {
    // worldZDirty_ needs no mark here: worldZ() tests worldDirty_ first, and ComputeWorld() raises
    // the z flag itself.
    worldDirty_ = true;
    for (Transform* c : children_) c->Changed();
}

namespace {
// r * (a, 0, 0) and r * (0, b, 0) as Quaternion's rotation works them out, less the products
// with the zero components: each of those only added or subtracted a zero, so for a unit
// rotation the result is the same to the bit (the sign of a zero result aside), at a third of
// the arithmetic.
Vector3 TurnX(const Quaternion& r, float a) {
    // This is v + w * t + r x t with t = 2 * (r x v). For a quarter turn about z (z = w = 0.7071)
    // and a = 2, ty is 2.828 and the result is (0, 2, 0).
    float ty = (r.z * a) * 2.0f, tz = -(r.y * a) * 2.0f;
    return {a + (r.y * tz - r.z * ty), ty * r.w - r.x * tz, tz * r.w + r.x * ty};
}
Vector3 TurnY(const Quaternion& r, float b) {
    float tx = -(r.z * b) * 2.0f, tz = (r.x * b) * 2.0f;
    return {tx * r.w + r.y * tz, b + (r.z * tx - r.x * tz), tz * r.w - r.y * tx};
}
}  // namespace

// The same arithmetic, in the same order, that drawing always used, so cached and fresh
// placements agree to the bit.
void Transform::ComputeWorld() const {
    const Quaternion& r = localRotation_;
    Vector3 s = localScale_, lp = localPosition_;
    Vector3 lx{s.x, 0, 0}, ly{0, s.y, 0};
    if (!(r == Quaternion::identity())) lx = TurnX(r, s.x), ly = TurnY(r, s.y);
    World& w = world_;
    if (parent_) {
        const World& pw = parent_->world();
        const Vector3& pz = parent_->worldZ();
        // Applies the parent's linear part only: its origin is added for the position but not for
        // the axes, which are directions. With a parent at (10, 0, 0) whose ax is (0, 2, 0), a
        // local position of (3, 0, 0) lands at (10, 6, 0).
        auto map = [&](Vector3 v) { return pw.ax * v.x + pw.ay * v.y + pz * v.z; };
        w.o = pw.o + map(lp);
        w.ax = map(lx), w.ay = map(ly);
    } else {
        w.o = lp, w.ax = lx, w.ay = ly;
    }
    // Incremented before use, so serial 0 stays the mark of a map not yet worked out.
    w.serial = ++worldSerials_;
    worldDirty_ = false;
    worldZDirty_ = true;
}

const Vector3& Transform::worldZ() const {
    if (worldDirty_) ComputeWorld();
    if (!worldZDirty_) return worldZ_;
    const Quaternion& r = localRotation_;
    Vector3 lz{0, 0, localScale_.z};
    if (!(r == Quaternion::identity())) lz = r * lz;
    if (parent_) {
        const World& pw = parent_->world();
        const Vector3& pz = parent_->worldZ();
        worldZ_ = pw.ax * lz.x + pw.ay * lz.y + pz * lz.z;
    } else {
        worldZ_ = lz;
    }
    worldZDirty_ = false;
    return worldZ_;
}

// Leaves the transform in neither a child list nor the roots; SetParent() has to add it to one of
// them afterwards.
void Transform::DetachFromParent() {
    ++hierarchyVersion_;
    Changed();
    if (parent_) {
        auto& c = parent_->children_;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
        ++parent_->childEdits_;
        parent_ = nullptr;
    } else if (gameObject()) {
        gameObject()->scene()->SetRoot(gameObject(), false);
    }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this) return;
    if (parent && parent->IsChildOf(this)) return;  // would make a cycle
    // Read before the link changes, because these walk the current parent chain.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    DetachFromParent();
    parent_ = parent;
    ++hierarchyVersion_;
    Changed();
    if (parent) {
        parent->children_.push_back(this);
    } else {
        gameObject()->scene()->SetRoot(gameObject(), true);
    }
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        // The chain multiplies scales per axis, so dividing undoes it: a world scale of 6 under a
        // parent of 2 becomes a local 3. An axis the parent flattens to 0 gets 0 instead of a
        // division by zero.
        Vector3 ps = parent ? parent->lossyScale() : Vector3::one();
        auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
        setLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
    }
    GameObject* go = gameObject();
    go->UpdateActiveInHierarchy(parent ? parent->gameObject()->activeInHierarchy() : true);
}

int Transform::GetSiblingIndex() const {
    if (!parent_) {
        const auto& roots = gameObject()->scene()->roots();
        auto it = std::find(roots.begin(), roots.end(), gameObject());
        return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
    }
    const auto& list = parent_->children_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& c = parent_->children_;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
    ++parent_->childEdits_;
    // The index counts positions after the removal: in A, B, C, moving A to 1 gives B, A, C, and
    // moving it to 5 is clamped to 2, the end.
    index = std::clamp(index, 0, static_cast<int>(c.size()));
    c.insert(c.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        if (part.empty()) {
            next = cur;
        } else {
            // The first child of that name is taken with no backtracking: if two children are
            // named a and only the second has a b, "a/b" finds nothing.
            for (Transform* c : cur->children_) {
                if (c->gameObject()->name() == part) {
                    next = c;
                    break;
                }
            }
        }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

// A transform counts as a child of itself, and a null `other` gives false.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

void Transform::setRotation(Quaternion world) {
    setLocalRotation(parent_ ? parent_->rotation().inverse() * world : world);
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    // Rotations are ignored, so under uneven scales this is not the true axis length: a child
    // turned a quarter about z under a scale of (2, 1, 1) still reports (2, 1, 1).
    for (const Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
    return s;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 p = local;
    for (const Transform* t = this; t; t = t->parent_)
        p = t->localRotation_ * Vector3::Scale(p, t->localScale_) + t->localPosition_;
    return p;
}

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // Undoes the outermost ancestor first, then each level's position, rotation and scale, the
    // reverse of TransformPoint(). With position 5 and scale 2, 3 maps to 11 and 11 back to 3.
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    p = localRotation_.inverse() * (p - localPosition_);
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {div(p.x, localScale_.x), div(p.y, localScale_.y), div(p.z, localScale_.z)};
}

void Transform::setPosition(Vector3 world) {
    setLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

}  // namespace engine
