#include "engine/ui/UISprite.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "engine/asset/Atlas.h"
#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Ui};
}  // namespace

namespace engine {

UISprite::UISprite() = default;
UISprite::~UISprite() = default;

const AtlasSprite* UISprite::FindSprite() const {
    if (!atlas) return nullptr;
    // A null result is remembered too, so a missing name is looked up once per atlas and name.
    if (foundAtlas_ != atlas->instanceId() || foundName_ != spriteName) {
        found_ = atlas->GetSprite(spriteName);
        foundAtlas_ = atlas->instanceId();
        foundName_ = spriteName;
    }
    return found_;
}

bool UISprite::isValid() const { return atlas && atlas->texture() && FindSprite() != nullptr; }

void UISprite::MakePixelPerfect() {
    const AtlasSprite* s = FindSprite();
    if (s && type == Type::Simple) SetDimensions(s->width, s->height);
    UIWidget::MakePixelPerfect();
}

bool UISprite::GeometryUnchanged(float) {
    bool alive = atlas && atlas->texture();
    // Version 0 also stands for no texture; `alive` in the key tells the two apart.
    uint32_t version = alive ? atlas->texture()->version() : 0;
    uint64_t id = atlas ? atlas->instanceId() : 0;
    // Compared in place: building a key would copy the sprite name every frame.
    if (key_.atlas == id && key_.alive == alive && key_.textureVersion == version &&
        key_.type == type && key_.flip == flip && key_.fill == fillDirection &&
        key_.amount == fillAmount && key_.invert == invert && key_.sprite == spriteName)
        return true;
    // An input that changes the quads must be both stored here and compared above, or its change
    // goes unnoticed.
    key_ = Key{id, alive, version, spriteName, type, flip, fillDirection, fillAmount, invert};
    return false;
}

namespace {
// Once per atlas and name: a misspelt name in a list cell's template is one line, not one per
// cell. A bounded set: content may hold any number of names.
std::set<std::pair<std::string, std::string>>& Reported() {
    static std::set<std::pair<std::string, std::string>> reported;
    return reported;
}
}  // namespace

void UISprite::ForgetReportedNames() { Reported().clear(); }

void UISprite::ReportMissing() const {
    auto& reported = Reported();
    if (spriteName.empty() || reported.size() >= 1024) return;
    if (!reported.emplace(atlas->name(), spriteName).second) return;
    kLog.Warningf("UISprite on %s: atlas %s has no sprite \"%s\"", ObjectPath().c_str(),
                  atlas->name().c_str(), spriteName.c_str());
}

bool UISprite::Fill(std::vector<UIQuad>& out, ImageView& image, float) {
    if (!atlas || !atlas->texture()) return false;
    const AtlasSprite* s = FindSprite();
    if (!s) ReportMissing();
    if (!s || s->width <= 0 || s->height <= 0) return false;
    const Texture& tex = *atlas->texture();
    if (tex.width() <= 0 || tex.height() <= 0) return false;
    image = tex.view();
    float W = static_cast<float>(tex.width()), H = static_cast<float>(tex.height());
    float l = left(), b = bottom(), r = l + width_, t = b + height_;
    // Pixel columns and rows of the sprite; v grows downwards.
    float u0 = s->x / W, u1 = (s->x + s->width) / W;
    float vTop = s->y / H, vBottom = (s->y + s->height) / H;
    bool fh = flip == Flip::Horizontally || flip == Flip::Both;
    bool fv = flip == Flip::Vertically || flip == Flip::Both;
    if (type == Type::Filled) {
        AddFilled(out, l, b, r, t, fh ? u1 : u0, fv ? vBottom : vTop, fh ? u0 : u1,
                  fv ? vTop : vBottom, color, fillDirection, fillAmount, invert);
        return true;
    }
    if (type == Type::Simple || !s->hasBorder()) {
        AddRect(out, l, b, r, t, fh ? u1 : u0, fv ? vBottom : vTop, fh ? u0 : u1,
                fv ? vTop : vBottom, color);
        return true;
    }
    // Nine slices: borders keep their pixel size (shrunk evenly when the widget is smaller than
    // both borders together), the middle stretches.
    float us[4] = {u0, (s->x + s->borderLeft) / W, (s->x + s->width - s->borderRight) / W, u1};
    float vs[4] = {vBottom, (s->y + s->height - s->borderBottom) / H, (s->y + s->borderTop) / H,
                   vTop};
    if (fh) std::reverse(std::begin(us), std::end(us));
    if (fv) std::reverse(std::begin(vs), std::end(vs));
    AddSliced(out, l, b, r, t, s->borderLeft, s->borderBottom, s->borderRight, s->borderTop, us, vs,
              color);
    return true;
}

}  // namespace engine
