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

// In line where the memo holds (this file has every use).
inline const AtlasSprite* UISprite::FindSprite() const {
    if (atlas && foundOnce_ && foundAtlas_ == atlas->instanceId() &&
        foundName_ == spriteName.revision())
        return found_;
    return LookUpSprite();
}

const AtlasSprite* UISprite::LookUpSprite() const {
    if (!atlas) return nullptr;
    found_ = atlas->GetSprite(spriteName);
    foundAtlas_ = atlas->instanceId();
    foundName_ = spriteName.revision();
    foundOnce_ = true;
    return found_;
}

bool UISprite::ShowSpriteLookedUp(const TrackedName& name, const AtlasSprite& s) {
    bool changed;
    const AtlasSprite* shown = &s;
    const std::vector<AtlasSprite>* all = atlas ? &atlas->sprites() : nullptr;
    if (all && &s >= all->data() && &s < all->data() + all->size()) {
        uint64_t id = atlas->instanceId();
        if (foundOnce_ && foundAtlas_ == id && foundName_ == spriteName.revision()) {
            // The current name finds found_ and `name` finds `s`: the names differ exactly when
            // the sprites do, so no string is compared.
            changed = found_ != &s;
            if (changed) spriteName = name;
        } else {
            changed = spriteName.Assign(name);
        }
        found_ = &s;
        foundAtlas_ = id;
        foundName_ = spriteName.revision();
        foundOnce_ = true;
    } else {
        changed = spriteName.Assign(name);
        shown = FindSprite();
    }
    if (changed && shown && type == Type::Simple) SetDimensions(shown->width, shown->height);
    return changed;
}

bool UISprite::isValid() const { return atlas && atlas->texture() && FindSprite() != nullptr; }

void UISprite::MakePixelPerfect() {
    const AtlasSprite* s = FindSprite();
    if (s && type == Type::Simple) SetDimensions(s->width, s->height);
    UIWidget::MakePixelPerfect();
}

bool UISprite::GeometryUnchanged(float) {
    // The atlas and its texture read once each (as `atlas && atlas->texture()` would).
    const Atlas* a = atlas.get();
    if (a && a->destroyed()) a = nullptr;
    const Texture* t = a ? a->texture().get() : nullptr;
    bool alive = t && !t->destroyed();
    Key k{a ? a->instanceId() : 0,
          spriteName.revision(),
          alive ? t->version() : 0u,
          type,
          flip,
          fillDirection,
          fillAmount,
          alive,
          invert};
    if (k == key_) return true;
    key_ = k;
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
