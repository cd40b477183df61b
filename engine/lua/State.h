#pragma once
// The Lua state: LuaJIT with the standard libraries, the module loader, the preloaded JSON
// modules, the binder's shared types and our base scripts. LuaManager's order of use:
//   auto state = lua::State::Create(loader);   // libraries, loader, int64, ByteArray, values
//   state->OpenCJson();                        // package.loaded.cjson / ["cjson.safe"]
//   lua_settop(state->L(), 0);
//   state->Start();                            // base scripts: events, coroutine helpers
//   bind::Bind...(state->L());                 // the shell's classes
//   state->Require("StartUp"); state->GetFunction("main").Call();
//   looper->SetState(state.get());
//   ...
//   state->Dispose();                          // every lua::Ref into it becomes dead

#include <memory>
#include <string>
#include <string_view>

#include "engine/lua/Loader.h"
#include "engine/lua/LuaHandles.h"

extern "C" {
// lua-cjson's openers (liblua5.1-cjson); declared here so that its header, which would
// shadow LuaJIT's lua.h, is never included.
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace lua {

class State {
public:
    // A new state with the standard libraries and the loader installed.
    static std::unique_ptr<State> Create(std::shared_ptr<Loader> loader = nullptr);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    lua_State* L() const { return L_; }
    Loader& loader() const { return *loader_; }
    const LinkPtr& link() const { return link_; }
    bool disposed() const { return L_ == nullptr; }

    // Fills the registry's "_LOADED" with "cjson" and "cjson.safe" from the native openers.
    void OpenCJson();
    // Readies the layer: runs the base scripts (events, coroutine helpers).
    void Start();
    bool started() const { return started_; }
    // Closes the state; every reference into it becomes dead. Safe to call twice.
    void Dispose();

    // Runs a chunk; errors become lua::Error (with traceback).
    void DoString(std::string_view code, const std::string& chunkName = "=(string)");
    // require(name); the module's value is returned as a reference.
    Ref Require(const std::string& name);
    // A global function by dotted name ("a.b.c" walks nested tables); an empty Function when
    // absent or not a function. With logMiss, a miss writes one log line naming it.
    Function GetFunction(std::string_view name, bool logMiss = true) const;
    Table GetTable(std::string_view name) const;
    // Full garbage collection.
    void Collect();
    // Releases references dropped on other threads (the looper calls it every frame).
    void DrainReleases() { link_->Drain(); }

    // The state of a lua_State created by Create (null for foreign states).
    static State* From(lua_State* L);

private:
    State() = default;
    lua_State* L_ = nullptr;
    std::shared_ptr<Loader> loader_;
    LinkPtr link_;
    bool started_ = false;
};

// The standard cjson preload on any state (what State::OpenCJson does).
void OpenCJson(lua_State* L);
// Value types, int64, ByteArray and MemoryStream (engine/lua/Values.cpp); Create calls it.
void OpenBuiltins(lua_State* L);

}  // namespace lua
