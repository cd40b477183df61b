#pragma once
// A panel groups the widgets below it (up to the next panel) into one draw layer: panels draw in
// depth order, and inside a panel widgets draw in depth order. A clipping panel shows only its
// clip region: `baseClipRegion` (centre and size, panel-local) moved by `clipOffset`. Scrolling
// moves the panel's object and shifts the clip offset back by as much, so the region stays put
// on screen while the content moves; every change of the offset reports `onClipMove`.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Vector4.h"

namespace engine {

class UIPanel : public Component {
public:
    const char* TypeName() const override { return "UIPanel"; }
    enum class Clipping { None = 0, SoftClip = 3, ConstrainButDontClip = 4 };

    int depth() const { return depth_; }
    void setDepth(int d) { depth_ = d; }
    float alpha = 1;
    Clipping clipping = Clipping::None;
    // UI units over which the content fades out inside the clip edges (0: a hard edge).
    Vector2 clipSoftness{0, 0};

    const Vector4& baseClipRegion() const { return baseClipRegion_; }
    void setBaseClipRegion(const Vector4& r) { baseClipRegion_ = r; }
    const Vector2& clipOffset() const { return clipOffset_; }
    // Reports onClipMove when the offset changes (unless its handler's quiet check says the
    // call would do nothing). Inline: a drag moves the offset on every pointer step.
    void setClipOffset(Vector2 offset) {
        if (offset == clipOffset_) return;
        clipOffset_ = offset;
        if (onClipMove && !onClipMove.quiet()) ReportClipMove();
    }
    // The clip region in effect, panel-local: (base centre + offset, base size).
    Vector4 finalClipRegion() const;
    bool hasClipping() const { return clipping == Clipping::SoftClip; }
    // Size of the visible area in UI units: the clip size, or the screen without clipping.
    Vector2 GetViewSize() const;

    using OnClippingMoved = std::function<void(UIPanel*)>;
    // The clip-move handler, called in place on every move (no copy of it per call). Replacing
    // or clearing it from inside its own call is safe: the old one lives until the call returns.
    class ClipMoveSlot {
    public:
        ClipMoveSlot() = default;
        ClipMoveSlot(const ClipMoveSlot&) = delete;
        ClipMoveSlot& operator=(const ClipMoveSlot&) = delete;
        ClipMoveSlot& operator=(OnClippingMoved fn) {
            Replace(fn ? std::make_unique<OnClippingMoved>(std::move(fn)) : nullptr);
            return *this;
        }
        // A handler with its quiet check: `quiet(owner)` is true when a move needs no call,
        // the handler having nothing to do for it. The check only reads (it runs on every move,
        // before the panel is kept alive for the call); it goes when the handler is replaced.
        using Quiet = bool (*)(const void* owner);
        void Set(OnClippingMoved fn, Quiet quiet, const void* owner) {
            *this = std::move(fn);
            if (fn_) quiet_ = quiet, quietOwner_ = owner;
        }
        bool quiet() const { return quiet_ && quiet_(quietOwner_); }
        ClipMoveSlot& operator=(std::nullptr_t) {
            Replace(nullptr);
            return *this;
        }
        explicit operator bool() const { return fn_ != nullptr; }
        template <typename T>
        T* target() const {
            return fn_ ? fn_->template target<T>() : nullptr;
        }
        void operator()(UIPanel* panel);

    private:
        void Replace(std::unique_ptr<OnClippingMoved> next);
        std::unique_ptr<OnClippingMoved> fn_;
        std::vector<std::unique_ptr<OnClippingMoved>> retired_;  // replaced during a call
        int calls_ = 0;
        Quiet quiet_ = nullptr;
        const void* quietOwner_ = nullptr;
    };
    ClipMoveSlot onClipMove;

    // The panel that owns widgets at `t`: the nearest panel on t or its ancestors.
    static UIPanel* Find(const Transform* t);
    // Alpha of this panel times that of every panel above it.
    float finalAlpha() const;

    void OnEnable() override;
    void OnDisable() override;
    ~UIPanel() override;
    static inline std::vector<UIPanel*>& list = *new std::vector<UIPanel*>();  // enabled panels
    static inline std::vector<UIPanel*>& all =
        *new std::vector<UIPanel*>();  // every panel that exists
    UIPanel() { all.push_back(this); }

private:
    void ReportClipMove();
    int depth_ = 0;
    Vector4 baseClipRegion_{0, 0, 300, 200};
    Vector2 clipOffset_{};
};

}  // namespace engine
