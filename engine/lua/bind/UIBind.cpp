#include "engine/lua/bind/UIBind.h"

#include <functional>
#include <cmath>
#include <string>
#include <tuple>

#include "engine/asset/Atlas.h"
#include "engine/asset/Font.h"
#include "engine/asset/Texture.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/UITools.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UIAnchor.h"
#include "engine/ui/UIGrid.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UITable.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"
#include "engine/ui/UIWidget.h"

namespace engine::lua_bind {

namespace {

using GoFn = std::function<void(GameObject*)>;
using BoolFn = std::function<void(GameObject*, bool)>;
using VecFn = std::function<void(GameObject*, Vector2)>;

void BindWidgets(lua_State* L) {
    lua::Class<UIRoot, Component>(L, "UIRoot")
        .var("manualHeight", &UIRoot::manualHeight)
        .var("minimumHeight", &UIRoot::minimumHeight)
        .var("maximumHeight", &UIRoot::maximumHeight)
        .var("activeHeight", [](const UIRoot& r) { return r.activeHeight(); })
        .var("pixelSizeAdjustment", [](const UIRoot& r) { return r.pixelSizeAdjustment(); });

    lua::Class<UIWidget, Component>(L, "UIWidget")
        .var("depth", [](const UIWidget& w) { return w.depth(); }, [](UIWidget& w, int d) { w.setDepth(d); })
        .var("width", [](const UIWidget& w) { return w.width(); }, [](UIWidget& w, int v) { w.setWidth(v); })
        .var("height", [](const UIWidget& w) { return w.height(); }, [](UIWidget& w, int v) { w.setHeight(v); })
        .var("color", [](const UIWidget& w) { return w.color; }, [](UIWidget& w, Color c) { w.color = c; })
        .var("alpha", [](const UIWidget& w) { return w.alpha(); }, [](UIWidget& w, float a) { w.setAlpha(a); })
        .var("pivot", [](const UIWidget& w) { return static_cast<int>(w.pivot()); },
             [](UIWidget& w, int p) { w.setPivot(static_cast<UIWidget::Pivot>(std::clamp(p, 0, 8))); })
        .var("rawPivot", [](const UIWidget& w) { return static_cast<int>(w.pivot()); },
             [](UIWidget& w, int p) { w.setRawPivot(static_cast<UIWidget::Pivot>(std::clamp(p, 0, 8))); })
        .var("panel", [](const UIWidget& w) { return w.panel(); })
        .var("finalAlpha", [](const UIWidget& w) { return w.finalAlpha(); })
        .method("MakePixelPerfect", &UIWidget::MakePixelPerfect)
        .method("SetDimensions", &UIWidget::SetDimensions)
        .enumeration("Pivot", {{"TopLeft", 0}, {"Top", 1}, {"TopRight", 2}, {"Left", 3}, {"Center", 4},
                               {"Right", 5}, {"BottomLeft", 6}, {"Bottom", 7}, {"BottomRight", 8}});

    lua::Class<UISprite, UIWidget>(L, "UISprite")
        .var("atlas", &UISprite::atlas)
        .var("spriteName", &UISprite::spriteName)
        .var("type", [](const UISprite& s) { return static_cast<int>(s.type); },
             [](UISprite& s, int t) { s.type = static_cast<UISprite::Type>(std::clamp(t, 0, 2)); })
        .var("fillDirection", [](const UISprite& s) { return static_cast<int>(s.fillDirection); },
             [](UISprite& s, int d) { s.fillDirection = static_cast<UIFillDirection>(std::clamp(d, 0, 4)); })
        .var("fillAmount", [](const UISprite& s) { return s.fillAmount; },
             [](UISprite& s, float a) { s.fillAmount = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f); })
        .var("invert", &UISprite::invert)
        .var("flip", [](const UISprite& s) { return static_cast<int>(s.flip); },
             [](UISprite& s, int f) { s.flip = static_cast<UISprite::Flip>(std::clamp(f, 0, 3)); })
        .var("isValid", [](const UISprite& s) { return s.isValid(); })
        .enumeration("Type", {{"Simple", 0}, {"Sliced", 1}, {"Filled", 2}})
        .enumeration("FillDirection", {{"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4}})
        .enumeration("Flip", {{"Nothing", 0}, {"Horizontally", 1}, {"Vertically", 2}, {"Both", 3}});

    lua::Class<UITexture, UIWidget>(L, "UITexture")
        .var("mainTexture", &UITexture::mainTexture)
        .method("SetUVRect", [](UITexture& t, float x, float y, float w, float h) { t.uvRect = {x, y, w, h}; })
        .method("GetUVRect", [](const UITexture& t) {
            return std::make_tuple(t.uvRect.x, t.uvRect.y, t.uvRect.width, t.uvRect.height);
        })
        .var("type", [](const UITexture& t) { return static_cast<int>(t.type); },
             [](UITexture& t, int v) { t.type = static_cast<UITexture::Type>(std::clamp(v, 0, 2)); })
        .method("SetBorder", [](UITexture& t, float l, float b, float r, float top) { t.border = {l, b, r, top}; })
        .method("GetBorder", [](const UITexture& t) { return std::make_tuple(t.border.x, t.border.y, t.border.z, t.border.w); })
        .var("fillDirection", [](const UITexture& t) { return static_cast<int>(t.fillDirection); },
             [](UITexture& t, int d) { t.fillDirection = static_cast<UIFillDirection>(std::clamp(d, 0, 4)); })
        .var("fillAmount", [](const UITexture& t) { return t.fillAmount; },
             [](UITexture& t, float a) { t.fillAmount = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f); })
        .var("invert", &UITexture::invert)
        .enumeration("Type", {{"Simple", 0}, {"Sliced", 1}, {"Filled", 2}});

    lua::Class<UILabel, UIWidget>(L, "UILabel")
        .var("text", [](const UILabel& l) { return l.text(); }, [](UILabel& l, std::string t) { l.setText(std::move(t)); })
        .var("fontSize", [](const UILabel& l) { return l.fontSize(); }, [](UILabel& l, int s) { l.setFontSize(s); })
        .var("trueTypeFont", &UILabel::trueTypeFont)
        .var("overflowMethod", [](const UILabel& l) { return static_cast<int>(l.overflowMethod); },
             [](UILabel& l, int v) { l.setOverflowMethod(static_cast<UILabel::Overflow>(std::clamp(v, 0, 3))); })
        .var("effectStyle", [](const UILabel& l) { return static_cast<int>(l.effectStyle); },
             [](UILabel& l, int v) { l.effectStyle = static_cast<UILabel::Effect>(std::clamp(v, 0, 2)); })
        .var("effectColor", &UILabel::effectColor)
        .var("effectDistance", &UILabel::effectDistance)
        .var("alignment", [](const UILabel& l) { return static_cast<int>(l.alignment); },
             [](UILabel& l, int v) { l.alignment = static_cast<UILabel::Alignment>(std::clamp(v, 0, 3)); })
        .var("supportEncoding", &UILabel::supportEncoding)
        .var("spacingY", &UILabel::spacingY)
        .var("printedSize", [](UILabel& l) { return l.printedSize(); })
        .staticMethod("StripSymbols", [](const std::string& s) { return UILabel::StripSymbols(s); })
        .enumeration("Overflow", {{"ShrinkContent", 0}, {"ClampContent", 1}, {"ResizeFreely", 2}, {"ResizeHeight", 3}})
        .enumeration("Alignment", {{"Automatic", 0}, {"Left", 1}, {"Center", 2}, {"Right", 3}})
        .enumeration("Effect", {{"None", 0}, {"Shadow", 1}, {"Outline", 2}});
}

void BindContainers(lua_State* L) {
    lua::Class<UIPanel, Component>(L, "UIPanel")
        .var("depth", [](const UIPanel& p) { return p.depth(); }, [](UIPanel& p, int d) { p.setDepth(d); })
        .var("alpha", &UIPanel::alpha)
        .var("clipping", [](const UIPanel& p) { return static_cast<int>(p.clipping); },
             [](UIPanel& p, int c) {
                 p.clipping = c == 3 ? UIPanel::Clipping::SoftClip
                              : c == 4 ? UIPanel::Clipping::ConstrainButDontClip
                                       : UIPanel::Clipping::None;
             })
        .var("clipOffset", [](const UIPanel& p) { return p.clipOffset(); },
             [](UIPanel& p, Vector2 o) { p.setClipOffset(o); })
        .var("clipSoftness", &UIPanel::clipSoftness)
        .var("hasClipping", [](const UIPanel& p) { return p.hasClipping(); })
        // Clip regions are four numbers: centre x, centre y, width, height.
        .method("SetBaseClipRegion",
                [](UIPanel& p, float x, float y, float w, float h) { p.setBaseClipRegion({x, y, w, h}); })
        .method("GetBaseClipRegion", [](const UIPanel& p) {
            auto r = p.baseClipRegion();
            return std::make_tuple(r.x, r.y, r.z, r.w);
        })
        .method("GetFinalClipRegion", [](const UIPanel& p) {
            auto r = p.finalClipRegion();
            return std::make_tuple(r.x, r.y, r.z, r.w);
        })
        .method("GetViewSize", &UIPanel::GetViewSize)
        .var("onClipMove", [](const UIPanel& p) { return static_cast<bool>(p.onClipMove); },
             [](UIPanel& p, std::function<void(UIPanel*)> fn) { p.onClipMove = std::move(fn); })
        .staticMethod("Find", [](Transform* t) { return UIPanel::Find(t); })
        .enumeration("Clipping", {{"None", 0}, {"SoftClip", 3}, {"ConstrainButDontClip", 4}});

    lua::Class<UIScrollView, Component>(L, "UIScrollView")
        .var("movement", [](const UIScrollView& s) { return static_cast<int>(s.movement); },
             [](UIScrollView& s, int m) { s.movement = static_cast<UIScrollView::Movement>(std::clamp(m, 0, 2)); })
        .var("dragEffect", [](const UIScrollView& s) { return static_cast<int>(s.dragEffect); },
             [](UIScrollView& s, int e) { s.dragEffect = static_cast<UIScrollView::DragEffect>(std::clamp(e, 0, 2)); })
        .var("momentumAmount", &UIScrollView::momentumAmount)
        .var("restrictWithinPanel", &UIScrollView::restrictWithinPanel)
        .var("disableDragIfFits", &UIScrollView::disableDragIfFits)
        .var("panel", [](const UIScrollView& s) { return s.panel(); })
        .var("isDragging", [](const UIScrollView& s) { return s.isDragging(); })
        .var("currentMomentum", [](const UIScrollView& s) { return s.currentMomentum(); })
        .var("onDragStarted", [](const UIScrollView& s) { return static_cast<bool>(s.onDragStarted); },
             [](UIScrollView& s, std::function<void()> fn) { s.onDragStarted = std::move(fn); })
        .var("onDragFinished", [](const UIScrollView& s) { return static_cast<bool>(s.onDragFinished); },
             [](UIScrollView& s, std::function<void()> fn) { s.onDragFinished = std::move(fn); })
        .var("onStoppedMoving", [](const UIScrollView& s) { return static_cast<bool>(s.onStoppedMoving); },
             [](UIScrollView& s, std::function<void()> fn) { s.onStoppedMoving = std::move(fn); })
        .method("ResetPosition", &UIScrollView::ResetPosition)
        .method("MoveRelative", &UIScrollView::MoveRelative)
        .method("RestrictWithinBounds", &UIScrollView::RestrictWithinBounds)
        .method("Press", &UIScrollView::Press)
        .method("Drag", &UIScrollView::Drag)
        .enumeration("Movement", {{"Horizontal", 0}, {"Vertical", 1}, {"Unrestricted", 2}})
        .enumeration("DragEffect", {{"None", 0}, {"Momentum", 1}, {"MomentumAndSpring", 2}});

    lua::Class<UIDragScrollView, Component>(L, "UIDragScrollView").var("scrollView", &UIDragScrollView::scrollView);
}

void BindInput(lua_State* L) {
    lua::Class<UIInput, Component>(L, "UIInput")
        .var("value", [](const UIInput& i) { return i.value(); }, [](UIInput& i, std::string v) { i.setValue(std::move(v)); })
        .var("defaultText", &UIInput::defaultText)
        .var("characterLimit", &UIInput::characterLimit)
        .var("inputType", [](const UIInput& i) { return static_cast<int>(i.inputType); },
             [](UIInput& i, int v) { i.inputType = static_cast<UIInput::InputType>(std::clamp(v, 0, 1)); })
        .var("validation", [](const UIInput& i) { return static_cast<int>(i.validation); },
             [](UIInput& i, int v) { i.validation = static_cast<UIInput::Validation>(std::clamp(v, 0, 3)); })
        .var("caretColor", &UIInput::caretColor)
        .var("selectionColor", &UIInput::selectionColor)
        .var("allSelected", [](const UIInput& i) { return i.allSelected(); })
        .method("SelectAll", &UIInput::SelectAll)
        .enumeration("InputType", {{"Standard", 0}, {"Password", 1}})
        .enumeration("Validation", {{"None", 0}, {"Integer", 1}, {"Float", 2}, {"Alphanumeric", 3}})
        .var("label", &UIInput::label)
        .var("isSelected", [](const UIInput& i) { return i.isSelected(); }, [](UIInput& i, bool s) { i.setSelected(s); })
        // Assigning replaces every handler with this one (nil clears); Add* appends.
        .var("onSubmit", [](const UIInput& i) { return !i.onSubmit.empty(); },
             [](UIInput& i, std::function<void()> fn) {
                 i.onSubmit.clear();
                 if (fn) i.onSubmit.push_back(std::move(fn));
             })
        .var("onChange", [](const UIInput& i) { return !i.onChange.empty(); },
             [](UIInput& i, std::function<void()> fn) {
                 i.onChange.clear();
                 if (fn) i.onChange.push_back(std::move(fn));
             })
        .method("AddOnSubmit", [](UIInput& i, std::function<void()> fn) { if (fn) i.onSubmit.push_back(std::move(fn)); })
        .method("AddOnChange", [](UIInput& i, std::function<void()> fn) { if (fn) i.onChange.push_back(std::move(fn)); })
        .method("Submit", &UIInput::Submit)
        .method("Insert", &UIInput::Insert)
        .method("UpdateLabel", &UIInput::UpdateLabel)
        .staticVar("current", [] { return UIInput::current; })
        .staticVar("selection", [] { return UIInput::selection; });

    lua::Class<BoxCollider, Component>(L, "BoxCollider")
        .var("enabled", [](const BoxCollider& c) { return c.enabled(); }, [](BoxCollider& c, bool on) { c.setEnabled(on); })
        .var("center", &BoxCollider::center)
        .var("size", &BoxCollider::size)
        .var("isTrigger", &BoxCollider::isTrigger);

    // Handlers: assigning replaces the slot (nil clears it); reading tells whether one is set.
    auto slot = [](auto member) {
        return std::make_pair(
            [member](const UIEventListener& l) { return static_cast<bool>(l.*member); },
            [member](UIEventListener& l, std::remove_cvref_t<decltype(std::declval<UIEventListener&>().*member)> fn) {
                l.*member = std::move(fn);
            });
    };
    auto [clickG, clickS] = slot(&UIEventListener::onClick);
    auto [dblG, dblS] = slot(&UIEventListener::onDoubleClick);
    auto [pressG, pressS] = slot(&UIEventListener::onPress);
    auto [hoverG, hoverS] = slot(&UIEventListener::onHover);
    auto [selectG, selectS] = slot(&UIEventListener::onSelect);
    auto [dsG, dsS] = slot(&UIEventListener::onDragStart);
    auto [dragG, dragS] = slot(&UIEventListener::onDrag);
    auto [deG, deS] = slot(&UIEventListener::onDragEnd);
    auto [subG, subS] = slot(&UIEventListener::onSubmit);
    auto [dropG, dropS] = slot(&UIEventListener::onDrop);
    auto [scrollG, scrollS] = slot(&UIEventListener::onScroll);
    auto [keyG, keyS] = slot(&UIEventListener::onKey);
    lua::Class<UIEventListener, Component>(L, "UIEventListener")
        .staticMethod("Get", [](GameObject* go) { return UIEventListener::Get(go); })
        .var("onClick", clickG, clickS)
        .var("onDoubleClick", dblG, dblS)
        .var("onPress", pressG, pressS)
        .var("onHover", hoverG, hoverS)
        .var("onSelect", selectG, selectS)
        .var("onDragStart", dsG, dsS)
        .var("onDrag", dragG, dragS)
        .var("onDragEnd", deG, deS)
        .var("onDrop", dropG, dropS)
        .var("onScroll", scrollG, scrollS)
        .var("onKey", keyG, keyS)
        .var("onSubmit", subG, subS);

    lua::Class<UICamera>(L, "UICamera")
        .staticVar("currentObject", [] { return UICamera::currentObject(); })
        .staticVar("currentTouchID", [] { return UICamera::events().currentTouchID; })
        .staticVar("lastEventPosition", [] { return UICamera::events().lastEventPosition; })
        .staticVar("hoveredObject", [] { return UICamera::hoveredObject(); })
        .staticVar("selectedObject", [] { return UICamera::selectedObject(); })
        .staticVar("doubleClickTime", [] { return UICamera::events().doubleClickTime; },
                   [](float t) { UICamera::events().doubleClickTime = t; })
        .staticMethod("Raycast", [](Vector2 px) { return UICamera::Raycast(px); });
    lua::Enum(L, "KeyCode",
              {{"None", 0}, {"Backspace", 8}, {"Tab", 9}, {"Return", 13}, {"Escape", 27}, {"Space", 32},
               {"Delete", 127}, {"KeypadEnter", 271}, {"UpArrow", 273}, {"DownArrow", 274},
               {"RightArrow", 275}, {"LeftArrow", 276}});
}

void BindAssetsAndTools(lua_State* L) {
    lua::Class<Atlas, Object>(L, "UIAtlas")
        .var("name", [](const Atlas& a) { return a.name(); })
        .var("texture", [](const Atlas& a) { return a.texture(); })
        .method("HasSprite", [](const Atlas& a, const std::string& n) { return a.GetSprite(n) != nullptr; })
        .method("GetSpriteSize", [](const Atlas& a, const std::string& n) {
            const AtlasSprite* s = a.GetSprite(n);
            return s ? std::make_tuple(s->width, s->height) : std::make_tuple(0, 0);
        });
    lua::Class<Font, Object>(L, "Font")
        .var("name", [](const Font& f) { return f.name(); })
        .var("fontSize", [](const Font& f) { return f.fontSize(); });

    lua::Class<UITools>(L, "UITools")
        .staticMethod("AddChild", [](GameObject* parent) { return UITools::AddChild(parent); },
                      [](GameObject* parent, GameObject* prefab) { return UITools::AddChild(parent, prefab); })
        .staticMethod("AddWidget", [](GameObject* go) { return UITools::AddWidget<UIWidget>(go); },
                      [](GameObject* go, int depth) { return UITools::AddWidget<UIWidget>(go, depth); })
        .staticMethod("AddSprite",
                      [](GameObject* go, Ref<Atlas> atlas, const std::string& name) {
                          UISprite* s = UITools::AddWidget<UISprite>(go);
                          if (s) s->atlas = atlas, s->spriteName = name, s->MakePixelPerfect();
                          return s;
                      })
        .staticMethod("AddTexture", [](GameObject* go) { return UITools::AddWidget<UITexture>(go); })
        .staticMethod("AddLabel", [](GameObject* go) { return UITools::AddWidget<UILabel>(go); })
        .staticMethod("CalculateNextDepth", [](GameObject* go) { return UITools::CalculateNextDepth(go); })
        .staticMethod("Destroy", [](Object* o) { UITools::Destroy(o); })
        .staticMethod("DestroyImmediate", [](Object* o) { UITools::DestroyImmediate(o); })
        .staticMethod("SetActive", [](GameObject* go, bool on) { UITools::SetActive(go, on); });
}

void BindLayout(lua_State* L) {
    lua::Class<UIGrid, Component>(L, "UIGrid")
        .var("arrangement", [](const UIGrid& g) { return static_cast<int>(g.arrangement); },
             [](UIGrid& g, int v) { g.arrangement = static_cast<UIGrid::Arrangement>(std::clamp(v, 0, 1)); })
        .var("sorting", [](const UIGrid& g) { return static_cast<int>(g.sorting); },
             [](UIGrid& g, int v) { g.sorting = static_cast<UIGrid::Sorting>(std::clamp(v, 0, 3)); })
        .var("cellWidth", &UIGrid::cellWidth)
        .var("cellHeight", &UIGrid::cellHeight)
        .var("maxPerLine", &UIGrid::maxPerLine)
        .var("hideInactive", &UIGrid::hideInactive)
        .var("repositionNow", &UIGrid::repositionNow)
        .var("onReposition", [](const UIGrid& g) { return static_cast<bool>(g.onReposition); },
             [](UIGrid& g, std::function<void()> fn) { g.onReposition = std::move(fn); })
        .method("Reposition", &UIGrid::Reposition)
        .method("GetChildList", [](const UIGrid& g) { return g.GetChildList(); })
        .enumeration("Arrangement", {{"Horizontal", 0}, {"Vertical", 1}})
        .enumeration("Sorting", {{"None", 0}, {"Alphabetic", 1}, {"Horizontal", 2}, {"Vertical", 3}});

    lua::Class<UITable, Component>(L, "UITable")
        .var("columns", &UITable::columns)
        .var("direction", [](const UITable& t) { return static_cast<int>(t.direction); },
             [](UITable& t, int v) { t.direction = static_cast<UITable::Direction>(std::clamp(v, 0, 1)); })
        .var("sorting", [](const UITable& t) { return static_cast<int>(t.sorting); },
             [](UITable& t, int v) { t.sorting = static_cast<UITable::Sorting>(std::clamp(v, 0, 1)); })
        .var("padding", &UITable::padding)
        .var("hideInactive", &UITable::hideInactive)
        .var("repositionNow", &UITable::repositionNow)
        .var("onReposition", [](const UITable& t) { return static_cast<bool>(t.onReposition); },
             [](UITable& t, std::function<void()> fn) { t.onReposition = std::move(fn); })
        .method("Reposition", &UITable::Reposition)
        .method("GetChildList", [](const UITable& t) { return t.GetChildList(); })
        .enumeration("Direction", {{"Down", 0}, {"Up", 1}})
        .enumeration("Sorting", {{"None", 0}, {"Alphabetic", 1}});

    auto side = [](UIAnchor::Side UIAnchor::*member) {
        return [member](UIAnchor& a, float relative, float absolute) { a.*member = {true, relative, absolute}; };
    };
    lua::Class<UIAnchor, Component>(L, "UIAnchor")
        .var("target", [](const UIAnchor& a) { return a.target.get(); },
             [](UIAnchor& a, Transform* t) { a.target = Ref<Transform>(t); })
        .var("updateAnchors", [](const UIAnchor& a) { return static_cast<int>(a.updateAnchors); },
             [](UIAnchor& a, int v) { a.updateAnchors = static_cast<UIAnchor::Update>(std::clamp(v, 0, 1)); })
        .method("SetLeft", side(&UIAnchor::left))
        .method("SetRight", side(&UIAnchor::right))
        .method("SetBottom", side(&UIAnchor::bottom))
        .method("SetTop", side(&UIAnchor::top))
        .method("ClearAnchors", [](UIAnchor& a) { a.left = a.right = a.bottom = a.top = {}; })
        .method("Stretch", [](UIAnchor& a) { a.Stretch(); }, [](UIAnchor& a, float inset) { a.Stretch(inset); })
        .method("UpdateAnchors", &UIAnchor::UpdateAnchors)
        .enumeration("Update", {{"OnStart", 0}, {"OnUpdate", 1}});
}

}  // namespace

void BindUI(lua_State* L) {
    BindWidgets(L);
    BindContainers(L);
    BindLayout(L);
    BindInput(L);
    BindAssetsAndTools(L);
}

}  // namespace engine::lua_bind
