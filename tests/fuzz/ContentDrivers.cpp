/*
 * Hands arbitrary bytes to the content readers and turns a broken promise into an abort that a
 * fuzzer can see. A caller picks a driver through Targets or Find; most drivers run their reader
 * inside Guarded, where an ordinary exception counts as a refusal, and some then check a rule on
 * the result, such as a size limit. Drivers that build objects share one scene and one UI root for
 * the life of the process and destroy what they built. Setup has to come first, since it registers
 * component types and lowers the entry limit that Zip and Image compare against; Template calls it
 * itself.
 */
#include "tests/fuzz/ContentDrivers.h"

#include <unistd.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "engine/asset/AssetBundle.h"
#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/AssetSource.h"
#include "engine/asset/Atlas.h"
#include "engine/asset/AudioRegistry.h"
#include "engine/asset/BundleWriter.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/io/ZipReader.h"
#include "engine/lua/Loader.h"
#include "engine/lua/State.h"
#include "engine/ui/UIRegistry.h"
#include "shell/anim/EffectJson.h"
#include "shell/env/Settings.h"
#include "shell/update/HotUpdate.h"

namespace contentfuzz {

namespace {

// A view, not a copy: it is valid only while the caller's buffer is. The explicit size lets zero
// bytes inside the input through.
std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Readers report bad input by throwing; anything else that escapes is a finding, and so is
// running out of memory, which only a claimed size can cause at these input sizes.
void Guarded(const std::function<void()>& f) {
    // The order of the handlers matters: bad_alloc derives from std::exception, so below the
    // general handler it would pass as a plain refusal. A thrown type outside std::exception is
    // not caught and leaves the driver.
    try {
        f();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "content fuzz: out of memory\n");
        std::abort();
    } catch (const std::exception&) {
    }
}

// Built on first use and not deleted, so the scene still exists when the static Ref in UiRoot is
// released at exit.
engine::Scene& FuzzScene() {
    static engine::Scene* scene = [] {
        auto* s = new engine::Scene();
        s->MakeCurrent();
        return s;
    }();
    return *scene;
}

// One parent for all instantiated prefabs. The static Ref keeps it alive between inputs.
engine::GameObject* UiRoot() {
    static engine::Ref<engine::GameObject> root =
        engine::GameObject::Create("UI_Root", &FuzzScene());
    return root.get();
}

// Goes through the names the bundle itself lists, so a damaged index decides what is asked for.
// Guarded sits in the callers, which means the first exception ends the walk for that bundle.
void LoadEveryAsset(engine::AssetBundle& ab) {
    for (const std::string& name : ab.GetAllAssetNames()) {
        if (auto kind = ab.KindOf(name)) {
            auto obj = ab.LoadAsset(name, *kind);
            if (auto* p = dynamic_cast<engine::Prefab*>(obj.get())) {
                // Destroyed at once, so instances do not pile up under the shared root from one
                // input to the next.
                if (auto go = engine::Instantiate(*p, UiRoot()->transform()))
                    FuzzScene().DestroyImmediate(go.get());
            }
        }
        // Outside the kind check: the raw bytes are read for names without a known kind too.
        ab.LoadBytes(name);
    }
    ab.Unload(true);
}

// Builds a 60-byte WAV in memory: 44 bytes of header and 8 samples of 16 bits. The shifts write
// the low byte first, as the format wants, whatever the host's byte order.
std::vector<uint8_t> SampleWav() {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
    };
    // The sizes must agree with each other: 36 + 16 counts what follows the RIFF size field, 16000
    // is 8000 samples of 2 bytes a second, and the last 16 is the 8 samples written below. The
    // comma operator keeps the writes in order.
    tag("RIFF"), u32(36 + 16), tag("WAVE"), tag("fmt "), u32(16), u16(1), u16(1), u32(8000),
        u32(16000), u16(2), u16(16), tag("data"), u32(16);
    for (int i = 0; i < 8; ++i) u16(static_cast<uint16_t>(i * 1000));
    return b;
}

