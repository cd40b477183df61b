/*
 * Exposes the engine's UI classes, assets and helper tools to Lua, so that scripts can read and
 * write components, install callbacks and, through UITest, drive input and inspect the scene.
 * BindUI registers the runtime API group by group, while BindUITest is a separate entry point that
 * BindUI does not call. Enum values cross the border as plain ints: getters cast them out, setters
 * limit them to known values before casting back. Callbacks arrive as std::function values that
 * replace a single slot or are appended to a list. UITest turns objects into screen points and
 * feeds these to the simulated input calls.
 */
#include "engine/bind/UIBind.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "engine/asset/Atlas.h"
#include "engine/asset/Font.h"
#include "engine/asset/Texture.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/inspect/FieldSetter.h"
#include "engine/inspect/SceneTree.h"
#include "engine/lua/Binder.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/Input.h"
#include "engine/ui/RenderSystem.h"
#include "engine/ui/UIAnchor.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UICenterOnChild.h"
#include "engine/ui/UIEventListener.h"
#include "engine/ui/UIFont.h"
#include "engine/ui/UIGrid.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIProgressBar.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UIScrollBar.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITable.h"
#include "engine/ui/UITexture.h"
#include "engine/ui/UIToggle.h"
#include "engine/ui/UITools.h"
#include "engine/ui/UITweener.h"
#include "engine/ui/UIWidget.h"
#include "engine/ui/UIWrapContent.h"

namespace engine::lua_bind {

namespace {

using GoFn = std::function<void(GameObject*)>;
using BoolFn = std::function<void(GameObject*, bool)>;
using VecFn = std::function<void(GameObject*, Vector2)>;

// Three forms of var are used throughout. A member pointer exposes a plain field, a pair of
// lambdas gives a getter and a setter, and a single lambda gives a getter alone. For enums, the
// name table, the upper clamp bound and the C++ enumerators have to agree, so adding an enumerator
// means changing the table and the bound together.
void BindWidgets(lua_State* L) {
    // The three height settings are plain fields, while activeHeight and pixelSizeAdjustment are
    // asked of the root on each read and have no setter, so a script cannot assign them.
    lua::Class<UIRoot, Component>(L, "UIRoot")
        .var("manualHeight", &UIRoot::manualHeight)
        .var("minimumHeight", &UIRoot::minimumHeight)
        .var("maximumHeight", &UIRoot::maximumHeight)
        .var("activeHeight", [](const UIRoot& r) { return r.activeHeight(); })
        .var("pixelSizeAdjustment", [](const UIRoot& r) { return r.pixelSizeAdjustment(); });

    // Depth, size, alpha and pivot go through the widget's own setters, so whatever those do on a
    // change also happens for a change made by a script. Color is stored straight into the field.
    // This class is registered ahead of the sprite, texture and label classes, which name it as
    // their base.
    lua::Class<UIWidget, Component>(L, "UIWidget")
        .var(
            "depth", [](const UIWidget& w) { return w.depth(); },
            [](UIWidget& w, int d) { w.setDepth(d); })
        .var(
            "width", [](const UIWidget& w) { return w.width(); },
            [](UIWidget& w, int v) { w.setWidth(v); })
        .var(
            "height", [](const UIWidget& w) { return w.height(); },
            [](UIWidget& w, int v) { w.setHeight(v); })
        .var(
            "color", [](const UIWidget& w) { return w.color; },
            [](UIWidget& w, Color c) { w.color = c; })
        .var(
            "alpha", [](const UIWidget& w) { return w.alpha(); },
            [](UIWidget& w, float a) { w.setAlpha(a); })
        .var(
            "pivot", [](const UIWidget& w) { return static_cast<int>(w.pivot()); },
            [](UIWidget& w, int p) {
                // The pivot table runs row by row from TopLeft 0 to BottomRight 8, so an int is
                // held to 0..8 before the cast: 12 becomes 8 (BottomRight) and -1 becomes 0
                // (TopLeft).
                w.setPivot(static_cast<UIWidget::Pivot>(std::clamp(p, 0, 8)));
            })
        .var(
            "rawPivot", [](const UIWidget& w) { return static_cast<int>(w.pivot()); },
            [](UIWidget& w, int p) {
                // Same range as pivot, and both names read back the same pivot() value. They
                // differ only in the call made on writing: setRawPivot here, setPivot above.
                w.setRawPivot(static_cast<UIWidget::Pivot>(std::clamp(p, 0, 8)));
            })
        .var("panel", [](const UIWidget& w) { return w.panel(); })
        .var("finalAlpha", [](const UIWidget& w) { return w.finalAlpha(); })
        .method("MakePixelPerfect", &UIWidget::MakePixelPerfect)
        .method("SetDimensions", &UIWidget::SetDimensions)
        .enumeration("Pivot", {{"TopLeft", 0},
                               {"Top", 1},
                               {"TopRight", 2},
                               {"Left", 3},
                               {"Center", 4},
                               {"Right", 5},
                               {"BottomLeft", 6},
                               {"Bottom", 7},
                               {"BottomRight", 8}});

    // Members of the base, such as depth and color, are not repeated here. The sprite's own
    // settings are written straight to its fields, so the work done on assignment is limited to
    // clamping and casting.
    lua::Class<UISprite, UIWidget>(L, "UISprite")
        .var("atlas", &UISprite::atlas)
        .var("spriteName", &UISprite::spriteName)
        .var(
            "type", [](const UISprite& s) { return static_cast<int>(s.type); },
            [](UISprite& s, int t) { s.type = static_cast<UISprite::Type>(std::clamp(t, 0, 2)); })
        .var(
            "fillDirection", [](const UISprite& s) { return static_cast<int>(s.fillDirection); },
            [](UISprite& s, int d) {
                // UIFillDirection is shared with UITexture. A new direction therefore needs the
                // bound of 4 and the name table changed in both classes.
                s.fillDirection = static_cast<UIFillDirection>(std::clamp(d, 0, 4));
            })
        .var(
            "fillAmount", [](const UISprite& s) { return s.fillAmount; },
            [](UISprite& s, float a) {
                // The NaN test has to come first: each comparison with NaN is false, so std::clamp
                // would hand NaN back unchanged. As written, NaN gives 0, 1.5 gives 1 and -0.2
                // gives 0.
                s.fillAmount = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f);
            })
        .var("invert", &UISprite::invert)
        .var(
            "flip", [](const UISprite& s) { return static_cast<int>(s.flip); },
            [](UISprite& s, int f) { s.flip = static_cast<UISprite::Flip>(std::clamp(f, 0, 3)); })
        .var("isValid", [](const UISprite& s) { return s.isValid(); })
        .enumeration("Type", {{"Simple", 0}, {"Sliced", 1}, {"Filled", 2}})
        .enumeration("FillDirection", {{"Horizontal", 0},
                                       {"Vertical", 1},
                                       {"Radial90", 2},
                                       {"Radial180", 3},
                                       {"Radial360", 4}})
        .enumeration("Flip", {{"Nothing", 0}, {"Horizontally", 1}, {"Vertically", 2}, {"Both", 3}});

