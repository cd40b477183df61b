#pragma once
// Base of everything the toolkit draws: a rectangle of `width` x `height` UI units placed on its
// object by `pivot`, with a depth (draw order inside its panel), a colour and an alpha. Kinds:
// UISprite, UITexture, UILabel; a bare UIWidget draws nothing (containers, hit areas).

#include <algorithm>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"

namespace engine {

class UIPanel;

// How a filled widget shows its `fillAmount` (0..1) of the image: a bar growing from the left
// (Horizontal) or from the bottom (Vertical), or a wedge turning around the bottom-left corner
// (Radial90, from the bottom edge up), the bottom centre (Radial180, from the left over the
// top) or the centre (Radial360, clockwise from the top, as a cooldown). `invert` grows a bar
// from the other side and turns a wedge the other way.
enum class UIFillDirection { Horizontal, Vertical, Radial90, Radial180, Radial360 };

// One quad of a widget in its object's local space: corners top-left, top-right, bottom-right,
// bottom-left, with texture coordinates (0..1, v down) and a tint.
struct UIQuad {
    Vector2 v[4];
    Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Color color = Color::white();
};

class UIWidget : public Component {
public:
    const char* TypeName() const override { return "UIWidget"; }
    enum class Pivot {
        TopLeft,
        Top,
        TopRight,
        Left,
        Center,
        Right,
        BottomLeft,
        Bottom,
        BottomRight
    };

    int depth() const { return depth_; }
    void setDepth(int d) { depth_ = d; }
    Pivot pivot() const { return pivot_; }
    // Changes the pivot keeping the rectangle where it is on screen (moves the object).
    void setPivot(Pivot p);
    // Changes the pivot and leaves the object where it is (the rectangle moves).
    void setRawPivot(Pivot p) { pivot_ = p; }
    int width() const { return width_; }
    int height() const { return height_; }
    virtual void setWidth(int w) { width_ = std::max(0, w); }
    virtual void setHeight(int h) { height_ = std::max(0, h); }
    void SetDimensions(int w, int h) {
        setWidth(w);
        setHeight(h);
    }
    Color color = Color::white();
    float alpha() const { return color.a; }
    void setAlpha(float a) { color.a = a; }

    // Where the pivot sits in the rectangle: (0, 0) bottom-left .. (1, 1) top-right.
    Vector2 pivotOffset() const {
        // By table: ((i % 3) / 2, 1 - (i / 3) / 2) for pivot i, without the divisions.
        static constexpr Vector2 kOffsets[9] = {{0, 1},    {0.5f, 1},    {1, 1},
                                                {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f},
                                                {0, 0},    {0.5f, 0},    {1, 0}};
        return kOffsets[static_cast<int>(pivot_)];
    }
    // Rectangle in the object's local space: (left, bottom, right, top).
    float left() const { return -pivotOffset().x * width_; }
    float bottom() const { return -pivotOffset().y * height_; }
    // Corners bottom-left, top-left, top-right, bottom-right, local and world.
    void localCorners(Vector3 out[4]) const;
    void worldCorners(Vector3 out[4]) const;

    // Sizes the widget to its source in pixels (atlas sprite, texture, printed text) and puts
    // the object on whole units; a bare widget only snaps its position.
    virtual void MakePixelPerfect();

    // The panel that draws this widget (nearest panel on the object or above), or null.
    UIPanel* panel() const { return UIPanel_Find(this); }
    // Colour alpha times the alpha of its panels.
    float finalAlpha() const;

    // Geometry for this frame. `pixelsPerUnit` lets text rasterise at screen resolution.
    // Returns false when the widget has nothing to draw (missing sprite, texture or font).
    virtual bool Fill(std::vector<UIQuad>& out, ImageView& image, float pixelsPerUnit) {
        return false;
    }
    // This frame's geometry, kept between frames while nothing it depends on changes; null when
    // there is nothing to draw. Its image is geometryImage().
    const std::vector<UIQuad>* Geometry(float pixelsPerUnit) {
        // Both checks run so each kind records what it compared.
        bool same = BaseUnchanged(pixelsPerUnit);
        same = GeometryUnchanged(pixelsPerUnit) && same;
        if (!same || !geometryMade_) MakeGeometry(pixelsPerUnit);
        return geometryOk_ ? &geometry_ : nullptr;
    }
    const ImageView& geometryImage() const { return geometryImage_; }