// A complete script state with its own loader. The loader is declared first because Create needs
// it, and members are destroyed in reverse, so the state goes before this reference to the loader.
struct LuaFixture {
    std::shared_ptr<lua::Loader> loader = std::make_shared<lua::Loader>();
    std::unique_ptr<lua::State> state;
    LuaFixture() {
        loader->SetBundleMode(true);
        state = lua::State::Create(loader);
        state->OpenCJson();
        // Empties the stack, so nothing left over from opening the JSON library is there when the
        // state starts.
        lua_settop(state->L(), 0);
        state->Start();
    }
};

}  // namespace

void Setup() {
    // The static initialiser runs the body once; later calls cost next to nothing, so a driver may
    // call Setup for each input.
    static bool done = [] {
        engine::Log::SetQuiet(true);
        engine::Log::SetCapture([](engine::LogLevel, std::string_view) {});
        engine::io::SetMaxEntryBytes(8u << 20);
        engine::ui::RegisterComponents(engine::ComponentRegistry::Get());
        engine::audio::RegisterComponents(engine::ComponentRegistry::Get());
        FuzzScene();
        return true;
    }();
    (void)done;
}

// Fuzzes the index alone. The bytes are packed into a well-formed ZIP beside fixed, valid assets,
// so mutations reach the index reader instead of failing at the archive, and an index that names
// those files gets them loaded.
void BundleIndex(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> wav = SampleWav();
    static const std::string prefab =
        R"({"name":"P","components":[{"type":"UIPanel"}],"children":[{"name":"L","components":[{"type":"UILabel","text":"a"}]}]})";
    static const std::string atlas = R"({"sprites":[{"name":"s","x":0,"y":0,"w":1,"h":1}]})";
    std::vector<engine::ZipItem> items = {
        {"__bundle.json", std::vector<uint8_t>(data, data + size), {}, false},
        {"a.txt", {'x'}, {}, false},
        {"c.prefab", std::vector<uint8_t>(prefab.begin(), prefab.end()), {}, false},
        {"d.atlas", std::vector<uint8_t>(atlas.begin(), atlas.end()), {}, false},
        {"e.wav", wav, {}, false},
    };
    std::vector<uint8_t> zip;
    if (!engine::ZipToMemory(items, zip)) return;
    Guarded([&] {
        if (auto ab = engine::AssetBundle::LoadFromMemory(std::move(zip), "index.pakka3d"))
            LoadEveryAsset(*ab);
    });
}

// Here the archive itself is the input, so headers, index and assets can all be damaged.
void Bundle(const uint8_t* data, size_t size) {
    Guarded([&] {
        if (auto ab = engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data, data + size),
                                                          "fuzz.pakka3d"))
            LoadEveryAsset(*ab);
    });
}

void Manifest(const uint8_t* data, size_t size) {
    Guarded([&] {
        auto m = engine::AssetBundleManifest::FromJson(Text(data, size), "Android");
        // Asks for the dependencies of each bundle the input lists, so the lookup runs on whatever
        // names and links it made up.
        for (const std::string& name : m->GetAllAssetBundles()) m->GetAllDependencies(name);
    });
}

void Template(const uint8_t* data, size_t size) {
    Setup();
    Guarded([&] {
        auto prefab = engine::Prefab::FromJson("fuzz.prefab", Text(data, size));
        std::string error;
        if (auto go = engine::Instantiate(*prefab, UiRoot()->transform(), &error))
            FuzzScene().DestroyImmediate(go.get());
    });
    // Outside Guarded, so it also runs when the attempt threw or Instantiate failed, and objects
    // waiting for destruction do not carry over to the next input.
    FuzzScene().ProcessDestroyQueue();
}