    // Rectangles and borders are passed as separate numbers through Set and Get methods instead of
    // as one variable, so a script needs no rectangle type for them.
    lua::Class<UITexture, UIWidget>(L, "UITexture")
        .var("mainTexture", &UITexture::mainTexture)
        .method("SetUVRect",
                [](UITexture& t, float x, float y, float w, float h) {
                    // The whole rectangle is replaced at once. To change one number, a script has
                    // to read all four with GetUVRect and pass the other three back.
                    t.uvRect = {x, y, w, h};
                })
        .method("GetUVRect",
                [](const UITexture& t) {
                    // The tuple has the same order as the SetUVRect arguments, so the results of
                    // the getter can be passed directly to the setter of another texture.
                    return std::make_tuple(t.uvRect.x, t.uvRect.y, t.uvRect.width, t.uvRect.height);
                })
        .var(
            "type", [](const UITexture& t) { return static_cast<int>(t.type); },
            [](UITexture& t, int v) { t.type = static_cast<UITexture::Type>(std::clamp(v, 0, 2)); })
        .method("SetBorder",
                [](UITexture& t, float l, float b, float r, float top) {
                    // The order is left, bottom, right, top, held in x, y, z and w. SetBorder(4,
                    // 6, 8, 10) therefore puts the bottom edge, 6, in y and the top edge, 10, in
                    // w.
                    t.border = {l, b, r, top};
                })
        .method("GetBorder",
                [](const UITexture& t) {
                    // Gives left, bottom, right, top, the order SetBorder takes. Changing the
                    // order in one of the two would swap edges whenever a script copies a border.
                    return std::make_tuple(t.border.x, t.border.y, t.border.z, t.border.w);
                })
        .var(
            "fillDirection", [](const UITexture& t) { return static_cast<int>(t.fillDirection); },
            [](UITexture& t, int d) {
                // Limits the int to Horizontal 0 through Radial360 4, the range UISprite uses for
                // the same enum.
                t.fillDirection = static_cast<UIFillDirection>(std::clamp(d, 0, 4));
            })
        .var(
            "fillAmount", [](const UITexture& t) { return t.fillAmount; },
            [](UITexture& t, float a) {
                // NaN is turned into 0 before the clamp, as for a sprite's fillAmount, so the
                // stored amount is always within 0..1.
                t.fillAmount = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f);
            })
        .var("invert", &UITexture::invert)
        .enumeration("Type", {{"Simple", 0}, {"Sliced", 1}, {"Filled", 2}});

    // Text and font size are changed through setters, whereas the effect, alignment and spacing
    // settings are direct field writes. The text arrives by value and is moved on, which saves a
    // second copy of the string. The printedSize getter takes a non-const label, unlike the other
    // getters of this class.
    lua::Class<UILabel, UIWidget>(L, "UILabel")
        .var(
            "text", [](const UILabel& l) { return l.text(); },
            [](UILabel& l, std::string t) { l.setText(std::move(t)); })
        .var(
            "fontSize", [](const UILabel& l) { return l.fontSize(); },
            [](UILabel& l, int s) { l.setFontSize(s); })
        .var("trueTypeFont", &UILabel::trueTypeFont)
        .var(
            "overflowMethod", [](const UILabel& l) { return static_cast<int>(l.overflowMethod); },
            [](UILabel& l, int v) {
                // Read from the field but written through setOverflowMethod, so that the label's
                // own code runs on a change. A direct field write, as effectStyle gets, would
                // bypass it.
                l.setOverflowMethod(static_cast<UILabel::Overflow>(std::clamp(v, 0, 3)));
            })
        .var(
            "effectStyle", [](const UILabel& l) { return static_cast<int>(l.effectStyle); },
            [](UILabel& l, int v) {
                // Held to None 0 through Outline 2, so a script passing 5 gets Outline.
                l.effectStyle = static_cast<UILabel::Effect>(std::clamp(v, 0, 2));
            })
        .var("effectColor", &UILabel::effectColor)
        .var("effectDistance", &UILabel::effectDistance)
        .var(
            "alignment", [](const UILabel& l) { return static_cast<int>(l.alignment); },
            [](UILabel& l, int v) {
                // Held to Automatic 0 through Right 3. These numbers belong to the label alone and
                // have nothing to do with the widget's pivot numbers, where 3 means Left.
                l.alignment = static_cast<UILabel::Alignment>(std::clamp(v, 0, 3));
            })
        .var("supportEncoding", &UILabel::supportEncoding)
        .var("spacingY", &UILabel::spacingY)
        .var("printedSize", [](UILabel& l) { return l.printedSize(); })
        .staticMethod("StripSymbols", [](const std::string& s) { return UILabel::StripSymbols(s); })
        .enumeration(
            "Overflow",
            {{"ShrinkContent", 0}, {"ClampContent", 1}, {"ResizeFreely", 2}, {"ResizeHeight", 3}})
        .enumeration("Alignment", {{"Automatic", 0}, {"Left", 1}, {"Center", 2}, {"Right", 3}})
        .enumeration("Effect", {{"None", 0}, {"Shadow", 1}, {"Outline", 2}});
}

