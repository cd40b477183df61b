#pragma once
// Draws a whole texture (or the `uvRect` part of it) over the widget. No texture draws nothing.

#include "engine/core/Object.h"
#include "engine/ui/UIWidget.h"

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

    // Takes the texture's pixel size.
    void MakePixelPerfect() override;
    bool Fill(std::vector<UIQuad>& out, ImageView& image, float pixelsPerUnit) override;

protected:
    bool GeometryUnchanged(float pixelsPerUnit) override;

private:
    struct Key {
        const Object* texture = nullptr;
        bool alive = false;
        uint32_t version = 0;
        Rect uv;
        bool operator==(const Key&) const = default;
    } key_;
};

}  // namespace engine
