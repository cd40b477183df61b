/*
 * Exposes the scene to Lua: objects, components, transforms, time, platform data, preferences and
 * input. Scripts name component types as strings, so a group of helpers turns such a name into a
 * match, a search down the hierarchy or a new component, and the class tables call those helpers.
 * BindScene runs the binding steps in turn, adds audio and tweens, and last runs a Lua chunk that
 * copies the finished globals into the Engine table.
 */
#include "engine/bind/SceneBind.h"

#include <string>
#include <vector>

#include "engine/asset/ComponentRegistry.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/tween/Tweening.h"
#include "engine/ui/Input.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

namespace engine::lua_bind {

namespace {

// Does nothing for null. A delay of zero or less goes straight to engine::Destroy, which the
// one-argument Destroy bindings use by passing 0.
void DestroyLater(Object* obj, float delay) {
    if (!obj) return;
    if (delay <= 0) {
        engine::Destroy(obj);
        return;
    }
    // The callback holds its own Ref instead of the bare pointer, because the object may go away
    // by other means before the timer fires and a raw pointer would then dangle.
    Ref<Object> keep(obj);
    // The last argument is the ignore-time-scale flag, so false makes the wait follow game time:
    // at a time scale of 0.5, a delay of 2 takes about 4 real seconds.
    Tweening::DelayedCall(
        delay,
        [keep] {
            if (keep) engine::Destroy(keep.get());
        },
        false);
}

// A component is of `type` when its own class or any bound base class has that name, so that
// GetComponent("UIWidget") finds a UISprite as scripts expect. A class in a module table
// answers to its own name too ("LuaBridgeBehaviour" for "LuaBridge.LuaBridgeBehaviour").
bool IsOfType(const Component& c, std::string_view type) {
    if (type == c.TypeName()) return true;
    // Starts at the class bound for the object's runtime type and climbs the base links until they
    // end, so a request for a base name matches at the step where that base is reached.
    for (const lua::ClassInfo* info = lua::ResolveDynamic(&c); info; info = info->base) {
        std::string_view name = info->name;
        if (name == type) return true;
        // With type "LuaBridgeBehaviour" (18 characters) and name "LuaBridge.LuaBridgeBehaviour"
        // (28), the index is 28 - 18 - 1 = 9, which is the dot. Demanding the dot keeps
        // "MyUILabel" from answering to "UILabel", and the size test keeps the unsigned
        // subtraction from wrapping.
        if (name.size() > type.size() && name.ends_with(type) &&
            name[name.size() - type.size() - 1] == '.')
            return true;
    }
    return false;
}

// Returns null for a null object or no match. The object's own lookup by name goes first, so its
// answer wins over a component found by its base class, even one earlier in the list.
Component* FindOn(const GameObject* go, std::string_view type) {
    if (!go) return nullptr;
    if (Component* c = go->GetComponentByName(type)) return c;
    // Destroyed components may still sit in the list, so this scan passes over them.
    for (auto& c : go->components())
        if (!c->destroyed() && IsOfType(*c, type)) return c.get();
    return nullptr;
}

// Depth-first search that tries the object itself, then each child's subtree in order, and stops
// at the first hit. The object must not be null, since it is dereferenced here without a check;
// callers see to that.
Component* FindInChildren(const GameObject* go, const std::string& type, bool includeInactive) {
    if (includeInactive || go->activeInHierarchy())
        if (Component* c = FindOn(go, type)) return c;
    for (Transform* t : go->transform()->children())
        if (Component* c = FindInChildren(t->gameObject(), type, includeInactive)) return c;
    return nullptr;
}

// Walks in the same order as FindInChildren but does not stop, so an object with two matching
// components adds both, ahead of anything its children add.
void CollectInChildren(const GameObject* go, const std::string& type, bool includeInactive,
                       std::vector<Component*>& out) {
    if (includeInactive || go->activeInHierarchy())
        for (auto& c : go->components())
            if (!c->destroyed() && IsOfType(*c, type)) out.push_back(c.get());
    for (Transform* t : go->transform()->children())
        CollectInChildren(t->gameObject(), type, includeInactive, out);
}

// Types the engine can always add, whether or not a registry lists them.
Component* MakeBuiltin(const std::string& type) {
    if (type == "AudioSource") return new AudioSource();
    if (type == "AudioListener") return new AudioListener();
    return nullptr;
}

// Creates a component by name and attaches it. The registry is asked first, so an entry there
// takes precedence over the built-in of the same name. An unknown name is logged and gives null.
Component* AddByName(GameObject& go, const std::string& type) {
    Component* c = nullptr;
    if (const ComponentRegistry::Entry* e = ComponentRegistry::Get().Find(type)) c = e->create();
    else c = MakeBuiltin(type);
    if (!c) {
        kLog.Errorf("AddComponent: unknown component type \"%s\"", type.c_str());
        return nullptr;
    }
    go.Attach(c);
    return c;
}

// Returns a Lua array of the components (go:GetComponentsInChildren("UILabel"[, inactive])).
int GetComponentsInChildren(lua_State* L) {
    // Bound as a raw function, so it reads the Lua stack itself: slot 1 is the object, slot 2 the
    // type name and slot 3 the optional flag.
    GameObject* go = lua::Get<GameObject*>(L, 1);
    // Tested before the string and the vector exist, because luaL_error does not return and may
    // leave by a long jump that would skip their destructors.
    if (!go || go->destroyed())
        return luaL_error(
            L, "attempt to call GameObject.GetComponentsInChildren on a destroyed object");
    std::string type = lua::Get<std::string>(L, 2);
    // lua_toboolean treats only nil and false as false, so passing 0 here asks for inactive
    // objects too.
    bool inactive = lua_gettop(L) >= 3 && lua_toboolean(L, 3);
    std::vector<Component*> found;
    CollectInChildren(go, type, inactive, found);
    lua_createtable(L, static_cast<int>(found.size()), 0);
    for (size_t i = 0; i < found.size(); ++i) {
        lua::Push(L, found[i]);
        // Lua arrays start at 1, so found[0] goes to index 1. lua_rawseti pops the value just
        // pushed, which leaves the table on top for the next round and for the return.
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// Destroy and DestroyImmediate appear on both Engine.Object and GameObject, and either version
// takes any Object, so a component can be passed to GameObject.Destroy as well.
void BindObjects(lua_State* L) {
    lua::Class<Object>(L, "Engine.Object")
        .var(
            "name", [](const Object& o) { return o.name(); },
            [](Object& o, const std::string& n) { o.setName(n); })
        .method("GetInstanceID",
                [](const Object& o) { return static_cast<double>(o.instanceId()); })
        .staticMethod(
            "Destroy", [](Object* o) { DestroyLater(o, 0); },
            [](Object* o, float t) { DestroyLater(o, t); })
        .staticMethod("DestroyImmediate", [](Object* o) {
            if (o) engine::DestroyImmediate(o);
        });

    // gameObject on a GameObject returns the object itself, so scripts can use that property alike
    // on objects and components; the getter receives a const reference, hence the cast.
    lua::Class<GameObject, Object>(L, "GameObject")
        .ctorFn([] { return GameObject::Create(); })
        .ctorFn([](const std::string& name) { return GameObject::Create(name); })
        .staticMethod("Find", [](const std::string& name) { return GameObject::Find(name); })
        .staticMethod(
            "Destroy", [](Object* o) { DestroyLater(o, 0); },
            [](Object* o, float t) { DestroyLater(o, t); })
        .staticMethod("DestroyImmediate",
                      [](Object* o) {
                          if (o) engine::DestroyImmediate(o);
                      })
        .var("transform", [](const GameObject& g) { return g.transform(); })
        .var("gameObject", [](const GameObject& g) { return const_cast<GameObject*>(&g); })
        .var("activeSelf", [](const GameObject& g) { return g.activeSelf(); })
        .var("activeInHierarchy", [](const GameObject& g) { return g.activeInHierarchy(); })
        .var(
            "layer", [](const GameObject& g) { return g.layer(); },
            [](GameObject& g, int l) { g.setLayer(l); })
        .var("tag", &GameObject::tag)
        .method("SetActive", &GameObject::SetActive)
        .method("GetComponent",
                [](GameObject& g, const std::string& type) { return FindOn(&g, type); })
        .method(
            "GetComponentInChildren",
            [](GameObject& g, const std::string& type) { return FindInChildren(&g, type, false); },
            [](GameObject& g, const std::string& type, bool inactive) {
                return FindInChildren(&g, type, inactive);
            })
        .raw("GetComponentsInChildren", &GetComponentsInChildren)
        .method("AddComponent", &AddByName)
        .method(
            "SendMessage", [](GameObject& g, const std::string& m) { return g.SendMessage(m); },
            [](GameObject& g, const std::string& m, const std::string& text) {
                return g.SendMessage(m, text);
            });

    lua::Class<Component, Object>(L, "Component")
        // A component's name is its object's, as scripts expect.
        .var(
            "name",
            [](const Component& c) {
                return c.gameObject() ? c.gameObject()->name() : std::string();
            },
            [](Component& c, const std::string& n) {
                if (c.gameObject()) c.gameObject()->setName(n);
            })
        .var("gameObject", [](const Component& c) { return c.gameObject(); })
        .var("transform", [](const Component& c) { return c.transform(); })
        .var(
            "enabled", [](const Component& c) { return c.enabled(); },
            [](Component& c, bool on) { c.setEnabled(on); })
        .var("isActiveAndEnabled", [](const Component& c) { return c.isActiveAndEnabled(); })
        .method("GetComponent",
                [](Component& c, const std::string& type) { return FindOn(c.gameObject(), type); })
        .method("GetComponentInChildren", [](Component& c, const std::string& type) {
            // FindInChildren needs a real object, so null is handled here, while GetComponent can
            // rely on the null test in FindOn.
            return c.gameObject() ? FindInChildren(c.gameObject(), type, false) : nullptr;
        });
}

// Overloads with x, y and z pack three numbers into one vector. Assigning parent does the same as
// SetParent with one argument: worldPositionStays is true, and a script must pass false to
// SetParent to change that. IsChildOf answers false for a null argument.
void BindTransform(lua_State* L) {
    using T = Transform;
    lua::Class<T, Component>(L, "Transform")
        .var(
            "position", [](const T& t) { return t.position(); },
            [](T& t, Vector3 v) { t.setPosition(v); })
        .var(
            "localPosition", [](const T& t) { return t.localPosition(); },
            [](T& t, Vector3 v) { t.setLocalPosition(v); })
        .var(
            "rotation", [](const T& t) { return t.rotation(); },
            [](T& t, Quaternion q) { t.setRotation(q); })
        .var(
            "localRotation", [](const T& t) { return t.localRotation(); },
            [](T& t, Quaternion q) { t.setLocalRotation(q); })
        .var(
            "eulerAngles", [](const T& t) { return t.eulerAngles(); },
            [](T& t, Vector3 e) { t.setEulerAngles(e); })
        .var(
            "localEulerAngles", [](const T& t) { return t.localEulerAngles(); },
            [](T& t, Vector3 e) { t.setLocalEulerAngles(e); })
        .var(
            "localScale", [](const T& t) { return t.localScale(); },
            [](T& t, Vector3 s) { t.setLocalScale(s); })
        .var("lossyScale", [](const T& t) { return t.lossyScale(); })
        .var(
            "parent", [](const T& t) { return t.parent(); },
            [](T& t, T* p) { t.SetParent(p, true); })
        .var("root", [](const T& t) { return t.root(); })
        .var("childCount", [](const T& t) { return t.childCount(); })
        .var("forward",
             [](const T& t) {
                 // The local +z axis turned into world space; without rotation it is (0, 0, 1). up
                 // and right do the same with +y and +x.
                 return t.TransformDirection({0, 0, 1});
             })
        .var("up",
             [](const T& t) {
                 return t.TransformDirection({0, 1, 0});
             })
        .var("right",
             [](const T& t) {
                 return t.TransformDirection({1, 0, 0});
             })
        .method(
            "SetParent", [](T& t, T* p) { t.SetParent(p, true); },
            [](T& t, T* p, bool worldPositionStays) { t.SetParent(p, worldPositionStays); })
        .method("GetChild", [](T& t, int i) { return t.GetChild(i); })
        .method("Find", [](T& t, const std::string& path) { return t.Find(path); })
        .method("FindChild", [](T& t, const std::string& path) { return t.Find(path); })
        .method("GetSiblingIndex", &T::GetSiblingIndex)
        .method("SetSiblingIndex", &T::SetSiblingIndex)
        .method("SetAsFirstSibling", &T::SetAsFirstSibling)
        .method("SetAsLastSibling", &T::SetAsLastSibling)
        .method("IsChildOf", [](T& t, T* other) { return other && t.IsChildOf(other); })
        .method("DetachChildren",
                [](T& t) {
                    // auto makes a copy of the child list. SetParent(nullptr) takes the child out
                    // of this transform, so looping over the live list would change it during the
                    // iteration. The children keep their world position.
                    auto kids = t.children();
                    for (T* c : kids) c->SetParent(nullptr, true);
                })
        .method(
            "TransformPoint", [](T& t, Vector3 p) { return t.TransformPoint(p); },
            [](T& t, float x, float y, float z) {
                return t.TransformPoint({x, y, z});
            })
        .method(
            "InverseTransformPoint", [](T& t, Vector3 p) { return t.InverseTransformPoint(p); },
            [](T& t, float x, float y, float z) {
                return t.InverseTransformPoint({x, y, z});
            })
        .method("TransformDirection", [](T& t, Vector3 d) { return t.TransformDirection(d); })
        .method(
            "Translate", [](T& t, Vector3 d) { t.Translate(d); },
            [](T& t, float x, float y, float z) {
                t.Translate({x, y, z});
            })
        .method(
            "Rotate", [](T& t, Vector3 e) { t.Rotate(e); },
            [](T& t, float x, float y, float z) {
                t.Rotate({x, y, z});
            });
}

void BindTimeAndPlatform(lua_State* L) {
    // The lambdas read the fields at each access, so scripts see current values and not those at
    // binding time. A negative timeScale is stored as 0, so -1 stops time, and smoothDeltaTime
    // gives the same number as deltaTime.
    lua::Class<Time>(L, "Time")
        .staticVar("time", [] { return Time::time; })
        .staticVar("unscaledTime", [] { return Time::unscaledTime; })
        .staticVar("deltaTime", [] { return Time::deltaTime; })
        .staticVar("unscaledDeltaTime", [] { return Time::unscaledDeltaTime; })
        .staticVar("smoothDeltaTime", [] { return Time::deltaTime; })
        .staticVar("realtimeSinceStartup", [] { return Time::realtimeSinceStartup; })
        .staticVar("wallTimeSinceStartup", [] { return Time::WallTimeSinceStartup(); })
        .staticVar("fixedTime", [] { return Time::fixedTime; })
        .staticVar("frameCount", [] { return static_cast<double>(Time::frameCount); })
        .staticVar(
            "timeScale", [] { return Time::timeScale; },
            [](float s) { Time::timeScale = s < 0 ? 0 : s; })
        .staticVar(
            "fixedDeltaTime", [] { return Time::fixedDeltaTime; },
            [](float s) {
                // Zero and negative steps are dropped and the old value stays, unlike timeScale,
                // where zero is a valid setting.
                if (s > 0) Time::fixedDeltaTime = s;
            })
        .staticVar(
            "maximumDeltaTime", [] { return Time::maximumDeltaTime; },
            [](float s) {
                if (s > 0) Time::maximumDeltaTime = s;
            });

    lua::Class<Screen>(L, "Screen")
        .staticVar("width", [] { return Screen::width; })
        .staticVar("height", [] { return Screen::height; })
        .staticVar("dpi", [] { return Screen::dpi; })
        .staticVar("sleepTimeout", &Screen::sleepTimeout);
    lua::Enum(L, "SleepTimeout",
              {{"NeverSleep", Screen::NeverSleep}, {"SystemSetting", Screen::SystemSetting}});

    // platform and internetReachability leave as plain ints, matching the casts in the
    // RuntimePlatform and NetworkReachability tables below, so a script can compare them directly.
    // isPlaying is the constant true.
    lua::Class<Application>(L, "Application")
        .staticVar("platform", [] { return static_cast<int>(Application::platform); })
        .staticVar("version", [] { return Application::version; })
        .staticVar("targetFrameRate", &Application::targetFrameRate)
        .staticVar("isMobilePlatform", [] { return Application::isMobilePlatform(); })
        .staticVar("isEditor", [] { return Application::isEditor(); })
        .staticVar("isPlaying", [] { return true; })
        .staticVar("isFocused", [] { return Application::isFocused; })
        .staticVar("dataPath", [] { return Application::dataPath; })
        .staticVar("streamingAssetsPath", [] { return Application::streamingAssetsPath; })
        .staticVar("persistentDataPath", [] { return Application::persistentDataPath; })
        .staticVar("internetReachability",
                   [] { return static_cast<int>(Application::internetReachability); })
        .staticMethod("Quit", [] { Application::Quit(); });
    using P = RuntimePlatform;
    lua::Enum(L, "RuntimePlatform",
              {{"LinuxPlayer", static_cast<int>(P::LinuxPlayer)},
               {"WindowsPlayer", static_cast<int>(P::WindowsPlayer)},
               {"OSXEditor", static_cast<int>(P::OSXEditor)},
               {"OSXPlayer", static_cast<int>(P::OSXPlayer)},
               {"Android", static_cast<int>(P::Android)},
               {"IPhonePlayer", static_cast<int>(P::IPhonePlayer)}});
    using N = NetworkReachability;
    lua::Enum(
        L, "NetworkReachability",
        {{"NotReachable", static_cast<int>(N::NotReachable)},
         {"ReachableViaCarrierDataNetwork", static_cast<int>(N::ReachableViaCarrierDataNetwork)},
         {"ReachableViaLocalAreaNetwork", static_cast<int>(N::ReachableViaLocalAreaNetwork)}});

    using PP = PlayerPrefs;
    lua::Class<PP>(L, "PlayerPrefs")
        .staticMethod("SetInt", &PP::SetInt)
        .staticMethod(
            "GetInt", [](const std::string& k) { return PP::GetInt(k); },
            [](const std::string& k, int d) { return PP::GetInt(k, d); })
        .staticMethod("SetFloat", &PP::SetFloat)
        .staticMethod(
            "GetFloat", [](const std::string& k) { return PP::GetFloat(k); },
            [](const std::string& k, float d) { return PP::GetFloat(k, d); })
        .staticMethod("SetString", &PP::SetString)
        .staticMethod(
            "GetString", [](const std::string& k) { return PP::GetString(k); },
            [](const std::string& k, const std::string& d) { return PP::GetString(k, d); })
        .staticMethod("HasKey", &PP::HasKey)
        .staticMethod("DeleteKey", &PP::DeleteKey)
        .staticMethod("DeleteAll", &PP::DeleteAll)
        // A failed write is logged by Save(); the scripts' Save returns nothing.
        .staticMethod("Save", [] { (void)PP::Save(); });
}

void BindInput(lua_State* L) {
    lua::Class<Touch>(L, "Touch")
        .var("fingerId", &Touch::fingerId)
        .var("position", &Touch::position)
        .var("deltaPosition", &Touch::deltaPosition)
        .var("phase", [](const Touch& t) { return static_cast<int>(t.phase); })
        .var("tapCount", &Touch::tapCount);
    // Touch.phase is cast to an int and compared with these literals, so they must stay equal to
    // the values of the C++ phase enum; a reordering there has to be repeated here.
    lua::Enum(L, "TouchPhase",
              {{"Began", 0}, {"Moved", 1}, {"Stationary", 2}, {"Ended", 3}, {"Canceled", 4}});
    lua::Class<Input>(L, "Input")
        .staticVar("mousePosition", [] { return Input::mousePosition(); })
        .staticVar("touchCount", [] { return Input::touchCount(); })
        .staticVar("touchSupported", [] { return Input::touchSupported(); })
        .staticVar("multiTouchEnabled", &Input::multiTouchEnabled)
        .staticVar("inputString", [] { return Input::inputString(); })
        .staticMethod("GetMouseButton", &Input::GetMouseButton)
        .staticMethod("GetMouseButtonDown", &Input::GetMouseButtonDown)
        .staticMethod("GetMouseButtonUp", &Input::GetMouseButtonUp)
        .staticMethod("GetTouch", &Input::GetTouch);
}

// Scripts reach these both as globals and under Engine.
const char kAliases[] = R"(
Engine = Engine or {}
for _, n in ipairs({"GameObject", "Component", "Transform", "Time", "Screen", "SleepTimeout",
    "Application", "RuntimePlatform", "NetworkReachability", "PlayerPrefs", "Input", "Touch",
    "TouchPhase", "AudioSource", "AudioClip", "AudioListener"}) do
  if Engine[n] == nil then Engine[n] = rawget(_G, n) end
end
)";

}  // namespace

// Binds everything for a full scene state. The alias chunk has to come last, since it copies the
// globals that exist when it runs: a class bound later would be missing from Engine.
void BindScene(lua_State* L) {
    BindObjects(L);
    BindTransform(L);
    BindTimeAndPlatform(L);
    BindInput(L);
    BindAudio(L);
    BindTween(L);
    // Names already present in Engine are kept, and rawget reads _G without triggering a
    // metatable, for instance one that raises an error on unknown globals.
    if (luaL_dostring(L, kAliases) != 0) {
        kLog.Errorf("BindScene: %s", lua_tostring(L, -1));
        // Removes the error message so the stack is left as it was; the classes bound above stay
        // in place.
        lua_pop(L, 1);
    }
}

}  // namespace engine::lua_bind