// Registers the panel and the scroll classes. Their single-slot callbacks read back as a boolean
// that says whether a handler is set. A script therefore cannot fetch the old handler from here in
// order to chain to it.
void BindContainers(lua_State* L) {
    // Depth and clipOffset go through setters, while alpha and clipSoftness are plain fields. Both
    // clip regions can be read, but only the base region can be set.
    lua::Class<UIPanel, Component>(L, "UIPanel")
        .var(
            "depth", [](const UIPanel& p) { return p.depth(); },
            [](UIPanel& p, int d) { p.setDepth(d); })
        .var("alpha", &UIPanel::alpha)
        .var(
            "clipping", [](const UIPanel& p) { return static_cast<int>(p.clipping); },
            [](UIPanel& p, int c) {
                // The valid numbers are 0, 3 and 4, with a gap, so a clamp to 0..4 would let 1 and
                // 2 through as values that the name table does not list. Picking each case by hand
                // sends 1, 2, negative numbers and anything above 4 to None.
                p.clipping = c == 3   ? UIPanel::Clipping::SoftClip
                             : c == 4 ? UIPanel::Clipping::ConstrainButDontClip
                                      : UIPanel::Clipping::None;
            })
        .var(
            "clipOffset", [](const UIPanel& p) { return p.clipOffset(); },
            [](UIPanel& p, Vector2 o) { p.setClipOffset(o); })
        .var("clipSoftness", &UIPanel::clipSoftness)
        .var("hasClipping", [](const UIPanel& p) { return p.hasClipping(); })
        // Clip regions are four numbers: centre x, centre y, width, height.
        .method("SetBaseClipRegion",
                [](UIPanel& p, float x, float y, float w, float h) {
                    // The four numbers are packed into one value and handed over in a single call,
                    // so the panel never sees a region with only some of its parts changed.
                    p.setBaseClipRegion({x, y, w, h});
                })
        .method("GetBaseClipRegion",
                [](const UIPanel& p) {
                    // The region is taken once into a local, so the four numbers returned come
                    // from the same call.
                    auto r = p.baseClipRegion();
                    return std::make_tuple(r.x, r.y, r.z, r.w);
                })
        .method("GetFinalClipRegion",
                [](const UIPanel& p) {
                    // Unpacked in the same order as the base region, which lets a script compare
                    // the two number by number.
                    auto r = p.finalClipRegion();
                    return std::make_tuple(r.x, r.y, r.z, r.w);
                })
        .method("GetViewSize", &UIPanel::GetViewSize)
        .var(
            "onClipMove", [](const UIPanel& p) { return static_cast<bool>(p.onClipMove); },
            [](UIPanel& p, std::function<void(UIPanel*)> fn) { p.onClipMove = std::move(fn); })
        .staticMethod("Find", [](Transform* t) { return UIPanel::Find(t); })
        .enumeration("Clipping", {{"None", 0}, {"SoftClip", 3}, {"ConstrainButDontClip", 4}});

    // Settings are plain fields or clamped enums, and the drag state and momentum have getters
    // only. The three drag callbacks take no arguments, so a handler that needs the view has to
    // capture it in the script. Assigning one replaces the handler that was there before.
    lua::Class<UIScrollView, Component>(L, "UIScrollView")
        .var(
            "movement", [](const UIScrollView& s) { return static_cast<int>(s.movement); },
            [](UIScrollView& s, int m) {
                // Limits the int to Horizontal 0, Vertical 1 or Unrestricted 2. A number that is
                // too large, such as 7, therefore gives Unrestricted and not an error.
                s.movement = static_cast<UIScrollView::Movement>(std::clamp(m, 0, 2));
            })
        .var(
            "dragEffect", [](const UIScrollView& s) { return static_cast<int>(s.dragEffect); },
            [](UIScrollView& s, int e) {
                // Limits the int to None 0, Momentum 1 or MomentumAndSpring 2, and a negative
                // number turns the effect off.
                s.dragEffect = static_cast<UIScrollView::DragEffect>(std::clamp(e, 0, 2));
            })
        .var("momentumAmount", &UIScrollView::momentumAmount)
        .var("restrictWithinPanel", &UIScrollView::restrictWithinPanel)
        .var("disableDragIfFits", &UIScrollView::disableDragIfFits)
        .var("panel", [](const UIScrollView& s) { return s.panel(); })
        .var("isDragging", [](const UIScrollView& s) { return s.isDragging(); })
        .var("currentMomentum", [](const UIScrollView& s) { return s.currentMomentum(); })
        .var(
            "onDragStarted",
            [](const UIScrollView& s) { return static_cast<bool>(s.onDragStarted); },
            [](UIScrollView& s, std::function<void()> fn) { s.onDragStarted = std::move(fn); })
        .var(
            "onDragFinished",
            [](const UIScrollView& s) { return static_cast<bool>(s.onDragFinished); },
            [](UIScrollView& s, std::function<void()> fn) { s.onDragFinished = std::move(fn); })
        .var(
            "onStoppedMoving",
            [](const UIScrollView& s) { return static_cast<bool>(s.onStoppedMoving); },
            [](UIScrollView& s, std::function<void()> fn) { s.onStoppedMoving = std::move(fn); })
        .method("ResetPosition", &UIScrollView::ResetPosition)
        .method("MoveRelative", &UIScrollView::MoveRelative)
        .method("RestrictWithinBounds", &UIScrollView::RestrictWithinBounds)
        .method("Press", &UIScrollView::Press)
        .method("Drag", &UIScrollView::Drag)
        .enumeration("Movement", {{"Horizontal", 0}, {"Vertical", 1}, {"Unrestricted", 2}})
        .enumeration("DragEffect", {{"None", 0}, {"Momentum", 1}, {"MomentumAndSpring", 2}});

    lua::Class<UIDragScrollView, Component>(L, "UIDragScrollView")
        .var("scrollView", &UIDragScrollView::scrollView);
}

