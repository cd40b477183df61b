/*
 * Resolves the names scripts pass to require into Lua source, from loose folders or from
 * registered bundles, and compiles it. Install replaces the entries of package.loaders with two
 * functions: Preload, then Searcher, which calls Loader::Find and loads what it returns. Find
 * works in one mode at a time: folders are tried in the order they were added, while bundle mode
 * derives one bundle key and one asset name from the module name. A miss is returned to require as
 * text, whereas a read or compile failure is raised as an error.
 */
#include "engine/lua/Loader.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "engine/files/Files.h"

namespace lua {

// On a miss, out keeps its former contents.
bool MemoryBundle::ReadText(std::string_view assetName, std::string& out) {
    auto it = assets_.find(assetName);
    if (it == assets_.end()) return false;
    out = it->second;
    return true;
}

// Trailing separators are dropped so that "scripts/" and "scripts" count as one folder; a lone "/"
// is kept. The order of calls is the search order, and adding a folder again does not move it.
void Loader::AddSearchPath(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    // An empty folder would turn "ui/Main" into the absolute path "/ui/Main.lua".
    if (folder.empty()) return;
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
        folders_.push_back(std::move(folder));
}

// Registering a key again swaps the bundle in place, so keys stay unique and Find can stop at the
// first match.
void Loader::AddBundle(std::string key, std::shared_ptr<ScriptBundle> bundle) {
    for (auto& [k, b] : bundles_) {
        if (k == key) {
            b = std::move(bundle);
            return;
        }
    }
    bundles_.emplace_back(std::move(key), std::move(bundle));
}

bool Loader::HasBundle(std::string_view key) const {
    return std::any_of(bundles_.begin(), bundles_.end(), [&](auto& e) { return e.first == key; });
}

std::string Loader::ModulePath(std::string_view module) {
    std::string m(module);
    // The suffix must go before dots become slashes, or "ui.Main.lua" would end up as
    // "ui/Main/lua" instead of "ui/Main".
    if (m.size() > 4 && m.compare(m.size() - 4, 4, ".lua") == 0) m.resize(m.size() - 4);
    std::replace(m.begin(), m.end(), '.', '/');
    std::replace(m.begin(), m.end(), '\\', '/');
    return m;
}

// The folder part names the bundle, in lower case and joined by underscores: "UI.Login.Main" gives
// "lua_ui_login". A module without a folder belongs to "lua".
std::string Loader::BundleKey(std::string_view module) {
    std::string path = ModulePath(module);
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return "lua";
    std::string key = "lua_" + path.substr(0, slash);
    for (char& c : key) {
        // tolower is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '/') c = '_';
    }
    return key;
}

// Only the last path part is used and its case is kept: "UI.Login.Main" gives "Main.lua.bytes".
std::string Loader::AssetName(std::string_view module) {
    std::string path = ModulePath(module);
    auto slash = path.rfind('/');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    return leaf + ".lua.bytes";
}

static bool ReadFile(const std::string& path, std::string& out) {
    auto text = engine::io::ReadText(path);
    if (!text) return false;
    out = std::move(*text);
    return true;
}

// Each failed attempt appends a line to tried, starting with a newline and tab, the form in which
// require lists its searchers' messages.
bool Loader::Find(std::string_view module, Found& found, std::string& tried) const {
    std::string path = ModulePath(module);
    // Module names are paths inside our folders and bundles, never outside them.
    bool unsafe = path.empty() || path.front() == '/' || path.find("..") != std::string::npos;
    if (unsafe) {
        tried += "\n\tno module '" + std::string(module) + "' (not a module path)";
        return false;
    }
    // The "@" tells Lua that the rest is a file name for error messages and tracebacks. It holds
    // the module path, not the folder or bundle, so messages read the same in both modes.
    found.chunkName = "@" + path + ".lua";
    if (!bundleMode_) {
        for (const auto& folder : folders_) {
            std::string file = folder + "/" + path + ".lua";
            if (ReadFile(file, found.code)) return true;
            tried += "\n\tno file '" + file + "'";
        }
        return false;
    }
    std::string key = BundleKey(module);
    std::string asset = AssetName(module);
    for (const auto& [k, bundle] : bundles_) {
        if (k != key) continue;
        if (bundle && bundle->ReadText(asset, found.code)) return true;
        tried += "\n\tno asset '" + asset + "' in bundle '" + key + "'";
        // Keys are unique, so no other bundle could match.
        return false;
    }
    tried += "\n\tno bundle '" + key + "' registered (asset '" + asset + "')";
    return false;
}

static int Searcher(lua_State* L) {
    // The upvalue is the bare Loader pointer set by Install, with no ownership behind it.
    auto* loader = static_cast<Loader*>(lua_touserdata(L, lua_upvalueindex(1)));
    size_t n = 0;
    const char* name = luaL_checklstring(L, 1, &n);
    Loader::Found found;
    std::string tried;
    bool hit = false;
    // The flag defers lua_error until the catch block has ended, so the exception object is
    // finished with before Lua unwinds the stack.
    bool failed = false;
    try {
        hit = loader->Find(std::string_view(name, n), found, tried);
    } catch (const std::exception& ex) {
        // A damaged bundle or folder: a Lua error, never a C++ exception through Lua frames.
        lua_pushfstring(L, "error reading module '%s': %s", name, ex.what());
        failed = true;
    }
    if (failed) return lua_error(L);
    if (!hit) {
        lua_pushlstring(L, tried.data(), tried.size());
        // A returned string tells require that this searcher found nothing; require adds it to its
        // final message.
        return 1;
    }
    // Binary chunks start with ESC (LuaJIT's "\x1bLJ", PUC Lua's "\x1bLua").
    bool binary = !found.code.empty() && found.code[0] == '\x1b';
    // In mode "t" luaL_loadbufferx itself rejects a binary chunk; the binary flag above only picks
    // a clearer message.
    const char* mode = loader->TrustBytecode() ? "bt" : "t";
    if (luaL_loadbufferx(L, found.code.data(), found.code.size(), found.chunkName.c_str(), mode) !=
        0) {
        // The message is copied before the pop, after which Lua may collect the string.
        std::string err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        if (binary && !loader->TrustBytecode())
            err = "a precompiled (binary) chunk is refused: only Lua source is loaded from content";
        std::string text = "error loading module '" + std::string(name, n) + "' from " +
                           found.chunkName.substr(1) + ":\n\t" + err;
        lua_pushlstring(L, text.data(), text.size());
        // Raising instead of returning text makes require stop with the real cause, such as a
        // syntax error, rather than report the module as not found.
        return lua_error(L);
    }
    return 1;
}

// package.preload's loader, less LuaJIT's search of the executable for linked bytecode (a
// dlsym per module a script requires): the same look-up and the same message.
static int Preload(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    // The preload table is read through package on each call, so entries added after Install are
    // seen.
    lua_getfield(L, lua_upvalueindex(1), "preload");
    if (!lua_istable(L, -1)) return luaL_error(L, "'package.preload' must be a table");
    lua_getfield(L, -1, name);
    if (lua_isnil(L, -1)) lua_pushfstring(L, "\n\tno field package.preload['%s']", name);
    return 1;
}

// Needs the package library to be open already; without it nothing is installed. The state keeps a
// raw pointer to this Loader, so the Loader must stay at its address for as long as scripts can
// call require.
void Loader::Install(lua_State* L) {
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // No file or C searchers: a system cjson.so (or any other .so) must never load behind
    // the preloaded modules, and bundle mode must not see loose files.
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        int n = static_cast<int>(lua_objlen(L, -1));
        // Clearing from the end keeps the list free of holes at every step. Slot 1 is overwritten
        // below rather than cleared.
        for (int i = n; i >= 2; --i) {
            lua_pushnil(L);
            lua_rawseti(L, -2, i);
        }
        // Preload takes the package table as its upvalue; here -2 is package and -1 is loaders.
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, Preload, 1);
        lua_rawseti(L, -2, 1);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, Searcher, 1);
        // Slot 2 comes after Preload, so a module registered in package.preload wins over one in a
        // folder or bundle.
        lua_rawseti(L, -2, 2);
    }
    lua_pop(L, 2);
}

}  // namespace lua
