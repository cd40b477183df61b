#pragma once
// A texture button: a normal and a pressed picture at a scale in percent, an enabled state that
// also switches its collider and click sound, and one click callback. The picture is the
// texture widget on the button's object (added when missing). Every such button sounds: a
// MyButtonPlaySound is added at the first start when the object has none.

#include <any>
#include <functional>

#include "engine/asset/Texture.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UITexture.h"

class SimpleButton : public engine::Component {
public:
    const char* TypeName() const override { return "SimpleButton"; }

    static constexpr engine::Color kEnabledPicture{1, 1, 1, 1};
    static constexpr engine::Color kDisabledPicture{0, 0, 0, 1};
    static constexpr engine::Color kEnabledLabel{1, 0.92156863f, 0.015686275f, 1};
    static constexpr engine::Color kDisabledLabel{0.5f, 0.5f, 0.5f, 1};

    engine::Ref<engine::Texture> pressTexture;
    engine::Ref<engine::Texture> normalTexture;  // taken from the picture at set-up
    int scale = 100;                             // percent
    bool enPress = true;                         // presses change the picture
    std::any param;                              // the scripts' own slot; never read here

    engine::UITexture* picture() const { return _texture.get(); }
    int recordedWidth() const { return _width; }

    const std::function<void()>& action() const { return _clickCallback; }
    // Stores the callback and takes over the object's click handler.
    void setAction(std::function<void()> callback);

    void setState(bool isDown);
    void refresh();
    void SetImageScale(int value);
    // A disabled button gets no press or click (its collider is off) and makes no sound; with
    // changeColor the picture goes black and the first label grey (enabled: white and yellow).
    void enable(bool value, bool changeColor = true);

    void Awake() override;
    void Start() override;

private:
    void Setup();
    void OnPressed(bool isDown);
    void ApplyScale();

    engine::Ref<engine::UITexture> _texture;
    int _width = 0;
    std::function<void()> _clickCallback;
};