// Registers text entry, colliders, the per-object event slots and the camera's event state. Three
// callback styles meet here: handler lists on UIInput that read as booleans, listener slots that
// read as functions, and camera values that scripts fetch while handling an event.
void BindInput(lua_State* L) {
    // Value and isSelected are written through setters, so the field's own logic runs, while the
    // limits and colours are plain fields. The statics current and selection are wrapped in
    // lambdas, so each read fetches the pointer held at that moment instead of the one present at
    // registration.
    lua::Class<UIInput, Component>(L, "UIInput")
        .var(
            "value", [](const UIInput& i) { return i.value(); },
            [](UIInput& i, std::string v) { i.setValue(std::move(v)); })
        .var("defaultText", &UIInput::defaultText)
        .var("characterLimit", &UIInput::characterLimit)
        .var(
            "inputType", [](const UIInput& i) { return static_cast<int>(i.inputType); },
            [](UIInput& i, int v) {
                // Only Standard 0 and Password 1 exist, so any positive number selects Password.
                i.inputType = static_cast<UIInput::InputType>(std::clamp(v, 0, 1));
            })
        .var(
            "validation", [](const UIInput& i) { return static_cast<int>(i.validation); },
            [](UIInput& i, int v) {
                // Held to None 0 through Alphanumeric 3, so an unknown larger number gives
                // Alphanumeric, not None.
                i.validation = static_cast<UIInput::Validation>(std::clamp(v, 0, 3));
            })
        .var("caretColor", &UIInput::caretColor)
        .var("selectionColor", &UIInput::selectionColor)
        .var("allSelected", [](const UIInput& i) { return i.allSelected(); })
        .method("SelectAll", &UIInput::SelectAll)
        .enumeration("InputType", {{"Standard", 0}, {"Password", 1}})
        .enumeration("Validation", {{"None", 0}, {"Integer", 1}, {"Float", 2}, {"Alphanumeric", 3}})
        .var("label", &UIInput::label)
        .var(
            "isSelected", [](const UIInput& i) { return i.isSelected(); },
            [](UIInput& i, bool s) { i.setSelected(s); })
        // Assigning replaces every handler with this one (nil clears); Add* appends.
        .var(
            "onSubmit", [](const UIInput& i) { return !i.onSubmit.empty(); },
            [](UIInput& i, std::function<void()> fn) {
                // Clearing comes before the test of fn, so assigning nil leaves the list empty.
                // Handlers added earlier with AddOnSubmit are dropped as well.
                i.onSubmit.clear();
                // An empty std::function must stay out of the list, because calling one throws
                // std::bad_function_call.
                if (fn) i.onSubmit.push_back(std::move(fn));
            })
        .var(
            "onChange", [](const UIInput& i) { return !i.onChange.empty(); },
            [](UIInput& i, std::function<void()> fn) {
                // The same replace rule as onSubmit, applied to a list of its own: assigning
                // onChange leaves the submit handlers untouched.
                i.onChange.clear();
                if (fn) i.onChange.push_back(std::move(fn));
            })
        .method("AddOnSubmit",
                [](UIInput& i, std::function<void()> fn) {
                    // Appending nil does nothing. There is no check for duplicates, so adding one
                    // function twice stores two entries.
                    if (fn) i.onSubmit.push_back(std::move(fn));
                })
        .method("AddOnChange",
                [](UIInput& i, std::function<void()> fn) {
                    // Nil is ignored here too. Only assigning nil to onChange empties the list.
                    if (fn) i.onChange.push_back(std::move(fn));
                })
        .method("Submit", &UIInput::Submit)
        .method("Insert", &UIInput::Insert)
        .method("UpdateLabel", &UIInput::UpdateLabel)
        .staticVar("current", [] { return UIInput::current; })
        .staticVar("selection", [] { return UIInput::selection; });

    // Enabled goes through setEnabled so that the collider's own code sees the switch, while
    // center, size and isTrigger are plain fields.
    lua::Class<BoxCollider, Component>(L, "BoxCollider")
        .var(
            "enabled", [](const BoxCollider& c) { return c.enabled(); },
            [](BoxCollider& c, bool on) { c.setEnabled(on); })
        .var("center", &BoxCollider::center)
        .var("size", &BoxCollider::size)
        .var("isTrigger", &BoxCollider::isTrigger);

    // Handlers: assigning replaces the slot (nil clears it); reading gives the function set.
    auto slot = [](auto member) {
        // Builds the getter and setter for one listener slot from a member pointer. The slots can
        // have different signatures, so the setter derives its parameter type from the member
        // itself; remove_cvref strips the reference that decltype adds, and fn is taken by value.
        return std::make_pair(
            [member](const UIEventListener& l) { return l.*member; },
            [member](UIEventListener& l,
                     std::remove_cvref_t<decltype(std::declval<UIEventListener&>().*member)> fn) {
                // A slot holds one function, so the old one is lost here. A script that wants to
                // keep it has to read the slot first and call the old function from the new one.
                l.*member = std::move(fn);
            });
    };
    // Each pair is unpacked into two names because var takes the getter and setter as separate
    // arguments. The lambdas hold only a member pointer, not a listener, so one pair serves every
    // listener object.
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
    // The names given to Lua must be matched by hand with the pairs above. A swapped pair whose
    // signatures agree would still compile and would send events to the wrong handler.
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

    // Registered without a base and with static members only, so scripts use it through the class
    // name. Of the variables, doubleClickTime alone has a setter. The others are fetched anew on
    // each read, so a script that needs one after the current event should copy it.
    lua::Class<UICamera>(L, "UICamera")
        .staticVar("currentObject", [] { return UICamera::currentObject(); })
        .staticVar("currentTouchID", [] { return UICamera::events().currentTouchID; })
        .staticVar("lastEventPosition", [] { return UICamera::events().lastEventPosition; })
        .staticVar("hoveredObject", [] { return UICamera::hoveredObject(); })
        .staticVar("selectedObject", [] { return UICamera::selectedObject(); })
        .staticVar(
            "doubleClickTime", [] { return UICamera::events().doubleClickTime; },
            [](float t) { UICamera::events().doubleClickTime = t; })
        .staticMethod("Raycast", [](Vector2 px) { return UICamera::Raycast(px); });
    // These are the numbers that UITest.Key takes: Return, for example, is passed as 13. The cast
    // there is unchecked, so keys outside this list can be given by number.
    lua::Enum(L, "KeyCode",
              {{"None", 0},
               {"Backspace", 8},
               {"Tab", 9},
               {"Return", 13},
               {"Escape", 27},
               {"Space", 32},
               {"Delete", 127},
               {"KeypadEnter", 271},
               {"UpArrow", 273},
               {"DownArrow", 274},
               {"RightArrow", 275},
               {"LeftArrow", 276}});
}

// Registers the asset classes and the tools that build and remove objects. The creation helpers
// hand their result straight back to Lua, so a script can go on configuring the new object.
void BindAssetsAndTools(lua_State* L) {
    // The C++ class Atlas is called UIAtlas in Lua. Scripts can look sprites up but cannot change
    // the atlas, as there are only getters and queries here.
    lua::Class<Atlas, Object>(L, "UIAtlas")
        .var("name", [](const Atlas& a) { return a.name(); })
        .var("texture", [](const Atlas& a) { return a.texture(); })
        .method("HasSprite",
                [](const Atlas& a, const std::string& n) { return a.GetSprite(n) != nullptr; })
        .method("GetSpriteSize", [](const Atlas& a, const std::string& n) {
            // A name that is not in the atlas gives 0, 0 instead of an error, so HasSprite is the
            // way to tell an absent sprite from an empty one. Both arms of the conditional need
            // the same tuple type, so width and height have to be ints like the zeros.
            const AtlasSprite* s = a.GetSprite(n);
            return s ? std::make_tuple(s->width, s->height) : std::make_tuple(0, 0);
        });
    // Name and size are queries without setters. The size of a given text is chosen on the label
    // through its fontSize.
    lua::Class<Font, Object>(L, "Font")
        .var("name", [](const Font& f) { return f.name(); })
        .var("fontSize", [](const Font& f) { return f.fontSize(); });
    lua::Class<UIFont, Component>(L, "UIFont")
        .var("dynamicFont", &UIFont::dynamicFont)
        .var("defaultSize", &UIFont::defaultSize);

    // Where one name gets two lambdas, they differ in their number of arguments: AddChild(parent)
    // and AddChild(parent, prefab). AddWidget is a C++ template and needs its type at compile
    // time, hence a separate Lua name for each kind of widget.
    lua::Class<UITools>(L, "UITools")
        .staticMethod(
            "AddChild", [](GameObject* parent) { return UITools::AddChild(parent); },
            [](GameObject* parent, Object* prefab) { return UITools::AddChild(parent, prefab); })
        .staticMethod(
            "AddWidget", [](GameObject* go) { return UITools::AddWidget<UIWidget>(go); },
            [](GameObject* go, int depth) { return UITools::AddWidget<UIWidget>(go, depth); })
        .staticMethod("AddSprite",
                      [](GameObject* go, Ref<Atlas> atlas, const std::string& name) {
                          // The depth argument is left out here, so the default of AddWidget
                          // applies.
                          UISprite* s = UITools::AddWidget<UISprite>(go);
                          // The commas make one statement, so the if guards all three steps and a
                          // null widget is returned untouched. Atlas and sprite name are set
                          // before MakePixelPerfect, so that this call works with the new sprite
                          // and not with an unset one.
                          if (s) s->atlas = atlas, s->spriteName = name, s->MakePixelPerfect();
                          return s;
                      })
        .staticMethod("AddTexture",
                      [](GameObject* go) { return UITools::AddWidget<UITexture>(go); })
        .staticMethod("AddLabel", [](GameObject* go) { return UITools::AddWidget<UILabel>(go); })
        .staticMethod("CalculateNextDepth",
                      [](GameObject* go) { return UITools::CalculateNextDepth(go); })
        .staticMethod("Destroy", [](Object* o) { UITools::Destroy(o); })
        .staticMethod("DestroyImmediate", [](Object* o) { UITools::DestroyImmediate(o); })
        .staticMethod("SetActive", [](GameObject* go, bool on) { UITools::SetActive(go, on); });
}