void Atlas(const uint8_t* data, size_t size) {
    // One small texture serves all inputs: the sprite rectangles come from the bytes, while the 16
    // x 16 size they refer to stays fixed.
    static engine::Ref<engine::Texture> texture(new engine::Texture2D(16, 16));
    Guarded([&] {
        engine::Atlas::TextureNameOf(Text(data, size));
        auto atlas = engine::Atlas::FromJson("fuzz.atlas", Text(data, size), texture);
        for (const std::string& s : atlas->GetListOfSprites()) atlas->GetSprite(s);
    });
}

void EffectJson(const uint8_t* data, size_t size) {
    // The effect reader and the card-action reader, then the generic reader the other JSON
    // formats share.
    Guarded([&] {
        // Each reader has its own Guarded block and list, so a refusal by the first does not keep
        // the bytes from the second.
        ActionList actions;
        effectjson::ReadEffect("fuzz.json", Text(data, size), actions);
    });
    Guarded([&] {
        ActionList actions;
        effectjson::ReadCardActions("fuzz.json", Text(data, size), actions);
    });
    rapidjson::Document doc;
    if (!engine::json::Parse(doc, Text(data, size))) return;
    // Walk the tree the way a reader would: the depth limit keeps this recursion bounded.
    std::function<size_t(const rapidjson::Value&)> count =
        [&](const rapidjson::Value& v) -> size_t {
        // A value counts itself plus its contents: [1, {"a": 2}] gives 4, for the array, the 1,
        // the object and the 2. Any document therefore counts at least 1.
        size_t n = 1;
        if (v.IsArray())
            for (auto& e : v.GetArray()) n += count(e);
        if (v.IsObject())
            for (auto& m : v.GetObject()) n += count(m.value);
        return n;
    };
    if (count(doc) == 0) std::abort();
}

void Settings(const uint8_t* data, size_t size) {
    // The process id in the name keeps fuzzers running side by side from overwriting each other's
    // file.
    static const std::string path = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("content-fuzz-settings-" + std::to_string(::getpid()) + ".toml");
        return p.string();
    }();
    {
        // The stream closes at the end of this block, so the bytes are on file before LoadFile
        // opens it. Truncating drops the tail of a longer earlier input.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Guarded([&] {
        ::Settings::Reset();
        // Settings are global state, hence the reset before and after. The leading :: is needed
        // because this driver has the same name as the class. GetInt is asked even when loading
        // fails.
        std::string error;
        if (::Settings::LoadFile(path, error)) ::Settings::Describe();
        ::Settings::GetInt("game.port");
    });
    ::Settings::Reset();
    std::filesystem::remove(path);
}

void FileList(const uint8_t* data, size_t size) {
    Guarded([&] {
        AssetInfoDict remote = HotUpdate::TableToDict(std::string(Text(data, size)));
        // Compared with an empty local list, so each remote entry counts as needed and both sizes
        // must match.
        std::vector<AssetInfo> need = HotUpdate::Diff(AssetInfoDict(), remote);
        int64_t total = 0;
        for (const AssetInfo& a : need) total += a.size;
        // Sizes are checked when read: none is negative, so neither is their sum.
        if (total < 0 || need.size() != remote.size()) std::abort();
        HotUpdate::ProgressText(total, total);
    });
}

// Not wrapped in Guarded: unreadable text is expected as an empty result, so an exception is not
// swallowed here.
void VersionText(const uint8_t* data, size_t size) {
    auto v = HotUpdate::ParseVersion(std::string(Text(data, size)));
    if (v && *v / 10000 < 0 && *v >= 0) std::abort();
}

