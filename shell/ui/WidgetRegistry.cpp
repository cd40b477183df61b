/*
 * Tells the component registry how to fill these widgets from template data and how to duplicate
 * them. The scroller, the cell bridge and SimpleButton pass a pair of functions, one reading
 * stored fields and one copying from another instance, while the plain widgets pass a list of
 * member pointers. The single public function runs both registration groups on the registry it is
 * given.
 */
#include "shell/ui/WidgetRegistry.h"

#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Texture.h"
#include "shell/script/ScriptRegistry.h"
#include "shell/ui/AlphaTweenLoop.h"
#include "shell/ui/LuaLoopScrollItem.h"
#include "shell/ui/MyButtonPlaySound.h"
#include "shell/ui/SimpleButton.h"
#include "shell/ui/UILuaScroller.h"
#include "shell/ui/UIRootExtend.h"

using engine::CopyContext;
using engine::FieldReader;

namespace {

void RegisterScroller(engine::ComponentRegistry& reg) {
    reg.Register<UILuaScroller>(
        "UILuaScroller",
        [](UILuaScroller& c, const FieldReader& f) {
            // A field that is missing from the template is skipped, so the component keeps the
            // value it was constructed with.
            if (auto v = f.Int("_cellHeight")) c.setCellHeight(*v);
            if (auto v = f.Int("_cellGap")) c.setCellGap(*v);
            if (auto v = f.Int("cellType")) c.cellType = *v;
            if (auto* view = f.ComponentAt<engine::UIScrollView>("_scrollView"))
                c.setScrollView(view);
            if (auto* box = f.ComponentAt<engine::UIWidget>("containerBox"))
                c.containerBox = engine::Ref<engine::UIWidget>(box);
            if (auto* go = f.ObjectAt("_baseCellGo")) c.setBaseCellGo(go);
        },
        [](UILuaScroller& c, const UILuaScroller& s, const CopyContext& cx) {
            c.setCellHeight(s.CellHeight());
            c.setCellGap(s.CellGap());
            c.cellType = s.cellType;
            // References to other objects pass through cx.Map instead of being assigned as they
            // are, and a null one in the source leaves the copy's own value alone. A field added
            // to the reader above needs a line here too, or copies lose it.
            if (s.ScrollView()) c.setScrollView(cx.Map(s.ScrollView()));
            if (s.containerBox)
                c.containerBox = engine::Ref<engine::UIWidget>(cx.Map(s.containerBox.get()));
            if (s.BaseCellGo()) c.setBaseCellGo(cx.Map(s.BaseCellGo()));
        });

    reg.Register<LuaLoopScrollItem>(
        "LuaLoopScrollItem",
        [](LuaLoopScrollItem& c, const FieldReader& f) {
            // The bridge fields have helpers of their own, so only the field specific to this
            // class is handled here; the copy function mirrors the same split.
            ReadBridgeFields(c, f);
            if (auto v = f.Bool("_isBinding")) c._isBinding = *v;
        },
        [](LuaLoopScrollItem& c, const LuaLoopScrollItem& s, const CopyContext& cx) {
            CopyBridgeFields(c, s, cx);
            c._isBinding = s._isBinding;
        });
}

void RegisterWidgets(engine::ComponentRegistry& reg) {
    reg.Register<SimpleButton>(
        "SimpleButton",
        [](SimpleButton& c, const FieldReader& f) {
            // The Has check keeps a missing key from overwriting the texture with the result of a
            // lookup.
            if (f.Has("pressTexture")) c.pressTexture = f.Asset<engine::Texture>("pressTexture");
            if (f.Has("normalTexture")) c.normalTexture = f.Asset<engine::Texture>("normalTexture");
            if (auto v = f.Int("scale")) c.scale = *v;
            if (auto v = f.Bool("enPress")) c.enPress = *v;
        },
        [](SimpleButton& c, const SimpleButton& s, const CopyContext&) {
            c.pressTexture = s.pressTexture;
            c.normalTexture = s.normalTexture;
            c.scale = s.scale;
            c.enPress = s.enPress;
            // param has no template key above, so a copy is the only way it is filled here.
            c.param = s.param;
        });

    reg.RegisterPlain<MyButtonPlaySound>(
        "MyButtonPlaySound", engine::Field("soundName", &MyButtonPlaySound::soundName),
        engine::Field("IsCloseSound", &MyButtonPlaySound::IsCloseSound),
        engine::Field("tabSound", &MyButtonPlaySound::tabSound));

    reg.RegisterPlain<AlphaTweenLoop>(
        "AlphaTweenLoop", engine::Field("value", &AlphaTweenLoop::value),
        engine::Field("speed", &AlphaTweenLoop::speed), engine::Field("min", &AlphaTweenLoop::min),
        engine::Field("canPlay", &AlphaTweenLoop::canPlay));

    // Only the two design sizes are listed: the step counter is running state, and the root
    // reference is looked up in Awake.
    reg.RegisterPlain<UIRootExtend>("UIRootExtend",
                                    engine::Field("ManualWidth", &UIRootExtend::ManualWidth),
                                    engine::Field("ManualHeight", &UIRootExtend::ManualHeight));
}

}  // namespace

void RegisterUIWidgetComponents(engine::ComponentRegistry& registry) {
    RegisterScroller(registry);
    RegisterWidgets(registry);
}
