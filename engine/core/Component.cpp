/*
 * Gives components their memory and passes their enable changes and coroutines on to the scene.
 * Small blocks are carved from slabs and, once freed, wait in a list for the next component of the
 * same rounded size; larger ones go to the global heap. The pool takes no lock, and its slabs are
 * never returned to the heap.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace engine {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SHELL_COMPONENT_HEAP 1  // clang's sanitizers
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(SHELL_COMPONENT_HEAP)
// Sanitizer builds keep every component a heap block of its own, so use-after-free is caught.
void* Component::operator new(size_t size) { return ::operator new(size); }
void Component::operator delete(void* p, size_t) { ::operator delete(p); }
#else
namespace {
constexpr size_t kGrain = 16;
constexpr size_t kMaxPooled = 1024;
constexpr size_t kSlabBytes = 64 * 1024;
struct FreeNode {
    FreeNode* next;
};
struct SizeClass {
    FreeNode* free = nullptr;
    char* cursor = nullptr;
    char* end = nullptr;
};
SizeClass gClasses[kMaxPooled / kGrain + 1];
}  // namespace

void* Component::operator new(size_t size) {
    // Rounds up to a multiple of 16, which also picks the class: 200 bytes become 208, class 13.
    size_t rounded = (size + kGrain - 1) / kGrain * kGrain;
    if (rounded > kMaxPooled) return ::operator new(size);
    SizeClass& sc = gClasses[rounded / kGrain];
    if (sc.free) {
        void* p = sc.free;
        sc.free = sc.free->next;
        return p;
    }
    if (static_cast<size_t>(sc.end - sc.cursor) < rounded) {  // also before the first slab
        sc.cursor = static_cast<char*>(::operator new(kSlabBytes));
        sc.end = sc.cursor + kSlabBytes;
    }
    void* p = sc.cursor;
    sc.cursor += rounded;
    return p;
}

// The size must round as it did in operator new, or the block would join the wrong list; the
// virtual destructor makes it the size of the real class.
void Component::operator delete(void* p, size_t size) {
    size_t rounded = (size + kGrain - 1) / kGrain * kGrain;
    if (rounded > kMaxPooled) {
        ::operator delete(p);
        return;
    }
    SizeClass& sc = gClasses[rounded / kGrain];
    // The link is stored in the freed block itself, so the list needs no memory of its own.
    auto* node = static_cast<FreeNode*>(p);
    node->next = sc.free;
    sc.free = node;
}
#endif

Component::~Component() = default;

Transform* Component::transform() const { return go_ ? go_->transform() : nullptr; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && go_ && go_->activeInHierarchy() && !destroyed();
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Brings running_ up to date before the scene reacts to the change.
    Refresh();
    if (go_ && !destroyed()) go_->scene()->ActivationChanged(this);
}

TaskHandle Component::StartCoroutine(Task task, std::string name) {
    Scene* s = go_ ? go_->scene() : Scene::Current();
    return s->tasks().Start(std::move(task), this, std::move(name));
}

void Component::StopAllCoroutines() {
    if (go_) go_->scene()->tasks().StopOwner(this);
}

}  // namespace engine
