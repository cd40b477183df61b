#pragma once
// A clickable widget: its `tweenTarget` (the object's own widget when unset) shows the state —
// normal, hover, pressed or disabled — by colour, and by sprite name when the target is a sprite
// and a name is set for that state. `pressScale` scales the object while pressed (1: not at
// all). A disabled button (`isEnabled` false) ignores the pointer. A click runs every callback of
// `onClick` in order, with UIButton::current set to the button.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/object/Object.h"
#include "engine/ui/UIEventListener.h"

namespace engine {

class AudioClip;
class UIWidget;

class UIButton : public Component, public UIEventReceiver {
public:
    const char* TypeName() const override { return "UIButton"; }
    enum class State { Normal, Hover, Pressed, Disabled };

    Ref<GameObject> tweenTarget;  // null: this object
    Color defaultColor{1, 1, 1, 1};
    Color hover{0.88f, 0.88f, 0.88f, 1};
    Color pressed{0.72f, 0.72f, 0.72f, 1};
    Color disabledColor{0.5f, 0.5f, 0.5f, 1};
    std::string normalSprite, hoverSprite, pressedSprite, disabledSprite;
    float pressScale = 1;
    std::vector<std::function<void()>> onClick;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    State state() const { return state_; }
    // Shows `s` on the target at once.
    void SetState(State s);

    void Awake() override;
    void OnDisable() override;
    void OnPress(bool down) override;
    void OnHover(bool over) override;
    void OnClick() override;

    static inline UIButton* current = nullptr;

private:
    UIWidget* target() const;
    bool enabled_ = true;
    bool over_ = false;
    bool down_ = false;
    State state_ = State::Normal;
    Vector3 baseScale_{1, 1, 1};
    bool scaled_ = false;
};

// Plays a sound when its object is clicked, pressed, released or hovered.
class UIPlaySound : public Component, public UIEventReceiver {
public:
    const char* TypeName() const override { return "UIPlaySound"; }
    enum class Trigger { OnClick, OnPress, OnRelease, OnMouseOver, OnMouseOut };

    Ref<AudioClip> audioClip;
    Trigger trigger = Trigger::OnClick;
    float volume = 1;
    float pitch = 1;

    UIPlaySound();
    ~UIPlaySound() override;
    void Play();
    void OnClick() override;
    void OnPress(bool down) override;
    void OnHover(bool over) override;
};

}  // namespace engine
