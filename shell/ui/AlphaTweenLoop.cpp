/*
 * Sweeps a widget's alpha as a whole percentage, with the sign of speed as the direction. Start
 * picks the target, and Update then takes one Step per frame.
 */
#include "shell/ui/AlphaTweenLoop.h"

#include <cstdlib>

#include "engine/core/GameObject.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"

void AlphaTweenLoop::Start() {
    engine::UIWidget* w = gameObject()->GetComponent<engine::UISprite>();
    if (!w) w = gameObject()->GetComponent<engine::UITexture>();
    if (!w) w = gameObject()->GetComponent<engine::UILabel>();
    _target = engine::Ref<engine::UIWidget>(w);
    value = 100;
}

void AlphaTweenLoop::reset() {
    value = 100;
    if (_target) _target->setAlpha(1);
}

void AlphaTweenLoop::Step() {
    // Bounds are tested before moving, so a step can pass min: with speed 10 and min 5, the value
    // reaches 0 before turning.
    if (value >= 99) {
        speed = -std::abs(speed);
    } else if (value <= min) {
        if (onAlphCallback) {
            auto fn = onAlphCallback;  // the callback may replace itself
            fn();
        }
        speed = std::abs(speed);
    }
    value += speed;
    if (_target) _target->setAlpha(value / 100.0f);
}

void AlphaTweenLoop::Update() {
    if (_target && canPlay) Step();
}