void Zip(const uint8_t* data, size_t size) {
    engine::io::ZipReader zip;
    if (!zip.OpenBytes(std::vector<uint8_t>(data, data + size))) return;
    engine::io::ZipReader::Entry e;
    std::vector<char> buf(64 << 10);
    while (zip.Next(e)) {
        // Restarted for each entry, as the limit applies to one entry. After Setup that is
        // 8,388,608 bytes, even if the header claims far more. Read ends the loop with zero or a
        // negative result.
        uint64_t total = 0;
        for (int64_t n; (n = zip.Read(buf.data(), buf.size())) > 0;)
            total += static_cast<uint64_t>(n);
        // The limit holds whatever the entry declares.
        if (total > engine::io::MaxEntryBytes()) std::abort();
    }
}

void Image(const uint8_t* data, size_t size) {
    Guarded([&] {
        auto tex = engine::Texture2D::Decode("fuzz.png", std::span<const uint8_t>(data, size));
        // Decoded pixels take 4 bytes each, so under the 8 MiB limit 2048 x 1024 just fits and one
        // more row aborts. The cast comes first so that the product is worked out in 64 bits.
        if (tex &&
            static_cast<uint64_t>(tex->width()) * tex->height() * 4 > engine::io::MaxEntryBytes())
            std::abort();
    });
}

// Goes through the decoder shared by the asset kinds, with the kind fixed to audio. The result is
// dropped; the decoding itself is the test.
void Audio(const uint8_t* data, size_t size) {
    Guarded([&] {
        engine::detail::DecodeAsset("fuzz.audio", engine::AssetKind::Audio,
                                    std::vector<uint8_t>(data, data + size), 0, nullptr);
    });
}

void LuaChunk(const uint8_t* data, size_t size) {
    // A state per input: LeakSanitizer does not look inside LuaJIT's own heap, so a state kept
    // across inputs would show what it holds as leaks.
    auto lua = std::make_unique<LuaFixture>();
    // The bytes are served from memory under the file name that belongs to module "Fuzz", so they
    // take the bundle path the loader was switched to.
    lua->loader->AddBundle(
        "lua", std::make_shared<lua::MemoryBundle>(std::map<std::string, std::string, std::less<>>{
                   {"Fuzz.lua.bytes", std::string(Text(data, size))}}));
    lua_State* L = lua->state->L();
    int top = lua_gettop(L);
    // The module searcher compiles the chunk and hands it back; it is never called.
    lua_getglobal(L, "package");
    // In the Lua 5.1 interface that LuaJIT follows, package.loaders is the list of module
    // searchers; the second entry is called directly, with the module name as its argument.
    lua_getfield(L, -1, "loaders");
    lua_rawgeti(L, -1, 2);
    lua_pushliteral(L, "Fuzz");
    // The status is not looked at: a syntax error is a refusal, and whatever is left on the stack
    // goes with the settop at the end.
    lua_pcall(L, 1, 1, 0);
    // The scripts' JSON reader on the same bytes.
    lua_getglobal(L, "require");
    lua_pushliteral(L, "cjson.safe");
    if (lua_pcall(L, 1, 1, 0) == 0) {
        lua_getfield(L, -1, "decode");
        // Pushed with its length, so zero bytes do not cut the text short.
        lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
        lua_pcall(L, 1, 1, 0);
    }
    lua_settop(L, top);
}

const std::vector<Target>& Targets() {
    // Built on first call and not changed afterwards, so the pointers Find gives out stay valid.
    static const std::vector<Target> all = {
        {"bundle_index", BundleIndex},
        {"bundle", Bundle},
        {"manifest", Manifest},
        {"template", Template},
        {"atlas", Atlas},
        {"effect_json", EffectJson},
        {"settings", Settings},
        {"file_list", FileList},
        {"version_text", VersionText},
        {"zip", Zip},
        {"image", Image},
        {"audio", Audio},
        {"lua_chunk", LuaChunk},
    };
    return all;
}

// Compares the text of the names exactly and returns null for an unknown one, which the caller has
// to check.
const Target* Find(const std::string& name) {
    for (const Target& t : Targets())
        if (name == t.name) return &t;
    return nullptr;
}

}  // namespace contentfuzz