// Registers the components that arrange others. For the grid and the table, writing a setting only
// stores it: a script then calls Reposition or sets repositionNow. Their onReposition slot reads
// as a boolean, not as the function.
void BindLayout(lua_State* L) {
    lua::Class<UIGrid, Component>(L, "UIGrid")
        .var(
            "arrangement", [](const UIGrid& g) { return static_cast<int>(g.arrangement); },
            [](UIGrid& g, int v) {
                // Only Horizontal 0 and Vertical 1 exist, so 2 and above give Vertical.
                g.arrangement = static_cast<UIGrid::Arrangement>(std::clamp(v, 0, 1));
            })
        .var(
            "sorting", [](const UIGrid& g) { return static_cast<int>(g.sorting); },
            [](UIGrid& g, int v) { g.sorting = static_cast<UIGrid::Sorting>(std::clamp(v, 0, 3)); })
        .var("cellWidth", &UIGrid::cellWidth)
        .var("cellHeight", &UIGrid::cellHeight)
        .var("maxPerLine", &UIGrid::maxPerLine)
        .var("hideInactive", &UIGrid::hideInactive)
        .var("repositionNow", &UIGrid::repositionNow)
        .var(
            "onReposition", [](const UIGrid& g) { return static_cast<bool>(g.onReposition); },
            [](UIGrid& g, std::function<void()> fn) { g.onReposition = std::move(fn); })
        .method("Reposition", &UIGrid::Reposition)
        .method("GetChildList", [](const UIGrid& g) { return g.GetChildList(); })
        .enumeration("Arrangement", {{"Horizontal", 0}, {"Vertical", 1}})
        .enumeration("Sorting",
                     {{"None", 0}, {"Alphabetic", 1}, {"Horizontal", 2}, {"Vertical", 3}});

    // Shares most names with UIGrid, but the numbers are its own: sorting stops at Alphabetic 1
    // here, while a grid goes on to Vertical 3.
    lua::Class<UITable, Component>(L, "UITable")
        .var("columns", &UITable::columns)
        .var(
            "direction", [](const UITable& t) { return static_cast<int>(t.direction); },
            [](UITable& t, int v) {
                // Held to Down 0 or Up 1.
                t.direction = static_cast<UITable::Direction>(std::clamp(v, 0, 1));
            })
        .var(
            "sorting", [](const UITable& t) { return static_cast<int>(t.sorting); },
            [](UITable& t, int v) {
                // A script that carries a grid's sorting value of 2 or 3 over to a table ends up
                // with Alphabetic, because the bound is 1.
                t.sorting = static_cast<UITable::Sorting>(std::clamp(v, 0, 1));
            })
        .var("padding", &UITable::padding)
        .var("hideInactive", &UITable::hideInactive)
        .var("repositionNow", &UITable::repositionNow)
        .var(
            "onReposition", [](const UITable& t) { return static_cast<bool>(t.onReposition); },
            [](UITable& t, std::function<void()> fn) { t.onReposition = std::move(fn); })
        .method("Reposition", &UITable::Reposition)
        .method("GetChildList", [](const UITable& t) { return t.GetChildList(); })
        .enumeration("Direction", {{"Down", 0}, {"Up", 1}})
        .enumeration("Sorting", {{"None", 0}, {"Alphabetic", 1}});

    // Makes the setter for one edge of the anchor, so that the four Set methods share one body and
    // differ only in the member they write.
    auto side = [](UIAnchor::Side UIAnchor::*member) {
        return [member](UIAnchor& a, float relative, float absolute) {
            // Replaces the whole side, with its first member set to true. SetLeft(0, 10), for
            // example, stores {true, 0, 10}. ClearAnchors undoes this by assigning a default side
            // to all four.
            a.*member = {true, relative, absolute};
        };
    };
    // The target is read as a raw pointer and wrapped in a Ref when written. Setting or clearing
    // sides only stores values, and nothing in these setters calls UpdateAnchors, so a script that
    // wants the result at once has to call it.
    lua::Class<UIAnchor, Component>(L, "UIAnchor")
        .var(
            "target", [](const UIAnchor& a) { return a.target.get(); },
            [](UIAnchor& a, Transform* t) { a.target = Ref<Transform>(t); })
        .var(
            "updateAnchors", [](const UIAnchor& a) { return static_cast<int>(a.updateAnchors); },
            [](UIAnchor& a, int v) {
                // Held to OnStart 0 or OnUpdate 1, so any larger number selects OnUpdate.
                a.updateAnchors = static_cast<UIAnchor::Update>(std::clamp(v, 0, 1));
            })
        .method("SetLeft", side(&UIAnchor::left))
        .method("SetRight", side(&UIAnchor::right))
        .method("SetBottom", side(&UIAnchor::bottom))
        .method("SetTop", side(&UIAnchor::top))
        .method("ClearAnchors", [](UIAnchor& a) { a.left = a.right = a.bottom = a.top = {}; })
        .method(
            "Stretch", [](UIAnchor& a) { a.Stretch(); },
            [](UIAnchor& a, float inset) { a.Stretch(inset); })
        .method("UpdateAnchors", &UIAnchor::UpdateAnchors)
        .enumeration("Update", {{"OnStart", 0}, {"OnUpdate", 1}});
}