    void OnEnable() override;
    void OnDisable() override;
    ~UIWidget() override;
    // Registries of live components, in no particular order (a widget leaves it by swapping
    // with the last one). Kept by the widgets alone. Never destroyed: objects still referenced
    // at exit (handles in statics) may be released after every other static is gone.
    static inline std::vector<UIWidget*>& list = *new std::vector<UIWidget*>();
    // Order of enabling, the tie-break between equal depths (earlier draws first).
    uint64_t order() const { return order_; }

protected:
    // "UI_Root/panel/label": the object's path, for log lines about it.
    std::string ObjectPath() const;
    // Whether the geometry made last time still holds (kinds that can tell override this and
    // record what they compare); false rebuilds every frame.
    virtual bool GeometryUnchanged(float pixelsPerUnit) { return false; }
    void MakeGeometry(float pixelsPerUnit);
    // Common part of the kinds' checks: size, pivot, colour and scale; records them.
    bool BaseUnchanged(float pixelsPerUnit) {
        BaseKey k{width_, height_, pivot_, color, pixelsPerUnit};
        if (k == baseKey_) return true;
        baseKey_ = k;
        return false;
    }
    // Adds the quad covering (x0, y0)-(x1, y1) (local units, y up) with uv (u0, v0)-(u1, v1).
    static void AddRect(std::vector<UIQuad>& out, float x0, float y0, float x1, float y1, float u0,
                        float v0, float u1, float v1, Color c) {
        if (x1 == x0 || y1 == y0) return;
        UIQuad& q = out.emplace_back();
        q.v[0] = {x0, y1};
        q.v[1] = {x1, y1};
        q.v[2] = {x1, y0};
        q.v[3] = {x0, y0};
        q.uv[0] = {u0, v0};
        q.uv[1] = {u1, v0};
        q.uv[2] = {u1, v1};
        q.uv[3] = {u0, v1};
        q.color = c;
    }
    // The `amount` (0..1) of that rectangle a fill shows; wedges become triangles (quads with
    // two equal corners).
    static void AddFilled(std::vector<UIQuad>& out, float x0, float y0, float x1, float y1,
                          float u0, float v0, float u1, float v1, Color c, UIFillDirection dir,
                          float amount, bool invert);
    // Nine slices of (x0, y0)-(x1, y1): the borders (units) keep their size, shrunk evenly when
    // the rectangle is smaller than both together; us/vs are the four texture columns and rows
    // (left to right, bottom to top).
    static void AddSliced(std::vector<UIQuad>& out, float x0, float y0, float x1, float y1,
                          float bl, float bb, float br, float bt, const float us[4],
                          const float vs[4], Color c);
    int depth_ = 0;
    Pivot pivot_ = Pivot::Center;
    int width_ = 100;
    int height_ = 100;

private:
    friend class UIDrawList;
    static UIPanel* UIPanel_Find(const UIWidget* w);
    static constexpr uint32_t kUnlisted = UINT32_MAX;
    void Unlist();
    // What every frame reads comes first, to share as few cache lines as it can.
    struct BaseKey {
        int w = -1, h = -1;
        Pivot pivot = Pivot::Center;
        Color color{-1, -1, -1, -1};
        float ppu = -1;
        bool operator==(const BaseKey&) const = default;
    } baseKey_;
    bool geometryOk_ = false;
    bool geometryMade_ = false;
    uint64_t order_ = 0;
    uint64_t geometrySerial_ = 0;  // new each time the geometry is made again
    // The draw list's memo of the panel that draws this widget, and what it was found under.
    UIPanel* drawPanel_ = nullptr;
    uint64_t drawPanelSet_ = 0;
    uint64_t drawPanelShape_ = 0;
    // Read when the geometry is made (not every frame).
    std::vector<UIQuad> geometry_;
    ImageView geometryImage_;
    uint32_t listSlot_ = kUnlisted;  // its index in `list` while enabled
    static inline uint64_t geometrySerials_ = 0;
    static inline uint64_t nextOrder_ = 1;
};

}  // namespace engine
