#pragma once
// Draws one named sprite of an atlas. Simple: the sprite stretched over the widget. Sliced: the
// sprite's border stays at pixel size and only the middle stretches (nine quads). Filled: the
// `fillAmount` part of the stretched sprite (see UIFillDirection). A missing atlas or sprite
// name draws nothing; a name its atlas lacks is a warning, once per atlas and name.

#include <string>

#include "engine/object/Object.h"
#include "engine/ui/UIWidget.h"

namespace engine {

class Atlas;
struct AtlasSprite;

class UISprite : public UIWidget {
public:
    const char* TypeName() const override { return "UISprite"; }
    enum class Type { Simple, Sliced, Filled };
    enum class Flip { Nothing, Horizontally, Vertically, Both };
    UISprite();
    ~UISprite() override;

    Ref<Atlas> atlas;
    std::string spriteName;
    Type type = Type::Simple;
    Flip flip = Flip::Nothing;
    UIFillDirection fillDirection = UIFillDirection::Radial360;
    float fillAmount = 1;  // 0..1
    bool invert = false;

    // Whether the atlas has the sprite.
    bool isValid() const;
    // Simple sprites take the sprite's pixel size; sliced ones keep their size.
    void MakePixelPerfect() override;
    bool Fill(std::vector<UIQuad>& out, ImageView& image, float pixelsPerUnit) override;
    // Missing sprites are reported again, once per atlas and name (tests).
    static void ForgetReportedNames();

protected:
    bool GeometryUnchanged(float pixelsPerUnit) override;

private:
    struct Key {
        uint64_t atlas = 0;  // instance id: unlike an address, never taken by a later atlas
        bool alive = false;
        uint32_t textureVersion = 0;
        std::string sprite;
        Type type = Type::Simple;
        Flip flip = Flip::Nothing;
        UIFillDirection fill = UIFillDirection::Radial360;
        float amount = 1;
        bool invert = false;
        bool operator==(const Key&) const = default;
    } key_;
    // GetSprite(spriteName) of the atlas, remembered while both stay (an atlas never changes
    // its sprites; an animation that swaps names asks once per change, not twice). The atlas
    // is named by its instance id, not held: a sprite keeps no atlas it no longer has.
    const AtlasSprite* FindSprite() const;
    // A warning naming the object, the atlas and the name it lacks.
    void ReportMissing() const;
    mutable uint64_t foundAtlas_ = 0;
    mutable std::string foundName_;
    mutable const AtlasSprite* found_ = nullptr;
};

}  // namespace engine
