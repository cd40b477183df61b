/*
 * Connects a texture widget to the object's press and click events. Setup finds the widget and
 * hooks the press; from then on a press or release goes through setState, which swaps the picture
 * and reapplies the scale. Clicks take a separate path, hooked by setAction.
 */
#include "shell/ui/SimpleButton.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UILabel.h"
#include "shell/ui/MyButtonPlaySound.h"

void SimpleButton::Awake() { Setup(); }

void SimpleButton::Setup() {
    // The texture handle doubles as the "already set up" mark for Awake and refresh. Running twice
    // could record the pressed picture as the normal one.
    if (_texture) return;
    // The listener lives on the same object; a handle keeps a destroyed button from being called.
    engine::Ref<SimpleButton> self(this);
    engine::UIEventListener::Get(gameObject())->onPress = [self](engine::GameObject*, bool isDown) {
        if (self) self->OnPressed(isDown);
    };
    engine::UITexture* tex = gameObject()->GetComponent<engine::UITexture>();
    if (!tex) tex = gameObject()->AddComponent<engine::UITexture>();
    _texture = engine::Ref<engine::UITexture>(tex);
    _width = tex->width();
    normalTexture = tex->mainTexture;
    tex->MakePixelPerfect();
    ApplyScale();
}

// An object that already has a sound component keeps it, with its settings.
void SimpleButton::Start() {
    if (!gameObject()->GetComponent<MyButtonPlaySound>())
        gameObject()->AddComponent<MyButtonPlaySound>();
}

void SimpleButton::OnPressed(bool isDown) {
    if (enPress) setState(isDown);
}

void SimpleButton::ApplyScale() {
    // A scale of 80 gives 0.8 in x and y.
    float s = scale / 100.0f;
    transform()->setLocalScale({s, s, 1});
}

void SimpleButton::setState(bool isDown) {
    engine::Ref<engine::Texture> tex = isDown ? pressTexture : normalTexture;
    // Without a pressed picture, a press leaves the button as it looks.
    if (!tex || !_texture) return;
    _texture->mainTexture = tex;
    // A sliced picture keeps the size it was given; a simple one takes the texture's.
    if (_texture->type != engine::UITexture::Type::Sliced) _texture->MakePixelPerfect();
    ApplyScale();
}

void SimpleButton::refresh() {
    Setup();
    setState(false);
}

void SimpleButton::SetImageScale(int value) {
    scale = value;
    if (_texture) _texture->MakePixelPerfect();
    ApplyScale();
}

void SimpleButton::setAction(std::function<void()> callback) {
    _clickCallback = std::move(callback);
    engine::Ref<SimpleButton> self(this);
    // This replaces an earlier click handler on the object.
    engine::UIEventListener::Get(gameObject())->onClick = [self](engine::GameObject*) {
        if (!self || !self->_clickCallback) return;
        auto fn = self->_clickCallback;  // the callback may replace itself
        fn();
    };
}

void SimpleButton::enable(bool value, bool changeColor) {
    enPress = value;
    if (auto* sound = gameObject()->GetComponent<MyButtonPlaySound>()) sound->setEnabled(value);
    auto* collider = gameObject()->GetComponent<engine::BoxCollider>();
    // The collider must sit on the button's own object; children are not searched.
    if (!collider)
        throw std::runtime_error("SimpleButton " + gameObject()->name() + " has no BoxCollider");
    collider->setEnabled(value);
    if (!changeColor) return;
    if (_texture) _texture->color = value ? kEnabledPicture : kDisabledPicture;
    if (auto* label = gameObject()->GetComponentInChildren<engine::UILabel>())
        label->color = value ? kEnabledLabel : kDisabledLabel;
}
