#pragma once
// Draws one named sprite of an atlas. Simple: the sprite stretched over the widget. Sliced: the
// sprite's border stays at pixel size and only the middle stretches (nine quads). Filled: the
// `fillAmount` part of the stretched sprite (see UIFillDirection). A missing atlas or sprite
// name draws nothing; a name its atlas lacks is a warning, once per atlas and name.

#include <string>

#include "engine/asset/Atlas.h"
#include "engine/core/TrackedName.h"
#include "engine/object/Object.h"
#include "engine/ui/UIWidget.h"

namespace engine {

class Atlas;
struct AtlasSprite;

class UISprite final : public UIWidget {
public:
    const char* TypeName() const override { return "UISprite"; }
    enum class Type { Simple, Sliced, Filled };
    enum class Flip { Nothing, Horizontally, Vertically, Both };
    UISprite();
    ~UISprite() override;

    Ref<Atlas> atlas;
    TrackedName spriteName;
    Type type = Type::Simple;
    Flip flip = Flip::Nothing;
    UIFillDirection fillDirection = UIFillDirection::Radial360;
    float fillAmount = 1;  // 0..1
    bool invert = false;

    // Whether the atlas has the sprite.
    bool isValid() const;
    // Simple sprites take the sprite's pixel size; sliced ones keep their size.
    void MakePixelPerfect() override;
    // Shows the sprite `name`, `s` being what the current atlas's GetSprite gives for it, found
    // by a caller that keeps it (a frame player looks each name up once, not per draw):
    // spriteName becomes `name` with neither a look-up nor, mostly, a string compare. When the
    // name changed (true), a simple sprite takes the sprite's size as MakePixelPerfect gives it
    // (the position is left as it is). Given a sprite of another atlas, the name is looked up.
    bool ShowSprite(const TrackedName& name, const AtlasSprite& s) {
        // In line while the memo holds (a player showing its frames one after another).
        const Atlas* a = atlas.get();
        if (a && !a->destroyed() && foundOnce_ && foundAtlas_ == a->instanceId() &&
            foundName_ == spriteName.revision() && &s >= a->sprites().data() &&
            &s < a->sprites().data() + a->sprites().size()) {
            // The current name finds found_ and `name` finds `s`: the names differ exactly
            // when the sprites do, so no string is compared.
            return ShowMemoHit(name, s);
        }
        return ShowSpriteLookedUp(name, s);
    }
    // ShowSprite for a caller that holds `a`, this sprite's current atlas (alive), and found `s`
    // there by GetSprite(name): the memo's check without proving both again.
    bool ShowSpriteOf(const Atlas& a, const TrackedName& name, const AtlasSprite& s) {
        if (foundOnce_ && foundAtlas_ == a.instanceId() && foundName_ == spriteName.revision())
            return ShowMemoHit(name, s);
        return ShowSpriteLookedUp(name, s);
    }
    bool Fill(std::vector<UIQuad>& out, ImageView& image, float pixelsPerUnit) override;
    // Missing sprites are reported again, once per atlas and name (tests).
    static void ForgetReportedNames();

protected:
    bool GeometryUnchanged(float pixelsPerUnit) override;

private:
    // The memo holds: `s` is what `name` finds in the current atlas.
    bool ShowMemoHit(const TrackedName& name, const AtlasSprite& s) {
        if (found_ == &s) return false;
        spriteName = name;
        found_ = &s;
        foundName_ = spriteName.revision();
        if (type == Type::Simple) SetDimensions(s.width, s.height);
        return true;
    }

    struct Key {
        uint64_t atlas = 0;   // instance id: unlike an address, never taken by a later atlas
        uint64_t sprite = 0;  // spriteName's revision
        uint32_t textureVersion = 0;
        Type type = Type::Simple;
        Flip flip = Flip::Nothing;
        UIFillDirection fill = UIFillDirection::Radial360;
        float amount = 1;
        bool alive = false;
        bool invert = false;
        bool operator==(const Key&) const = default;
    } key_;
    // GetSprite(spriteName) of the atlas (FindSprite()'s memo), next to what drawing compares
    // every frame (the fields above and the key).
    mutable const AtlasSprite* found_ = nullptr;
    mutable uint64_t foundAtlas_ = 0;
    mutable uint64_t foundName_ = 0;  // spriteName's revision
    mutable bool foundOnce_ = false;
    // GetSprite(spriteName) of the atlas, remembered while both stay (an atlas never changes
    // its sprites; an animation that swaps names asks once per change, not twice). The atlas
    // is named by its instance id, not held: a sprite keeps no atlas it no longer has; the name
    // by its revision.
    const AtlasSprite* FindSprite() const;
    // ShowSprite without its memo.
    bool ShowSpriteLookedUp(const TrackedName& name, const AtlasSprite& s);
    const AtlasSprite* LookUpSprite() const;
    // A warning naming the object, the atlas and the name it lacks.
    void ReportMissing() const;
};

}  // namespace engine
