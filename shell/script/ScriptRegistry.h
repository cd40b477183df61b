#pragma once
// Template support of the behaviour bridge: the bridge components register with the
// template registry, reading "__luaClass", "__luaClassRoot", "__eventMaskString",
// "__jsonParam" and "__bridgeValues".
//
//   "__bridgeValues": {"_fields": ["btnClose", "title", "icon"],
//                      "_types":  ["GameObject", "UILabel", "Texture2D"],
//                      "_values": ["Frame/btnClose", "Frame/title", "textures/icon"]}
//
// A value is a child path of the template for "GameObject", "Transform" and component type
// names (the first component of that type on the object), an asset name for asset types
// ("Texture2D", "Texture", "UIAtlas", "Font", "AudioClip", "TextAsset", "Prefab"), or null.

namespace engine {
class ComponentRegistry;
class FieldReader;
class CopyContext;
}  // namespace engine
namespace LuaBridge {
class LuaBridgeBehaviour;
}

void RegisterScriptComponents(engine::ComponentRegistry& registry);
// For classes derived from the bridge elsewhere: the stored fields' reader and copier.
void ReadBridgeFields(LuaBridge::LuaBridgeBehaviour& c, const engine::FieldReader& f);
void CopyBridgeFields(LuaBridge::LuaBridgeBehaviour& c, const LuaBridge::LuaBridgeBehaviour& src,
                      const engine::CopyContext& cx);
