#pragma once
// Makes a widget blink: its alpha sweeps from 1 down to about `min` percent and back, `speed`
// percent per engine frame (so the blink follows the frame rate). `onAlphCallback` runs at every
// bottom turn. The target is the object's sprite, else its texture, else its label.

#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/UIWidget.h"

class AlphaTweenLoop : public engine::Component {
public:
    const char* TypeName() const override { return "AlphaTweenLoop"; }

    int value = 100;  // current alpha in percent
    int speed = 1;    // percent per frame
    int min = 5;      // lower bound in percent
    bool canPlay = true;
    std::function<void()> onAlphCallback;

    engine::UIWidget* target() const { return _target.get(); }

    void reset();
    // One frame's sweep (what Update does while there is a target and canPlay is set).
    void Step();

    void Start() override;
    void Update() override;

private:
    engine::Ref<engine::UIWidget> _target;
};
