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
    Key k{mainTexture.get(), alive, alive ? mainTexture->version() : 0, uvRect};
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
    float vTop = 1 - (uvRect.y + uvRect.height), vBottom = 1 - uvRect.y;
    AddRect(out, l, b, l + width_, b + height_, u0, vTop, u1, vBottom, color);
    return true;
}

}  // namespace engine
