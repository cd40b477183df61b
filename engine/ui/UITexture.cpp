/*
 * Builds quads from a texture directly, without an atlas. Fill turns `uvRect` into image
 * coordinates and emits a filled, sliced or plain shape. GeometryUnchanged compares the current
 * inputs with the key of the last change, so a swapped or updated texture counts as a change.
 */
#include "engine/ui/UITexture.h"

#include "engine/asset/Texture.h"

namespace engine {

UITexture::UITexture() = default;
UITexture::~UITexture() = default;

void UITexture::MakePixelPerfect() {
    if (mainTexture) SetDimensions(mainTexture->width(), mainTexture->height());
    UIWidget::MakePixelPerfect();
}

bool UITexture::GeometryUnchanged(float) {
    bool alive = static_cast<bool>(mainTexture);
    // Without a texture, id and version are 0 and `alive` is false.
    Key k{alive ? mainTexture->instanceId() : 0,
          alive,
          alive ? mainTexture->version() : 0,
          uvRect,
          type,
          border,
          fillDirection,
          fillAmount,
          invert};
    if (k == key_) return true;
    key_ = k;
    return false;
}

bool UITexture::Fill(std::vector<UIQuad>& out, ImageView& image, float) {
    if (!mainTexture || mainTexture->width() <= 0 || mainTexture->height() <= 0) return false;
    image = mainTexture->view();
    float l = left(), b = bottom();
    // uvRect counts from the bottom-left; images from the top-left.
    float u0 = uvRect.x, u1 = uvRect.x + uvRect.width;
    // A `uvRect` with y = 0 and height 0.25 gives vTop 0.75 and vBottom 1.
    float vTop = 1 - (uvRect.y + uvRect.height), vBottom = 1 - uvRect.y;
    float r = l + width_, t = b + height_;
    if (type == Type::Filled) {
        AddFilled(out, l, b, r, t, u0, vTop, u1, vBottom, color, fillDirection, fillAmount, invert);
        return true;
    }
    // One positive side is enough; with none, a sliced texture is drawn as a plain rectangle.
    if (type == Type::Sliced && (border.x > 0 || border.y > 0 || border.z > 0 || border.w > 0)) {
        float W = static_cast<float>(mainTexture->width()),
              H = static_cast<float>(mainTexture->height());
        // Borders are pixels of the whole texture: 64 on a 256-wide one moves the cut by 0.25,
        // whatever `uvRect` shows.
        float us[4] = {u0, u0 + border.x / W, u1 - border.z / W, u1};
        float vs[4] = {vBottom, vBottom - border.y / H, vTop + border.w / H, vTop};
        AddSliced(out, l, b, r, t, border.x, border.y, border.z, border.w, us, vs, color);
        return true;
    }
    AddRect(out, l, b, r, t, u0, vTop, u1, vBottom, color);
    return true;
}

}  // namespace engine
