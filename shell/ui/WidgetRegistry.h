#pragma once
// Template support of the list scroller, the cell bridge, the buttons and small widgets and the
// root adjustment: their stored fields load from template JSON and copy with their objects.
//
//   {"type": "UILuaScroller", "_cellHeight": 100, "_cellGap": 10, "cellType": 1,
//    "_scrollView": "View", "containerBox": "View/Grid", "_baseCellGo": "Cell"}
//   {"type": "LuaLoopScrollItem", "_isBinding": true, "__luaClass": "ItemCell", ...}
//   {"type": "SimpleButton", "normalTexture": "ui/btn", "pressTexture": "ui/btn_down",
//    "scale": 120, "enPress": true}
//   {"type": "MyButtonPlaySound", "soundName": "effect/ok", "IsCloseSound": false, "tabSound":
//   false}
//   {"type": "AlphaTweenLoop", "speed": 2, "min": 20, "canPlay": true}
//   {"type": "UIRootExtend", "ManualWidth": 640, "ManualHeight": 960}

namespace engine {
class ComponentRegistry;
}

void RegisterUIWidgetComponents(engine::ComponentRegistry& registry);