// A callback list as one Lua variable: assigning replaces the list with that function (nil
// clears it); reading gives the first one (nil when none). Add<Name> appends.
template <typename C, typename M>
auto ListSlot(M C::*member) {
    // The pair is made from a member pointer alone, so it fits any class C with a list of
    // argument-free callbacks. Reading and writing back is not neutral: with handlers A and B in
    // the list, reading gives A, and assigning A again drops B.
    return std::make_pair(
        [member](const C& c) {
            // The empty case needs its own branch because front() on an empty list is undefined.
            // The default-made function returned instead stands for no handler.
            return (c.*member).empty() ? std::function<void()>() : (c.*member).front();
        },
        [member](C& c, std::function<void()> fn) {
            (c.*member).clear();
            // The list has already been cleared, so an empty function ends with no handlers, and
            // no entry is stored that would throw when called.
            if (fn) (c.*member).push_back(std::move(fn));
        });
}
// Makes the append method that goes with ListSlot for the same member. It is the only one of the
// two that keeps the existing handlers.
template <typename C, typename M>
auto ListAdd(M C::*member) {
    // The lambda outlives this call inside the binding, so it captures the member pointer by
    // value.
    return [member](C& c, std::function<void()> fn) {
        // Nil is skipped silently. New handlers go to the end, so the one that ListSlot reads back
        // stays the same unless the list was empty.
        if (fn) (c.*member).push_back(std::move(fn));
    };
}

