// ResManager and the asset classes scripts hold: textures, text assets, bundles and templates,
// and Instantiate for templates and live objects.

#include <lua.hpp>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/asset/AssetBundle.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/TextAsset.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/lua/DictView.h"
#include "shell/assets/ResManager.h"
#include "shell/bind/Bind.h"

namespace {

using engine::Ref;

// Lists and dictionaries cross as fresh Lua tables (a script changing one changes a copy).
lua::Table NamesTable(lua_State* L, const std::vector<std::string>& names) {
    // The array part is sized up front, and order is kept: names[0] lands at index 1, names[1] at
    // index 2. An empty vector gives an empty table rather than nil, so a script can loop over the
    // result without a check.
    lua_createtable(L, static_cast<int>(names.size()), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        // The length goes along with the pointer, so a name holding a zero byte crosses whole.
        lua_pushlstring(L, names[i].data(), names[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    // The handle has to be made while the table is still on top of the stack; after the pop, -1
    // would name some other slot. The pop leaves the stack as deep as it was on entry.
    lua::Table t(L, -1);
    lua_pop(L, 1);
    return t;
}

// Keeps a cache's owner alive while a script holds a view of one of its maps.
std::shared_ptr<void> OwnerOf(ResManager& r) {
    r.retain();
    // One retain covers all copies of this pointer: the deleter runs when the last copy goes, and
    // gives back that one count instead of deleting the manager.
    return std::shared_ptr<void>(&r, [](void* p) { static_cast<ResManager*>(p)->release(); });
}

// Matches the script names first, exactly and by case, then leaves the answer to
// engine::ParseAssetKind. "Texture2D" and "Texture" both give Texture, and "GameObject" gives
// Prefab. Callers must test the result before they use kind.
bool ParseKind(const std::string& typeName, engine::AssetKind& kind) {
    // Script-side class names as well as the index's type names.
    static const std::pair<const char*, engine::AssetKind> kNames[] = {
        {"TextAsset", engine::AssetKind::Text},    {"Texture2D", engine::AssetKind::Texture},
        {"Texture", engine::AssetKind::Texture},   {"AudioClip", engine::AssetKind::Audio},
        {"GameObject", engine::AssetKind::Prefab}, {"UIAtlas", engine::AssetKind::Atlas},
        {"Font", engine::AssetKind::Font},
    };
    for (auto& [n, k] : kNames)
        if (typeName == n) {
            kind = k;
            return true;
        }
    return engine::ParseAssetKind(typeName, kind);
}

// Turns the engine's error text into an exception. A null result with no error text is not treated
// as a failure and goes back to the caller as null.
Ref<engine::GameObject> InstantiateOrThrow(engine::Object* original, engine::Transform* parent) {
    std::string error;
    auto go = engine::Instantiate(original, parent, &error);
    if (!go && !error.empty()) throw std::runtime_error(error);
    return go;
}

}  // namespace

namespace bind {

void BindAssets(lua_State* L) {
    using engine::AssetBundle;
    using engine::Object;
    using engine::Prefab;
    using engine::TextAsset;
    using engine::Texture;
    using engine::Texture2D;

    // Bases first; the scene binding adds its own members to the same tables later.
    lua::Class<Object>(L, "Engine.Object")
        .staticMethod(
            "Instantiate", [](Object* o) { return InstantiateOrThrow(o, nullptr); },
            [](Object* o, engine::Transform* parent) { return InstantiateOrThrow(o, parent); });
    // Instantiate is given here as well as on Engine.Object, through the same helper, so both
    // spellings behave alike. The one-argument form passes a null parent.
    lua::Class<engine::GameObject, Object>(L, "GameObject")
        .staticMethod(
            "Instantiate", [](Object* o) { return InstantiateOrThrow(o, nullptr); },
            [](Object* o, engine::Transform* parent) { return InstantiateOrThrow(o, parent); });

    // width and height get a getter only, while the two modes get a setter too. The modes cross as
    // plain integers, cast to and from the engine's enums.
    lua::Class<Texture, Object>(L, "Texture")
        .var("width", [](const Texture& t) { return t.width(); })
        .var("height", [](const Texture& t) { return t.height(); })
        .var("anisoLevel", &Texture::anisoLevel)
        .var(
            "wrapMode", [](const Texture& t) { return static_cast<int>(t.wrapMode); },
            [](Texture& t, int m) { t.wrapMode = static_cast<engine::TextureWrapMode>(m); })
        .var(
            "filterMode", [](const Texture& t) { return static_cast<int>(t.filterMode); },
            [](Texture& t, int m) { t.filterMode = static_cast<engine::FilterMode>(m); });
    // The constructors differ in argument count, two or four. The longer one takes its format as
    // an integer, the same numbers the TextureFormat table below holds.
    lua::Class<Texture2D, Texture>(L, "Texture2D")
        .ctorFn([](int w, int h) { return Ref<Texture2D>(new Texture2D(w, h)); })
        .ctorFn([](int w, int h, int format, bool mipmap) {
            return Ref<Texture2D>(
                new Texture2D(w, h, static_cast<engine::TextureFormat>(format), mipmap));
        })
        .var("format", [](const Texture2D& t) { return static_cast<int>(t.format()); })
        // A small opaque white texture shared by everyone: solid boxes tinted by their colour.
        .staticVar("whiteTexture",
                   [] {
                       // Built on the first read and held by this static from then on, so a script
                       // dropping its reference does not free it. Since each read gives the same
                       // object, a script that sets its wrapMode or filterMode changes it for all
                       // the others.
                       static Ref<Texture2D> white = [] {
                           Ref<Texture2D> t(new Texture2D(4, 4));
                           // 4 x 4 pixels at 4 bytes each make 64 bytes, all 255.
                           t->SetPixels(4, 4, std::vector<uint8_t>(4 * 4 * 4, 255));
                           return t;
                       }();
                       return white;
                   })
        .method("LoadImage",
                [](Texture2D& t, const lua::Bytes& bytes) { return t.LoadImage(bytes); });
    // The numbers come from the engine's enum, so they follow it if it is renumbered. A format
    // added there has no name in scripts until it is listed here as well.
    lua::Enum(L, "TextureFormat",
              {{"Alpha8", static_cast<int>(engine::TextureFormat::Alpha8)},
               {"RGB24", static_cast<int>(engine::TextureFormat::RGB24)},
               {"RGBA32", static_cast<int>(engine::TextureFormat::RGBA32)},
               {"ARGB32", static_cast<int>(engine::TextureFormat::ARGB32)},
               {"RGB565", static_cast<int>(engine::TextureFormat::RGB565)},
               {"RGBA4444", static_cast<int>(engine::TextureFormat::RGBA4444)},
               {"ARGB4444", static_cast<int>(engine::TextureFormat::ARGB4444)}});

    // Each read of bytes builds a new lua::Bytes from the whole asset, so a script that needs it
    // repeatedly should keep the result in a local.
    lua::Class<TextAsset, Object>(L, "TextAsset")
        .var("text", [](const TextAsset& t) { return t.text(); })
        .var("bytes",
             [](const TextAsset& t) { return lua::Bytes(t.bytes().begin(), t.bytes().end()); });

    // Adds no members of its own; naming Object as its base is what matters, as Instantiate takes
    // an Object.
    lua::Class<Prefab, Object>(L, "Prefab");

    lua::Class<AssetBundle, Object>(L, "AssetBundle")
        .staticMethod("LoadFromFile",
                      [](const std::string& path) { return AssetBundle::LoadFromFile(path); })
        .staticMethod("LoadFromMemory",
                      [](const lua::Bytes& bytes) { return AssetBundle::LoadFromMemory(bytes); })
        .method("GetAllAssetNames",
                [L](AssetBundle& b) { return NamesTable(L, b.GetAllAssetNames()); })
        .method("Contains", [](AssetBundle& b, const std::string& n) { return b.Contains(n); })
        .method(
            "LoadAsset",
            [](AssetBundle& b, const std::string& n) -> Ref<Object> {
                // Without a type, the bundle itself supplies the kind. A name it has no kind for
                // gives null, and the optional result is tested before it is dereferenced.
                auto kind = b.KindOf(n);
                return kind ? b.LoadAsset(n, *kind) : nullptr;
            },
            [](AssetBundle& b, const std::string& n, const std::string& type) -> Ref<Object> {
                engine::AssetKind kind;
                // kind has no value until ParseKind succeeds, so the throw also keeps an unset
                // kind from reaching LoadAsset.
                if (!ParseKind(type, kind)) throw std::runtime_error("unknown asset type " + type);
                return b.LoadAsset(n, kind);
            })
        .var("mainAsset", [](AssetBundle& b) { return b.mainAsset(); })
        .method("Unload", &AssetBundle::Unload);

    // Methods bound by plain member pointer take their script arguments from the C++ signature, so
    // changing one in ResManager changes what scripts must pass. Adding an overload there makes
    // the pointer ambiguous and calls for a cast or a lambda here.
    lua::Class<ResManager, Object>(L, "ResManager")
        .ctorFn([] { return Ref<ResManager>(new ResManager()); })
        .staticVar("Ins", [] { return Ref<ResManager>(ResManager::Ins()); })
        .method("LoadPrefab", &ResManager::LoadPrefab)
        .method("UnloadAssetBundle", &ResManager::UnloadAssetBundle)
        .method("GetTextureFromResources", &ResManager::GetTextureFromResources)
        .method("GetTexture", &ResManager::GetTexture)
        .method("GetTextureFromAssetBundle", &ResManager::GetTextureFromAssetBundle)
        .method("GetTextureByDefault", &ResManager::GetTextureByDefault)
        .method("getCommonImage", &ResManager::getCommonImage)
        .method("getAudioClip", &ResManager::getAudioClip)
        .method("LoadTxt", &ResManager::LoadTxt)
        .method("LoadEffectJsonTxt", &ResManager::LoadEffectJsonTxt)
        .method("LoadEffectUIAtlas", &ResManager::LoadEffectUIAtlas)
        .method("ClearAllAssetBundle", &ResManager::ClearAllAssetBundle)
        .method("ClearAllCacheAsset", &ResManager::ClearAllCacheAsset)
        .method("ClearUIAtlasCache", &ResManager::ClearUIAtlasCache)
        .method("ClearJsonTxtCache", &ResManager::ClearJsonTxtCache)
        .method("ClearMemory", &ResManager::ClearMemory)
        .method("GC", &ResManager::GC)
        .method("LuaGC", &ResManager::LuaGC)
        // Live views onto the caches (docs/binding.md, "Dictionaries").
        .var(
            "dictJsonMap",
            [L](ResManager& r) {
                // The view is given the map's address, so OwnerOf(r) goes with it: a script may
                // drop the manager and keep the view.
                return lua::DictView(L, &r.dictJsonMap, "ResManager.dictJsonMap", OwnerOf(r));
            },
            [L](ResManager& r, const lua::Ref& v) {
                // Assignment works on the existing map, whose address stays the same, so views
                // handed out earlier still point at it.
                lua::AssignDict(L, &r.dictJsonMap, v, "ResManager.dictJsonMap");
            })
        .var(
            "dictAtlasMap",
            [L](ResManager& r) {
                return lua::DictView(L, &r.dictAtlasMap, "ResManager.dictAtlasMap", OwnerOf(r));
            },
            [L](ResManager& r, const lua::Ref& v) {
                lua::AssignDict(L, &r.dictAtlasMap, v, "ResManager.dictAtlasMap");
            });
}

}  // namespace bind
