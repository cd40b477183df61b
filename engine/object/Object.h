#pragma once
// Base of every engine object: a name, an intrusive reference count and a destroyed flag.
// A destroyed object lives on while referenced but compares equal to null, which the shell
// relies on ("engine object equality"). Reference counts are touched on the main thread only.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

class Object;
void DestroyAsset(Object* asset);

class Object {
public:
    Object() : instanceId_(nextId_++) {}
    explicit Object(std::string name) : instanceId_(nextId_++), name_(std::move(name)) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    bool destroyed() const { return destroyed_; }
    uint64_t instanceId() const { return instanceId_; }
    // Class name as scripts and logs see it ("GameObject", "UILabel", ...).
    virtual const char* TypeName() const { return "Object"; }

    void retain() { ++refs_; }
    void release() {
        if (--refs_ == 0) delete this;
    }
    int refCount() const { return refs_; }

protected:
    void markDestroyed() { destroyed_ = true; }
    // Assets (textures, clips, templates) are destroyed by their bundle or loader, not a scene.
    friend void DestroyAsset(Object* asset);
    friend class Scene;  // destroys assets handed to Destroy

private:
    // Hot fields first: the frame loop reads them on every component.
    int refs_ = 0;
    bool destroyed_ = false;
    uint64_t instanceId_;
    std::string name_;
    static inline uint64_t nextId_ = 1;
};

// Strong handle. Tests false when empty or when the object was destroyed.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : p_(p) {
        if (p_) p_->retain();
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
    ~Ref() {
        if (p_) p_->release();
    }
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    // Engine truthiness: a destroyed object counts as absent.
    explicit operator bool() const { return p_ && !p_->destroyed(); }
    bool alive() const { return p_ && !p_->destroyed(); }
    void reset() { *this = Ref(); }

private:
    T* p_ = nullptr;
};

template <typename T, typename... Args>
Ref<T> MakeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

// Engine object equality: the same object, or both absent (null or destroyed).
inline bool SameObject(const Object* a, const Object* b) {
    bool aliveA = a && !a->destroyed();
    bool aliveB = b && !b->destroyed();
    if (!aliveA || !aliveB) return aliveA == aliveB;
    return a == b;
}
template <typename A, typename B>
bool operator==(const Ref<A>& a, const Ref<B>& b) {
    return SameObject(a.get(), b.get());
}
template <typename A>
bool operator==(const Ref<A>& a, std::nullptr_t) {
    return !a;
}

template <typename T, typename U>
Ref<T> RefCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.get()));
}

}  // namespace engine