// Registers buttons, sounds, toggles, bars, tweens and the scroll helpers. Bases come before the
// classes that name them: UIProgressBar before the slider and scroll bar, UITweener before the
// concrete tweens.
void BindWidgetKit(lua_State* L) {
    // Unpacked beforehand because var wants getter and setter as two arguments. The same pattern
    // recurs below for toggles, bars and tweens.
    auto [clickG, clickS] = ListSlot(&UIButton::onClick);
    // Colours, sprites and pressScale are plain fields, so assigning them runs no button code.
    // Changes to isEnabled and state go through the button's setters. The static current is read
    // through a lambda, so a shared click handler can ask for it at the time of the call.
    lua::Class<UIButton, Component>(L, "UIButton")
        .var(
            "tweenTarget", [](const UIButton& b) { return b.tweenTarget.get(); },
            [](UIButton& b, GameObject* g) { b.tweenTarget = Ref<GameObject>(g); })
        .var("defaultColor", &UIButton::defaultColor)
        .var("hover", &UIButton::hover)
        .var("pressed", &UIButton::pressed)
        .var("disabledColor", &UIButton::disabledColor)
        .var("normalSprite", &UIButton::normalSprite)
        .var("hoverSprite", &UIButton::hoverSprite)
        .var("pressedSprite", &UIButton::pressedSprite)
        .var("disabledSprite", &UIButton::disabledSprite)
        .var("pressScale", &UIButton::pressScale)
        .var(
            "isEnabled", [](const UIButton& b) { return b.isEnabled(); },
            [](UIButton& b, bool on) { b.setEnabled(on); })
        .var(
            "state", [](const UIButton& b) { return static_cast<int>(b.state()); },
            [](UIButton& b, int s) {
                // Clamped to Normal 0 through Disabled 3, then passed to SetState, so the button's
                // code runs instead of a bare field write. A number above 3 asks for Disabled.
                b.SetState(static_cast<UIButton::State>(std::clamp(s, 0, 3)));
            })
        .var("onClick", clickG, clickS)
        .method("AddOnClick", ListAdd(&UIButton::onClick))
        .staticVar("current", [] { return UIButton::current; })
        .enumeration("State", {{"Normal", 0}, {"Hover", 1}, {"Pressed", 2}, {"Disabled", 3}});

    lua::Class<UIPlaySound, Component>(L, "UIPlaySound")
        .var("audioClip", &UIPlaySound::audioClip)
        .var(
            "trigger", [](const UIPlaySound& p) { return static_cast<int>(p.trigger); },
            [](UIPlaySound& p, int t) {
                // Held to OnClick 0 through OnMouseOut 4. A negative number falls back to OnClick.
                p.trigger = static_cast<UIPlaySound::Trigger>(std::clamp(t, 0, 4));
            })
        .var("volume", &UIPlaySound::volume)
        .var("pitch", &UIPlaySound::pitch)
        .method("Play", &UIPlaySound::Play)
        .enumeration("Trigger", {{"OnClick", 0},
                                 {"OnPress", 1},
                                 {"OnRelease", 2},
                                 {"OnMouseOver", 3},
                                 {"OnMouseOut", 4}});

    auto [tchG, tchS] = ListSlot(&UIToggle::onChange);
    // Assigning value is the same as calling Set with one argument. The second form of Set adds a
    // notify flag for scripts that want to decide about notification themselves. The group field
    // and GetActiveToggle both use a plain int to name the group.
    lua::Class<UIToggle, Component>(L, "UIToggle")
        .var(
            "value", [](const UIToggle& t) { return t.value(); },
            [](UIToggle& t, bool v) { t.Set(v); })
        .var("group", &UIToggle::group)
        .var("optionCanBeNone", &UIToggle::optionCanBeNone)
        .var("startsActive", &UIToggle::startsActive)
        .var(
            "activeSprite", [](const UIToggle& t) { return t.activeSprite.get(); },
            [](UIToggle& t, UIWidget* w) { t.activeSprite = Ref<UIWidget>(w); })
        .var("onChange", tchG, tchS)
        .method("AddOnChange", ListAdd(&UIToggle::onChange))
        .method(
            "Set", [](UIToggle& t, bool v) { t.Set(v); },
            [](UIToggle& t, bool v, bool notify) { t.Set(v, notify); })
        .staticMethod("GetActiveToggle", [](int group) { return UIToggle::GetActiveToggle(group); })
        .staticVar("current", [] { return UIToggle::current; });

    auto [pchG, pchS] = ListSlot(&UIProgressBar::onChange);
    // Value is written through setValue, and the widget and thumb links are wrapped in Refs. A
    // change to numberOfSteps is a bare field write, so a script that wants the bar refreshed
    // afterwards has to call ForceUpdate.
    lua::Class<UIProgressBar, Component>(L, "UIProgressBar")
        .var(
            "value", [](const UIProgressBar& b) { return b.value(); },
            [](UIProgressBar& b, float v) { b.setValue(v); })
        .var(
            "foregroundWidget", [](const UIProgressBar& b) { return b.foregroundWidget.get(); },
            [](UIProgressBar& b, UIWidget* w) { b.foregroundWidget = Ref<UIWidget>(w); })
        .var(
            "backgroundWidget", [](const UIProgressBar& b) { return b.backgroundWidget.get(); },
            [](UIProgressBar& b, UIWidget* w) { b.backgroundWidget = Ref<UIWidget>(w); })
        .var(
            "thumb", [](const UIProgressBar& b) { return b.thumb.get(); },
            [](UIProgressBar& b, Transform* t) { b.thumb = Ref<Transform>(t); })
        .var(
            "fillDirection",
            [](const UIProgressBar& b) { return static_cast<int>(b.fillDirection); },
            [](UIProgressBar& b, int d) {
                // This enum belongs to the progress bar and is not the UIFillDirection of sprites
                // and textures. Here 1 means RightToLeft, there it means Vertical, so the numbers
                // must not be mixed.
                b.fillDirection = static_cast<UIProgressBar::FillDirection>(std::clamp(d, 0, 3));
                // The line above only stores a field, which runs no code of the bar. The refresh
                // is therefore asked for here, after the new direction is in place.
                b.ForceUpdate();
            })
        .var("numberOfSteps", &UIProgressBar::numberOfSteps)
        .var("onChange", pchG, pchS)
        .method("AddOnChange", ListAdd(&UIProgressBar::onChange))
        .method("ForceUpdate", &UIProgressBar::ForceUpdate)
        .staticVar("current", [] { return UIProgressBar::current; })
        .enumeration(
            "FillDirection",
            {{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});
    // Adds nothing of its own. It gives Lua a separate class name with UIProgressBar as the base.
    lua::Class<UISlider, UIProgressBar>(L, "UISlider");
    // Adds a link to a scroll view and the bar's size to what the progress bar offers. The size
    // goes through setBarSize, so no limit is applied at this point.
    lua::Class<UIScrollBar, UIProgressBar>(L, "UIScrollBar")
        .var(
            "scrollView", [](const UIScrollBar& b) { return b.scrollView.get(); },
            [](UIScrollBar& b, UIScrollView* v) { b.scrollView = Ref<UIScrollView>(v); })
        .var(
            "barSize", [](const UIScrollBar& b) { return b.barSize(); },
            [](UIScrollBar& b, float s) { b.setBarSize(s); });

    auto [finG, finS] = ListSlot(&UITweener::onFinished);
    // Holds timing, playback and finish handlers for all the tweens below, which name it as base
    // and add only their end points. Progress, as tweenFactor and isPlaying, has getters only; a
    // script moves a tween with the Play methods, ResetToBeginning or Sample.
    lua::Class<UITweener, Component>(L, "UITweener")
        .var("duration", &UITweener::duration)
        .var("delay", &UITweener::delay)
        .var(
            "style", [](const UITweener& t) { return static_cast<int>(t.style); },
            [](UITweener& t, int v) {
                // Held to Once 0, Loop 1 or PingPong 2.
                t.style = static_cast<UITweener::Style>(std::clamp(v, 0, 2));
            })
        .var(
            "method", [](const UITweener& t) { return static_cast<int>(t.method); },
            [](UITweener& t, int v) {
                // Held to Linear 0 through BounceOut 5. Numbers above that give BounceOut, so a
                // mistaken value shows up as a bounce and not as an error.
                t.method = static_cast<UITweener::Method>(std::clamp(v, 0, 5));
            })
        .var(
            "playOn", [](const UITweener& t) { return static_cast<int>(t.playOn); },
            [](UITweener& t, int v) {
                // Held to None 0 through Enable 4. These differ from the triggers of UIPlaySound,
                // where 0 is already OnClick.
                t.playOn = static_cast<UITweener::Trigger>(std::clamp(v, 0, 4));
            })
        .var("ignoreTimeScale", &UITweener::ignoreTimeScale)
        .var("tweenFactor", [](const UITweener& t) { return t.tweenFactor(); })
        .var("isPlaying", [](const UITweener& t) { return t.isPlaying(); })
        .var("onFinished", finG, finS)
        .method("AddOnFinished", ListAdd(&UITweener::onFinished))
        .method("PlayForward", &UITweener::PlayForward)
        .method("PlayReverse", &UITweener::PlayReverse)
        .method("Play", [](UITweener& t, bool fwd) { t.Play(fwd); })
        .method("Toggle", &UITweener::Toggle)
        .method("ResetToBeginning", &UITweener::ResetToBeginning)
        .method("Sample", [](UITweener& t, float f, bool finished) { t.Sample(f, finished); })
        .staticVar("current", [] { return UITweener::current; })
        .enumeration("Style", {{"Once", 0}, {"Loop", 1}, {"PingPong", 2}})
        .enumeration("Method", {{"Linear", 0},
                                {"EaseIn", 1},
                                {"EaseOut", 2},
                                {"EaseInOut", 3},
                                {"BounceIn", 4},
                                {"BounceOut", 5}})
        .enumeration("Trigger",
                     {{"None", 0}, {"Click", 1}, {"Press", 2}, {"Hover", 3}, {"Enable", 4}});
    // From and to are plain fields in this and the four tweens that follow, so assigning them does
    // not itself play or sample the tween.
    lua::Class<TweenPosition, UITweener>(L, "TweenPosition")
        .var("from", &TweenPosition::from)
        .var("to", &TweenPosition::to);
    lua::Class<TweenScale, UITweener>(L, "TweenScale")
        .var("from", &TweenScale::from)
        .var("to", &TweenScale::to);
    lua::Class<TweenRotation, UITweener>(L, "TweenRotation")
        .var("from", &TweenRotation::from)
        .var("to", &TweenRotation::to);
    lua::Class<TweenAlpha, UITweener>(L, "TweenAlpha")
        .var("from", &TweenAlpha::from)
        .var("to", &TweenAlpha::to);
    lua::Class<TweenColor, UITweener>(L, "TweenColor")
        .var("from", &TweenColor::from)
        .var("to", &TweenColor::to);

    lua::Class<UICenterOnChild, Component>(L, "UICenterOnChild")
        .var("springStrength", &UICenterOnChild::springStrength)
        .var("centeredObject", [](const UICenterOnChild& c) { return c.centeredObject(); })
        .var(
            "onCenter", [](const UICenterOnChild& c) { return static_cast<bool>(c.onCenter); },
            [](UICenterOnChild& c, std::function<void(GameObject*)> fn) {
                // One slot, replaced on each assignment. The handler receives a game object,
                // whereas reading the variable gives only whether a handler is set.
                c.onCenter = std::move(fn);
            })
        .method("Recenter", &UICenterOnChild::Recenter)
        .method("CenterOn", &UICenterOnChild::CenterOn);

    // Sizes and index limits are plain fields, so changing them does not itself lay the items out
    // again. A script can call WrapContent or SortBasedOnScrollMovement for that.
    lua::Class<UIWrapContent, Component>(L, "UIWrapContent")
        .var("itemSize", &UIWrapContent::itemSize)
        .var("cullContent", &UIWrapContent::cullContent)
        .var("minIndex", &UIWrapContent::minIndex)
        .var("maxIndex", &UIWrapContent::maxIndex)
        .var(
            "onInitializeItem",
            [](const UIWrapContent& w) { return static_cast<bool>(w.onInitializeItem); },
            [](UIWrapContent& w, std::function<void(GameObject*, int, int)> fn) {
                // The handler receives the item's object and two ints. Setting it only stores it,
                // so a script should install it before triggering a layout whose items it has to
                // fill.
                w.onInitializeItem = std::move(fn);
            })
        .method("SortBasedOnScrollMovement", &UIWrapContent::SortBasedOnScrollMovement)
        .method("WrapContent", &UIWrapContent::WrapContent);
}

// Where an object shows on the screen: its widget's centre, or its position.
Vector2 ScreenPoint(GameObject* go) {
    // Nil objects are stopped here, before the first dereference. TapObject and ScreenPosition
    // both rely on this check and make none of their own.
    if (!go) throw std::runtime_error("UITest: no object");
    // The fallback for objects without a widget. For a widget it is replaced below, because a
    // pivot such as TopLeft puts the position away from the centre.
    Vector3 at = go->transform()->position();
    if (auto* w = go->GetComponent<UIWidget>()) {
        Vector3 c[4];
        w->worldCorners(c);
        // The mean of two opposite corners is the centre, so c[0] and c[2] have to lie on one
        // diagonal. With corners (0, 0) and (100, 40) the result is (50, 20).
        at = (c[0] + c[2]) * 0.5f;
    }
    // Converts from world to screen space, the space in which the simulated presses of UITest are
    // given.
    return UICamera::WorldToScreen(at);
}

// UITest.Dump([path]): the scene's (or one object's) JSON text alone, so that it goes straight
// into cjson.decode; nil and the reason when there is no such object.
int Dump(lua_State* L) {
    // An explicit nil counts as an argument and is refused, and so is a number, which lua_tostring
    // would otherwise turn into text. The check stands before the strings are made because
    // luaL_error does not return, and a jump out of the function could skip their destructors.
    if (lua_gettop(L) > 1 || (lua_gettop(L) == 1 && lua_type(L, 1) != LUA_TSTRING))
        return luaL_error(L, "UITest.Dump expects an object path or nothing");
    // lua_tostring gives a C string, so a path with a zero byte inside is cut at that byte.
    std::string path = lua_gettop(L) == 1 ? lua_tostring(L, 1) : "";
    std::string text, error;
    // On failure the reason comes back in error, and the script gets two values: nil and that
    // text. This lets a caller wrap the call in assert.
    if (!inspect::DumpText(L, path, text, error)) {
        lua_pushnil(L);
        lua_pushlstring(L, error.data(), error.size());
        return 2;
    }
    // Passing the length keeps the text whole whatever bytes it holds. Exactly one value is
    // returned, since a second one would become an extra argument to a function called directly on
    // the result.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

}  // namespace

// Registers the scripted test interface: simulated pointer, key and text input, plus ways to look
// at and change the scene. It is separate from BindUI, so a host decides whether scripts get it.
void BindUITest(lua_State* L) {
    // An empty type that serves only as a tag for the class template. All functions are static, so
    // no object of it is needed.
    struct UITestApi {};
    // Press and release at one point, in that order and within the same call. Scripts that need
    // something to happen in between, such as holding a button, use Press, Move and Release
    // separately.
    auto tap = [](Vector2 p) {
        Input::SimulatePress(p);
        Input::SimulateRelease(p);
    };
    lua::Class<UITestApi>(L, "UITest")
        .staticMethod("Tap",
                      [tap](float x, float y) {
                          tap({x, y});
                      })
        .staticMethod("TapObject", [tap](GameObject* go) { tap(ScreenPoint(go)); })
        .staticMethod("Press",
                      [](float x, float y) {
                          Input::SimulatePress({x, y});
                      })
        .staticMethod("Move",
                      [](float x, float y) {
                          Input::SimulateMove({x, y});
                      })
        .staticMethod("Release",
                      [](float x, float y) {
                          Input::SimulateRelease({x, y});
                      })
        .staticMethod(
            "Drag",
            [](float x0, float y0, float x1, float y1) {
                // The step count is left out, so the default of SimulateDrag decides how finely
                // the path is divided.
                Input::SimulateDrag({x0, y0}, {x1, y1});
            },
            [](float x0, float y0, float x1, float y1, int steps) {
                // At least one step is needed for a movement, and the upper limit keeps a mistyped
                // number from flooding the input: 0 becomes 1 and 5000 becomes 1000.
                Input::SimulateDrag({x0, y0}, {x1, y1}, std::clamp(steps, 1, 1000));
            })
        .staticMethod("Key", [](int key) { Input::SimulateKey(static_cast<KeyCode>(key)); })
        .staticMethod(
            "Text", [](const std::string& t) { Input::SimulateText(t); },
            [](const std::string& t, bool submit) { Input::SimulateText(t, submit); })
        .staticMethod("ScreenPosition",
                      [](GameObject* go) {
                          // Uses the same calculation as TapObject, so tapping the two numbers
                          // returned here hits the point that TapObject would.
                          Vector2 p = ScreenPoint(go);
                          return std::make_tuple(p.x, p.y);
                      })
        .staticMethod("Screenshot",
                      [](const std::string& path) {
                          RenderSystem* rs = RenderSystem::Instance();
                          // The null test comes first because options() needs an instance. With no
                          // render system, or with the Null backend, the script gets false and no
                          // request is made.
                          if (!rs || rs->options().backend == RenderBackend::Null) return false;
                          // This only places a request. The true that follows means that it was
                          // made, not that the file already exists.
                          rs->RequestScreenshot(path);
                          return true;
                      })
        .raw("Dump", &Dump)
        .staticMethod("Set", [](lua_State* L, const std::string& path, const lua::Ref& value) {
            std::string now, error;
            // The value has to be on top of the stack, as SetField is told to read it at index -1.
            // Nothing else may be pushed between these two calls.
            value.push(L);
            bool ok = inspect::SetField(L, path, -1, now, error);
            // Removes the value pushed above, on success and failure alike, so the stack is level
            // again before the results are returned.
            lua_pop(L, 1);
            // Gives the success flag and, on failure, the reason. The string is wrapped in an
            // optional because nullopt and a bare string have no common type for the conditional.
            return std::make_tuple(ok, ok ? std::nullopt : std::optional<std::string>(error));
        });
}

// Runs the five groups on one Lua state. Within each group a derived UI class follows its base, so
// the groups do not depend on one another for base classes. UITest has to be bound by its own
// call.
void BindUI(lua_State* L) {
    BindWidgets(L);
    BindContainers(L);
    BindLayout(L);
    BindWidgetKit(L);
    BindInput(L);
    BindAssetsAndTools(L);
}

}  // namespace engine::lua_bind
