#pragma once
// The scene as JSON: its objects (all of them, or one and what is below it) with their active
// state, their components with the variables scripts see on them (read through the binder's
// registry of bound variables, lua/Reflect.h, and each object's own __index, as `obj.name` reads
// them), and where each widget shows on the screen. What the control line `@dump` writes and
// UITest.Dump returns (docs/debugging.md, "Scene inspector"); a debugger shows the same values
// as a "Scene" scope by building one level at a time:
//
//   engine::inspect::JsonAllocator alloc;
//   engine::inspect::TreeOptions one;
//   one.depth = 0;                                   // the object, its children only counted
//   engine::inspect::TreeCount count;
//   rapidjson::Value node = engine::inspect::ObjectTree(L, *go, one, alloc, count);
//   // node["components"][i]["fields"]: name -> value; node["childCount"]: expandable or not;
//   // each child of go->transform()->children() is the next level's ObjectTree.
//
// Shapes (values of fields as in inspect/LuaJson.h):
//   scene:     {"screen": {"width": 720, "height": 1280}, "scripts": true,
//               "objects": [object...], "count": 212, "omitted": 0}
//   object:    {"name": "Cell_2", "path": "UI_Root/.../Cell_2", "activeSelf": true,
//               "activeInHierarchy": true, "layer": 0, "tag": "t" (when set),
//               "destroyQueued": true (when Destroy was called this frame),
//               "rect": {"x": 50, "y": 300, "width": 620, "height": 120}, "visible": true,
//               "components": [component...], "childCount": 3, "children": [object...]}
//   component: {"class": "UILabel", "enabled": true, "fields": {"text": "...", ...},
//               "errors": {"name": "why a getter failed"} (when one did)}
//              {"class": "GameStart", "bound": false}: no class of it bound for scripts
//              {"class": "MyWidget", "boundAs": "UIWidget", ...}: scripts see it as a base
// "rect" is the object's first widget on the screen in pixels from the top-left (what the
// last frame drew); "visible" says whether any of it shows: the widget enabled on an active
// object, its panels active and not transparent, the rectangle inside the screen and every
// clip region above it. A component's "fields" leave out what every component has (name,
// gameObject, transform, enabled...), which the object and "enabled" already say.
//
// Calls getters, so it runs on the main thread, between frames or from a script; a getter
// that raises is recorded in "errors" and the rest goes on. Nothing is changed.

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/inspect/LuaJson.h"

struct lua_State;

namespace engine {
class Component;
class GameObject;
class Scene;
}  // namespace engine

namespace engine::inspect {

struct TreeOptions : ValueLimits {
    // Levels of children written below each object given (0: none, only counted). Deeper
    // levels are cut at kMaxDepth whatever is asked, which keeps the walk's stack bounded.
    int depth = kMaxDepth;
    static constexpr int kMaxDepth = 200;
    // Objects written at most; the ones after are left out and counted.
    size_t maxObjects = 20000;
};

struct TreeCount {
    size_t objects = 0;  // objects written
    size_t omitted = 0;  // objects left out by maxObjects
};

// One object and (to options.depth) what is below it. `L` may be null (no scripts): then the
// components carry their class only.
rapidjson::Value ObjectTree(lua_State* L, const GameObject& go, const TreeOptions& options,
                            JsonAllocator& alloc, TreeCount& count);
// One component as in the object's "components".
rapidjson::Value ComponentJson(lua_State* L, const Component& c, const ValueLimits& limits,
                               JsonAllocator& alloc);
// The scene's root objects (or the object `root` alone) in the scene shape above.
rapidjson::Value SceneTree(lua_State* L, const Scene& scene, const GameObject* root,
                           const TreeOptions& options, JsonAllocator& alloc,
                           TreeCount* count = nullptr);

// The JSON text of the current scene, or of the object at `path` (as GameObject.Find takes it,
// inactive objects included) when it is not empty. False with `error` when there is no scene
// or no such object.
bool DumpText(lua_State* L, std::string_view path, std::string& text, std::string& error,
              const TreeOptions& options = {}, TreeCount* count = nullptr);

}  // namespace engine::inspect
