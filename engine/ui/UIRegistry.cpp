/*
 * Fills a ComponentRegistry with the UI components, so that templates can create them by name and
 * existing ones can be duplicated. A type is usually registered with two functions: a reader that
 * pulls its fields from a FieldReader, and a copier that takes the settings of another instance.
 * Most reads assign only when the template has the field, so the value already in the component
 * stands otherwise. Copiers assign plain settings and assets directly, but pass references to
 * objects and components through the CopyContext. Setters that work from other fields run after
 * those fields, and a new field has to be added to both functions or copies will lose it.
 */
#include "engine/ui/UIRegistry.h"

#include <cctype>
#include <cmath>
#include <string>

#include "engine/asset/Atlas.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Font.h"
#include "engine/asset/Texture.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/UIAnchor.h"
#include "engine/ui/UIButton.h"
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
#include "engine/ui/UITweener.h"
#include "engine/ui/UIWrapContent.h"

namespace engine::ui {

namespace {

// Compares without regard to case, one byte at a time. The lengths are compared first, so the loop
// can index both views with one counter. The casts to unsigned char are needed because
// std::tolower is undefined for negative values, which a plain char can hold for bytes outside
// ASCII.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An enum field: its name (any case) or its number. An unknown name is a template error.
template <typename E, size_t N>
void ReadEnum(const FieldReader& f, std::string_view key, const char* const (&names)[N], E& out) {
    // A missing key and an explicit null both leave `out` as it was. Callers rely on this: they
    // pass the field itself, or a local holding its current value, and so keep the default.
    if (!f.Has(key)) return;
    // The raw JSON text tells the two accepted forms apart: a leading quote means a name, anything
    // else is read as a number.
    std::string raw = f.Json(key);
    if (raw.empty() || raw == "null") return;
    if (raw[0] != '"') {
        auto n = f.Int(key);
        // Valid numbers are 0 to N - 1, the indexes of the name table. With the five fill names, 4
        // is accepted while 5 and -1 are reported.
        if (*n < 0 || *n >= static_cast<int>(N))
            f.BadValue(std::string(key) + ": no value " + std::to_string(*n));
        out = static_cast<E>(*n);
        return;
    }
    if (auto s = f.String(key)) {
        for (size_t i = 0; i < N; ++i)
            if (SameName(*s, names[i])) {
                // The position in the table becomes the enum value, so a table must list its names
                // in enumerator order, starting at 0 and without gaps. For example "radial90"
                // matches kFills[2] and gives the enumerator whose value is 2. Reordering an enum
                // without its table would silently change what templates mean.
                out = static_cast<E>(i);
                return;
            }
        f.BadValue(std::string(key) + ": unknown value \"" + *s + "\"");
    }
}

// Limits a fill amount to 0..1: 1.7 becomes 1 and -0.2 becomes 0. NaN is turned into 0 beforehand,
// because comparisons with NaN are false and clamping would not bring it into the range.
float Amount(double v) {
    return std::isnan(v) ? 0.0f : std::clamp(static_cast<float>(v), 0.0f, 1.0f);
}

// Shared by sprites and textures through ReadFill, so the fill enums of both have to keep this
// order.
const char* const kFills[] = {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"};

// A template because UISprite and UITexture have the same three fill fields under their own types.
// The fields are read whatever the kind of the sprite or texture, so an amount given for one that
// is not filled is stored all the same.
template <typename W>
void ReadFill(W& c, const FieldReader& f) {
    ReadEnum(f, "fillDirection", kFills, c.fillDirection);
    if (auto a = f.Number("fillAmount")) c.fillAmount = Amount(*a);
    if (auto b = f.Bool("invert")) c.invert = *b;
}
// Counterpart of ReadFill. The amount needs no clamping here, as it is taken over exactly as the
// source holds it.
template <typename W>
void CopyFill(W& c, const W& s) {
    c.fillDirection = s.fillDirection, c.fillAmount = s.fillAmount, c.invert = s.invert;
}

// Row by row from the top, left to right within a row: index 0 is TopLeft, 4 is Center and 8 is
// BottomRight. UIWidget::Pivot must number its values the same way.
const char* const kPivots[] = {"TopLeft", "Top",        "TopRight", "Left",       "Center",
                               "Right",   "BottomLeft", "Bottom",   "BottomRight"};

// The fields common to all widget types registered here; the readers of sprites, textures and
// labels call it before reading their own.
void ReadWidget(UIWidget& w, const FieldReader& f) {
    if (auto v = f.Int("depth")) w.setDepth(*v);
    // Starts from the current pivot, so that a template without the field writes the same value
    // back.
    UIWidget::Pivot p = w.pivot();
    ReadEnum(f, "pivot", kPivots, p);
    w.setRawPivot(p);
    if (auto v = f.Int("width")) w.setWidth(*v);
    if (auto v = f.Int("height")) w.setHeight(*v);
    if (auto c = f.ColorValue("color")) w.color = *c;
    // Applied after `color`, which assigns a whole colour; in the other order that assignment
    // could undo a separately given alpha.
    if (auto a = f.Number("alpha")) w.setAlpha(static_cast<float>(*a));
}

// Copies what ReadWidget reads. Alpha has no line of its own because the colour is copied whole.
// The size goes through a single SetDimensions call rather than separate width and height setters.
void CopyWidget(UIWidget& w, const UIWidget& s) {
    w.setDepth(s.depth());
    w.setRawPivot(s.pivot());
    w.SetDimensions(s.width(), s.height());
    w.color = s.color;
}

// Translates a component reference of the source into the one the copy should hold, as decided by
// the context. Copying the Ref directly would leave the copy pointing at the source's component.
// Null is answered here and does not reach Map.
template <typename T>
Ref<T> MapRef(const CopyContext& cx, const Ref<T>& r) {
    return r ? Ref<T>(cx.Map(r.get())) : Ref<T>();
}
// Goes by way of the owning object: the object is mapped, then its transform is taken. A null
// reference stays null.
Ref<Transform> MapTransform(const CopyContext& cx, const Ref<Transform>& t) {
    return t ? Ref<Transform>(cx.Map(t->gameObject())->transform()) : Ref<Transform>();
}
// Same rule as MapRef, for a reference to a whole object.
Ref<GameObject> MapObject(const CopyContext& cx, const Ref<GameObject>& g) {
    return g ? Ref<GameObject>(cx.Map(g.get())) : Ref<GameObject>();
}

// Reads the fields shared by progress bars, sliders and scroll bars. It is a template so that each
// is handled under its own type.
template <typename B>
void ReadBar(B& c, const FieldReader& f) {
    static const char* const dirs[] = {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
    if (auto w = f.ComponentAt<UIWidget>("foregroundWidget")) c.foregroundWidget = Ref<UIWidget>(w);
    if (auto w = f.ComponentAt<UIWidget>("backgroundWidget")) c.backgroundWidget = Ref<UIWidget>(w);
    if (GameObject* t = f.ObjectAt("thumb")) c.thumb = Ref<Transform>(t->transform());
    ReadEnum(f, "fillDirection", dirs, c.fillDirection);
    // A negative count is stored as 0, which means no snapping; -3 therefore acts like a missing
    // field.
    if (auto v = f.Int("numberOfSteps")) c.numberOfSteps = std::max(0, *v);
    // Last on purpose: setting the value snaps it to the steps and shows it through the foreground
    // widget in the fill direction, so all of these must be known by then.
    if (auto v = f.Number("value")) c.setValue(static_cast<float>(*v));
}
// Keeps the order of ReadBar, with the value after everything it is shown with. The widgets and
// the thumb are mapped, so that moving the copy's bar does not resize the source's widgets. The
// `onChange` handlers are not copied; code that needs them has to add them to the copy.
template <typename B>
void CopyBar(B& c, const B& s, const CopyContext& cx) {
    c.foregroundWidget = MapRef(cx, s.foregroundWidget);
    c.backgroundWidget = MapRef(cx, s.backgroundWidget);
    c.thumb = MapTransform(cx, s.thumb);
    c.fillDirection = s.fillDirection, c.numberOfSteps = s.numberOfSteps;
    c.setValue(s.value());
}

// Registers one tween type. `read` is the FieldReader method that parses its end points, and V is
// deduced from that method's return type, so a single body serves vectors, numbers and colours.
template <typename T, typename V>
void RegisterTween(ComponentRegistry& reg, const char* name,
                   V (FieldReader::*read)(std::string_view) const) {
    // The reader captures `read` by value, so it does not depend on this function's parameter
    // still existing when a template is loaded later.
    reg.Register<T>(
        name,
        [read](T& c, const FieldReader& f) {
            static const char* const styles[] = {"Once", "Loop", "PingPong"};
            static const char* const methods[] = {"Linear",    "EaseIn",   "EaseOut",
                                                  "EaseInOut", "BounceIn", "BounceOut"};
            static const char* const triggers[] = {"None", "Click", "Press", "Hover", "Enable"};
            // Calls the chosen method on this reader. For TweenPosition this amounts to
            // f.Vec3("from"), for TweenAlpha to f.Number("from"). Either end may be left out and
            // then keeps its current value.
            if (auto v = (f.*read)("from")) c.from = *v;
            if (auto v = (f.*read)("to")) c.to = *v;
            if (auto v = f.Number("duration")) c.duration = static_cast<float>(*v);
            if (auto v = f.Number("delay")) c.delay = static_cast<float>(*v);
            ReadEnum(f, "style", styles, c.style);
            ReadEnum(f, "method", methods, c.method);
            ReadEnum(f, "playOn", triggers, c.playOn);
            if (auto b = f.Bool("ignoreTimeScale")) c.ignoreTimeScale = *b;
        },
        [](T& c, const T& s, const CopyContext&) {
            // End points and timing are values of the tween itself, with no reference to another
            // object, so the context is not needed.
            c.from = s.from, c.to = s.to, c.duration = s.duration, c.delay = s.delay;
            c.style = s.style, c.method = s.method, c.playOn = s.playOn,
            c.ignoreTimeScale = s.ignoreTimeScale;
        });
}

// Holds the interactive components, the tweens and two scroll helpers. RegisterComponents calls
// it, so a type added here needs no further hook.
void RegisterWidgets(ComponentRegistry& reg) {
    reg.Register<UIButton>(
        "UIButton",
        [](UIButton& c, const FieldReader& f) {
            if (GameObject* t = f.ObjectAt("tweenTarget")) c.tweenTarget = Ref<GameObject>(t);
            if (auto v = f.ColorValue("defaultColor")) c.defaultColor = *v;
            if (auto v = f.ColorValue("hover")) c.hover = *v;
            if (auto v = f.ColorValue("pressed")) c.pressed = *v;
            if (auto v = f.ColorValue("disabledColor")) c.disabledColor = *v;
            if (auto v = f.String("normalSprite")) c.normalSprite = *v;
            if (auto v = f.String("hoverSprite")) c.hoverSprite = *v;
            if (auto v = f.String("pressedSprite")) c.pressedSprite = *v;
            if (auto v = f.String("disabledSprite")) c.disabledSprite = *v;
            if (auto v = f.Number("pressScale")) c.pressScale = static_cast<float>(*v);
            // Comes after the colours and sprites, so that the button already has the look of each
            // state when it is switched on or off. The copier keeps the same order.
            if (auto v = f.Bool("isEnabled")) c.setEnabled(*v);
        },
        [](UIButton& c, const UIButton& s, const CopyContext& cx) {
            // Mapped, so that the copied button tints its own target instead of the source's.
            c.tweenTarget = MapObject(cx, s.tweenTarget);
            c.defaultColor = s.defaultColor, c.hover = s.hover, c.pressed = s.pressed;
            c.disabledColor = s.disabledColor, c.normalSprite = s.normalSprite,
            c.hoverSprite = s.hoverSprite;
            c.pressedSprite = s.pressedSprite, c.disabledSprite = s.disabledSprite,
            c.pressScale = s.pressScale;
            c.setEnabled(s.isEnabled());
        });
    reg.Register<UIPlaySound>(
        "UIPlaySound",
        [](UIPlaySound& c, const FieldReader& f) {
            static const char* const triggers[] = {"OnClick", "OnPress", "OnRelease", "OnMouseOver",
                                                   "OnMouseOut"};
            // Assigned without a check, unlike the fields below: the result of the lookup replaces
            // whatever clip the component had.
            c.audioClip = f.Asset<AudioClip>("audioClip");
            ReadEnum(f, "trigger", triggers, c.trigger);
            if (auto v = f.Number("volume")) c.volume = static_cast<float>(*v);
            if (auto v = f.Number("pitch")) c.pitch = static_cast<float>(*v);
        },
        [](UIPlaySound& c, const UIPlaySound& s, const CopyContext&) {
            c.audioClip = s.audioClip, c.trigger = s.trigger, c.volume = s.volume,
            c.pitch = s.pitch;
        });
    reg.Register<UIToggle>(
        "UIToggle",
        [](UIToggle& c, const FieldReader& f) {
            if (auto v = f.Int("group")) c.group = *v;
            if (auto v = f.Bool("optionCanBeNone")) c.optionCanBeNone = *v;
            if (auto v = f.Bool("startsActive")) c.startsActive = *v;
            if (auto w = f.ComponentAt<UIWidget>("activeSprite")) c.activeSprite = Ref<UIWidget>(w);
        },
        [](UIToggle& c, const UIToggle& s, const CopyContext& cx) {
            c.group = s.group, c.optionCanBeNone = s.optionCanBeNone;
            // The group number is copied as it is, so the copy lands in the same group as its
            // source, while the sprite reference is mapped to the copy's own.
            c.startsActive = s.startsActive, c.activeSprite = MapRef(cx, s.activeSprite);
        });
    reg.Register<UIProgressBar>(
        "UIProgressBar", [](UIProgressBar& c, const FieldReader& f) { ReadBar(c, f); },
        [](UIProgressBar& c, const UIProgressBar& s, const CopyContext& cx) { CopyBar(c, s, cx); });
    // UISlider adds pointer handling to UIProgressBar but no fields, so the bar helpers cover it
    // completely. It still needs its own registration to be created under its own name and type.
    reg.Register<UISlider>(
        "UISlider", [](UISlider& c, const FieldReader& f) { ReadBar(c, f); },
        [](UISlider& c, const UISlider& s, const CopyContext& cx) { CopyBar(c, s, cx); });
    reg.Register<UIScrollBar>(
        "UIScrollBar",
        [](UIScrollBar& c, const FieldReader& f) {
            // The shared bar fields go first, so that the foreground, direction and value are in
            // place when the bar size is set.
            ReadBar(c, f);
            if (auto v = f.ComponentAt<UIScrollView>("scrollView"))
                c.scrollView = Ref<UIScrollView>(v);
            if (auto v = f.Number("barSize")) c.setBarSize(static_cast<float>(*v));
        },
        [](UIScrollBar& c, const UIScrollBar& s, const CopyContext& cx) {
            CopyBar(c, s, cx);
            // Goes through the context like the bar's widgets, so that the copied bar scrolls the
            // copied view.
            c.scrollView = MapRef(cx, s.scrollView);
            c.setBarSize(s.barSize());
        });
    // The choice of method fixes the JSON form of `from` and `to`: three components for position,
    // scale and rotation, one number for alpha, a colour for TweenColor.
    RegisterTween<TweenPosition>(reg, "TweenPosition", &FieldReader::Vec3);
    RegisterTween<TweenScale>(reg, "TweenScale", &FieldReader::Vec3);
    RegisterTween<TweenRotation>(reg, "TweenRotation", &FieldReader::Vec3);
    RegisterTween<TweenAlpha>(reg, "TweenAlpha", &FieldReader::Number);
    RegisterTween<TweenColor>(reg, "TweenColor", &FieldReader::ColorValue);
    // RegisterPlain takes pairs of field name and member pointer instead of two functions. It
    // suits types whose fields need no enum names, clamping, setters or reference mapping.
    reg.RegisterPlain<UICenterOnChild>("UICenterOnChild",
                                       Field("springStrength", &UICenterOnChild::springStrength));
    reg.RegisterPlain<UIWrapContent>("UIWrapContent", Field("itemSize", &UIWrapContent::itemSize),
                                     Field("cullContent", &UIWrapContent::cullContent),
                                     Field("minIndex", &UIWrapContent::minIndex),
                                     Field("maxIndex", &UIWrapContent::maxIndex));
}

}  // namespace

// The only function here visible outside the unnamed namespace; everything else is reached through
// it.
void RegisterComponents(ComponentRegistry& reg) {
    reg.RegisterPlain<UIRoot>("UIRoot", Field("manualHeight", &UIRoot::manualHeight),
                              Field("minimumHeight", &UIRoot::minimumHeight),
                              Field("maximumHeight", &UIRoot::maximumHeight));

    reg.Register<UIPanel>(
        "UIPanel",
        [](UIPanel& c, const FieldReader& f) {
            if (auto v = f.Int("depth")) c.setDepth(*v);
            if (auto v = f.Number("alpha")) c.alpha = static_cast<float>(*v);
            // Not done with ReadEnum because the values have gaps: None is 0, SoftClip 3 and
            // ConstrainButDontClip 4. A table index would turn "SoftClip" into 1, which is no
            // enumerator.
            if (std::string raw = f.Json("clipping"); !raw.empty() && raw != "null") {
                if (raw[0] != '"') {
                    int n = f.Int("clipping").value_or(0);
                    // Only 3 and 4 select a clipping mode. Any other number, such as 1 or 2, gives
                    // None without an error, whereas an unknown name is reported.
                    c.clipping = n == 3   ? UIPanel::Clipping::SoftClip
                                 : n == 4 ? UIPanel::Clipping::ConstrainButDontClip
                                          : UIPanel::Clipping::None;
                } else if (auto s = f.String("clipping")) {
                    if (SameName(*s, "None")) c.clipping = UIPanel::Clipping::None;
                    else if (SameName(*s, "SoftClip")) c.clipping = UIPanel::Clipping::SoftClip;
                    else if (SameName(*s, "ConstrainButDontClip"))
                        c.clipping = UIPanel::Clipping::ConstrainButDontClip;
                    else f.Fail("clipping: unknown value \"" + *s + "\"");
                }
            }
            // Used only when exactly four numbers are given: centre x, centre y, width, height.
            // With any other count the region keeps its current value, by default 300 by 200
            // around the origin.
            if (auto r = f.Numbers("baseClipRegion"); r && r->size() == 4)
                c.setBaseClipRegion(
                    {float((*r)[0]), float((*r)[1]), float((*r)[2]), float((*r)[3])});
            if (auto o = f.Vec2("clipOffset")) c.setClipOffset(*o);
            if (auto s = f.Vec2("clipSoftness")) c.clipSoftness = *s;
        },
        [](UIPanel& c, const UIPanel& s, const CopyContext&) {
            // The `onClipMove` handler is left out, so whoever follows the scrolling of the copy
            // has to set a handler on it.
            c.setDepth(s.depth());
            c.alpha = s.alpha;
            c.clipping = s.clipping;
            c.clipSoftness = s.clipSoftness;
            c.setBaseClipRegion(s.baseClipRegion());
            c.setClipOffset(s.clipOffset());
        });

    reg.Register<UIWidget>(
        "UIWidget", [](UIWidget& c, const FieldReader& f) { ReadWidget(c, f); },
        [](UIWidget& c, const UIWidget& s, const CopyContext&) { CopyWidget(c, s); });

    reg.Register<UISprite>(
        "UISprite",
        [](UISprite& c, const FieldReader& f) {
            ReadWidget(c, f);
            // Set even when the template names no atlas, so the lookup result replaces an earlier
            // one. The sprite name below keeps its value if absent.
            c.atlas = f.Asset<Atlas>("atlas");
            if (auto s = f.String("spriteName")) c.spriteName = *s;
            // "type" names the component itself, so the sprite's kind is "spriteType".
            static const char* const types[] = {"Simple", "Sliced", "Filled"};
            ReadEnum(f, "spriteType", types, c.type);
            static const char* const flips[] = {"Nothing", "Horizontally", "Vertically", "Both"};
            ReadEnum(f, "flip", flips, c.flip);
            ReadFill(c, f);
        },
        [](UISprite& c, const UISprite& s, const CopyContext&) {
            CopyWidget(c, s);
            // The atlas is an asset rather than part of the copied objects, so it is assigned
            // without mapping and both sprites use the same one.
            c.atlas = s.atlas, c.spriteName = s.spriteName, c.type = s.type, c.flip = s.flip;
            CopyFill(c, s);
        });

    reg.Register<UITexture>(
        "UITexture",
        [](UITexture& c, const FieldReader& f) {
            ReadWidget(c, f);
            // `mainTexture` is preferred and `texture` is the short form. If both are present, the
            // short one is ignored.
            c.mainTexture = f.Asset<Texture>(f.Has("mainTexture") ? "mainTexture" : "texture");
            // A rectangle needs all four numbers; a shorter or longer list is skipped and the
            // current one stays. `border` follows the same rule.
            if (auto r = f.Numbers("uvRect"); r && r->size() == 4)
                c.uvRect = {float((*r)[0]), float((*r)[1]), float((*r)[2]), float((*r)[3])};
            static const char* const types[] = {"Simple", "Sliced", "Filled"};
            // Named `textureType` for the same reason the sprite uses `spriteType`.
            ReadEnum(f, "textureType", types, c.type);
            if (auto r = f.Numbers("border"); r && r->size() == 4)
                c.border = {float((*r)[0]), float((*r)[1]), float((*r)[2]), float((*r)[3])};
            ReadFill(c, f);
        },
        [](UITexture& c, const UITexture& s, const CopyContext&) {
            CopyWidget(c, s);
            c.mainTexture = s.mainTexture, c.uvRect = s.uvRect, c.type = s.type,
            c.border = s.border;
            CopyFill(c, s);
        });

    reg.Register<UILabel>(
        "UILabel",
        [](UILabel& c, const FieldReader& f) {
            ReadWidget(c, f);
            if (auto t = f.String("text")) c.setText(*t);
            if (auto v = f.Int("fontSize")) c.setFontSize(*v);
            // Accepts `font` as the short form, used only when `trueTypeFont` is absent.
            c.trueTypeFont = f.Asset<Font>(f.Has("trueTypeFont") ? "trueTypeFont" : "font");
            static const char* const overflow[] = {"ShrinkContent", "ClampContent", "ResizeFreely",
                                                   "ResizeHeight"};
            static const char* const align[] = {"Automatic", "Left", "Center", "Right"};
            ReadEnum(f, "alignment", align, c.alignment);
            if (auto b = f.Bool("supportEncoding")) c.supportEncoding = *b;
            if (auto v = f.Int("spacingY")) c.spacingY = *v;
            static const char* const effects[] = {"None", "Shadow", "Outline"};
            ReadEnum(f, "effectStyle", effects, c.effectStyle);
            if (auto col = f.ColorValue("effectColor")) c.effectColor = *col;
            if (auto d = f.Number("effectDistance")) c.effectDistance = static_cast<float>(*d);
            // Read into a local because the mode has to go in through setOverflowMethod, which
            // also resizes the widget. Writing the field directly would leave a resizing label at
            // its old size.
            UILabel::Overflow o = c.overflowMethod;
            ReadEnum(f, "overflowMethod", overflow, o);
            c.setOverflowMethod(o);  // last: a resizing label measures with every other field read
        },
        [](UILabel& c, const UILabel& s, const CopyContext&) {
            CopyWidget(c, s);
            // Text and font size may already resize the label if it is in a resizing mode, at this
            // point with the old font and spacing. That intermediate size does not matter, since
            // the last two lines settle it.
            c.setText(s.text());
            c.setFontSize(s.fontSize());
            c.trueTypeFont = s.trueTypeFont, c.alignment = s.alignment;
            c.supportEncoding = s.supportEncoding, c.spacingY = s.spacingY;
            c.effectStyle = s.effectStyle, c.effectColor = s.effectColor,
            c.effectDistance = s.effectDistance;
            c.setOverflowMethod(s.overflowMethod);
            // Sets the size a second time, after CopyWidget: a resizing label takes its measured
            // size in the calls above, and this brings back the exact size of the source.
            c.SetDimensions(s.width(), s.height());
        });

    reg.Register<UIInput>(
        "UIInput",
        [](UIInput& c, const FieldReader& f) {
            if (auto l = f.ComponentAt<UILabel>("label")) c.label = l;
            if (auto s = f.String("defaultText")) c.defaultText = *s;
            if (auto v = f.Int("characterLimit")) c.characterLimit = *v;
            static const char* const kTypes[] = {"Standard", "Password"};
            static const char* const kRules[] = {"None", "Integer", "Float", "Alphanumeric"};
            ReadEnum(f, "inputType", kTypes, c.inputType);
            ReadEnum(f, "validation", kRules, c.validation);
            if (auto col = f.ColorValue("caretColor")) c.caretColor = *col;
            if (auto col = f.ColorValue("selectionColor")) c.selectionColor = *col;
            // After the limit, input type and validation rule, so that the initial value is set
            // with those in force and the label already known.
            if (auto s = f.String("value")) c.setValue(*s);
        },
        [](UIInput& c, const UIInput& s, const CopyContext& cx) {
            // Does by hand what MapRef does for a Ref: null stays null, anything else becomes the
            // label the copy should write to.
            c.label = s.label ? cx.Map(s.label) : nullptr;
            c.defaultText = s.defaultText, c.characterLimit = s.characterLimit;
            c.inputType = s.inputType, c.validation = s.validation;
            c.caretColor = s.caretColor, c.selectionColor = s.selectionColor;
            c.setValue(s.value());
        });

    reg.Register<UIScrollView>(
        "UIScrollView",
        [](UIScrollView& c, const FieldReader& f) {
            static const char* const movement[] = {"Horizontal", "Vertical", "Unrestricted"};
            ReadEnum(f, "movement", movement, c.movement);
            static const char* const effect[] = {"None", "Momentum", "MomentumAndSpring"};
            ReadEnum(f, "dragEffect", effect, c.dragEffect);
            if (auto v = f.Number("momentumAmount")) c.momentumAmount = static_cast<float>(*v);
            if (auto b = f.Bool("restrictWithinPanel")) c.restrictWithinPanel = *b;
            if (auto b = f.Bool("disableDragIfFits")) c.disableDragIfFits = *b;
        },
        [](UIScrollView& c, const UIScrollView& s, const CopyContext&) {
            // Only behaviour settings are copied. Nothing here refers to another object, so the
            // context stays unused.
            c.movement = s.movement, c.dragEffect = s.dragEffect,
            c.momentumAmount = s.momentumAmount;
            c.restrictWithinPanel = s.restrictWithinPanel,
            c.disableDragIfFits = s.disableDragIfFits;
        });

    reg.Register<UIDragScrollView>(
        "UIDragScrollView",
        [](UIDragScrollView& c, const FieldReader& f) {
            // Assigned without a check, so the lookup result replaces any view set before, unlike
            // in UIScrollBar, where an absent field keeps it.
            c.scrollView = f.ComponentAt<UIScrollView>("scrollView");
        },
        [](UIDragScrollView& c, const UIDragScrollView& s, const CopyContext& cx) {
            // Without the mapping, dragging on a copied item would scroll the source's view.
            c.scrollView = s.scrollView ? cx.Map(s.scrollView) : nullptr;
        });

    reg.Register<BoxCollider>(
        "BoxCollider",
        [](BoxCollider& c, const FieldReader& f) {
            if (auto v = f.Vec3("center")) c.center = *v;
            if (auto v = f.Vec3("size")) c.size = *v;
            if (auto b = f.Bool("isTrigger")) c.isTrigger = *b;
        },
        [](BoxCollider& c, const BoxCollider& s, const CopyContext&) {
            c.center = s.center, c.size = s.size, c.isTrigger = s.isTrigger;
        });

    reg.Register<UIFont>(
        "UIFont",
        [](UIFont& c, const FieldReader& f) {
            c.dynamicFont = f.Asset<Font>(f.Has("dynamicFont") ? "dynamicFont" : "font");
            // An explicit size wins. Without one the font's own size is used, and with neither the
            // component keeps its default.
            if (auto v = f.Int("defaultSize")) c.defaultSize = *v;
            else if (c.dynamicFont) c.defaultSize = c.dynamicFont->fontSize();
        },
        [](UIFont& c, const UIFont& s, const CopyContext&) {
            c.dynamicFont = s.dynamicFont, c.defaultSize = s.defaultSize;
        });

    reg.Register<UIGrid>(
        "UIGrid",
        [](UIGrid& c, const FieldReader& f) {
            // The same word can have a different number in each table: "Vertical" is 1 as an
            // arrangement but 3 as a sorting. Numeric values in templates therefore depend on the
            // field.
            static const char* const arrangements[] = {"Horizontal", "Vertical"};
            static const char* const sortings[] = {"None", "Alphabetic", "Horizontal", "Vertical"};
            ReadEnum(f, "arrangement", arrangements, c.arrangement);
            ReadEnum(f, "sorting", sortings, c.sorting);
            if (auto v = f.Number("cellWidth")) c.cellWidth = static_cast<float>(*v);
            if (auto v = f.Number("cellHeight")) c.cellHeight = static_cast<float>(*v);
            // Negative counts are stored as 0, so the layout code does not have to deal with them;
            // UITable treats `columns` the same way.
            if (auto v = f.Int("maxPerLine")) c.maxPerLine = std::max(0, *v);
            if (auto b = f.Bool("hideInactive")) c.hideInactive = *b;
        },
        [](UIGrid& c, const UIGrid& s, const CopyContext&) {
            c.arrangement = s.arrangement, c.sorting = s.sorting, c.cellWidth = s.cellWidth;
            c.cellHeight = s.cellHeight, c.maxPerLine = s.maxPerLine,
            c.hideInactive = s.hideInactive;
        });

    reg.Register<UITable>(
        "UITable",
        [](UITable& c, const FieldReader& f) {
            static const char* const directions[] = {"Down", "Up"};
            static const char* const sortings[] = {"None", "Alphabetic"};
            if (auto v = f.Int("columns")) c.columns = std::max(0, *v);
            ReadEnum(f, "direction", directions, c.direction);
            ReadEnum(f, "sorting", sortings, c.sorting);
            if (auto v = f.Vec2("padding")) c.padding = *v;
            if (auto b = f.Bool("hideInactive")) c.hideInactive = *b;
        },
        [](UITable& c, const UITable& s, const CopyContext&) {
            c.columns = s.columns, c.direction = s.direction, c.sorting = s.sorting;
            c.padding = s.padding, c.hideInactive = s.hideInactive;
        });

    // Edges as [relative, absolute]; "stretch": true anchors all four (inset by its number).
    reg.Register<UIAnchor>(
        "UIAnchor",
        [](UIAnchor& c, const FieldReader& f) {
            if (GameObject* t = f.ObjectAt("target")) c.target = Ref<Transform>(t->transform());
            // Reads one edge. An absent key leaves the side as it is, which lets an earlier
            // stretch show through. A value such as [0.5, -10] becomes {true, 0.5, -10}. The count
            // is checked because both entries are read afterwards.
            auto side = [&](const char* key, UIAnchor::Side& s) {
                if (!f.Has(key)) return;
                auto v = f.Numbers(key);
                if (!v || v->size() != 2)
                    f.Fail(std::string(key) + ": expected [relative, absolute]");
                s = {true, static_cast<float>((*v)[0]), static_cast<float>((*v)[1])};
            };
            // Runs before the single edges so that they can override it: with "stretch": true,
            // "inset": 10 and "top": [1, -50], the top edge takes its own pair and the other three
            // keep the inset. A missing inset counts as 0, and "stretch": false does the same as
            // leaving it out.
            if (auto b = f.Bool("stretch"); b && *b)
                c.Stretch(static_cast<float>(f.Number("inset").value_or(0)));
            side("left", c.left);
            side("right", c.right);
            side("bottom", c.bottom);
            side("top", c.top);
            static const char* const updates[] = {"OnStart", "OnUpdate"};
            ReadEnum(f, "updateAnchors", updates, c.updateAnchors);
        },
        [](UIAnchor& c, const UIAnchor& s, const CopyContext& cx) {
            // The target is mapped through its object, as in MapTransform, so that the copy is
            // anchored to its own counterpart of the target.
            c.target = s.target ? Ref<Transform>(cx.Map(s.target->gameObject())->transform())
                                : Ref<Transform>();
            c.left = s.left, c.right = s.right, c.bottom = s.bottom, c.top = s.top;
            c.updateAnchors = s.updateAnchors;
        });

    RegisterWidgets(reg);

    // Handlers are set by code after the copy; nothing to read or copy.
    reg.Register<UIEventListener>("UIEventListener");
}

}  // namespace engine::ui
