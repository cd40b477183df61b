#pragma once
// Draws a whole texture (or the `uvRect` part of it) over the widget, as a sprite straight from a
// texture: Simple stretches it, Sliced keeps `border` (texture pixels: left, bottom, right, top)
// at pixel size and stretches the middle, Filled shows its `fillAmount` (see UIFillDirection).
// No texture draws nothing.

#include "engine/object/Object.h"
#include "engine/ui/UIWidget.h"
#include "engine/ui/Vector4.h"

namespace engine {

class Texture;

class UITexture : public UIWidget {
public:
    const char* TypeName() const override { return "UITexture"; }
    UITexture();
    ~UITexture() override;

    Ref<Texture> mainTexture;
    // Part of the texture shown, in texture coordinates with (0, 0) at the bottom-left.
    Rect uvRect{0, 0, 1, 1};
    enum class Type { Simple, Sliced, Filled };
    Type type = Type::Simple;
    Vector4 border{0, 0, 0, 0};
    UIFillDirection fillDirection = UIFillDirection::Radial360;
    float fillAmount = 1;  // 0..1
    bool invert = false;

    // Takes the texture's pixel size.
    void MakePixelPerfect() override;
    bool Fill(std::vector<UIQuad>& out, ImageView& image, float pixelsPerUnit) override;

protected:
    bool GeometryUnchanged(float pixelsPerUnit) override;

private:
    struct Key {
        uint64_t texture = 0;  // instance id: unlike an address, never taken by a later texture
        bool alive = false;
        uint32_t version = 0;
        Rect uv;
        Type type = Type::Simple;
        Vector4 border;
        UIFillDirection fill = UIFillDirection::Radial360;
        float amount = 1;
        bool invert = false;
        bool operator==(const Key&) const = default;
    } key_;
};

}  // namespace engine
