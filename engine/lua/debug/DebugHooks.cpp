// The runtime side of the debugger: the wrappers it puts into the state, the hooks, the JIT
// switches, breakpoint hits, stepping and the stop loop.

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/debug/Debugger.h"
#include "engine/lua/debug/Json.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

namespace lua::debug {

using json::Quote;

namespace {

Debugger* active = nullptr;  // hooks are global in LuaJIT, and so is the one debugger

constexpr const char* kHelperChunk = "=debugger";

void HookFn(lua_State* L, lua_Debug* ar) {
    if (active) active->OnHook(L, ar);
}
int ChunkLoaded(lua_State* L) {
    if (active && lua_isfunction(L, 1)) active->OnChunkLoaded(L);
    return 0;
}
// Message handler of the scripts' protected calls: sees the error where it was raised and
// hands it on unchanged.
int CaughtError(lua_State* L) {
    if (active) active->OnCaughtError(L);
    lua_settop(L, 1);
    return 1;
}
int CoroutineError(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    if (active && co) active->OnCoroutineError(L, co);
    return 0;
}
void Uncaught(lua_State* L, void* context) { static_cast<Debugger*>(context)->OnUncaughtError(L); }

// Installed into the state before the game's chunks run. pcall, xpcall, coroutine.resume,
// yield and wrap get wrappers that end in a Lua return: control coming back through them
// after an error unwound frames or a coroutine switched is seen by the return hook, which
// decides again whether the line hook is needed. Chunks loaded by require or loadstring are
// recorded so that breakpoints set later can keep their functions out of the JIT.
constexpr const char kHelper[] = R"lua(
local dbg = ...
local pcall0, xpcall0, loadstring0, load0 = pcall, xpcall, loadstring, load
local setmetatable, setfenv, type, pairs, tostring0 = setmetatable, setfenv, type, pairs, tostring
local create0, resume0, yield0, wrap0, status0 = coroutine.create, coroutine.resume,
    coroutine.yield, coroutine.wrap, coroutine.status
local sort = table.sort
local onerror, coerror, loaded = dbg.onerror, dbg.coerror, dbg.loaded

local function pass(...) return ... end

pcall = function(f, ...) return pass(xpcall0(f, onerror, ...)) end
xpcall = function(f, handler, ...)
    return pass(xpcall0(f, function(e) return handler(onerror(e)) end, ...))
end

local ids = setmetatable({}, { __mode = "k" })
local byId = setmetatable({}, { __mode = "v" })
local last = 1
local function track(co)
    if ids[co] == nil then
        last = last + 1
        ids[co], byId[last] = last, co
    end
    return co
end
local function resumed(co, ok, ...)
    if not ok then coerror(co, (...)) end
    return ok, ...
end
coroutine.create = function(f) return track(create0(f)) end
coroutine.resume = function(co, ...) return resumed(co, resume0(co, ...)) end
coroutine.yield = function(...) return pass(yield0(...)) end
coroutine.wrap = function(f)
    local w = wrap0(f)
    return function(...) return pass(w(...)) end
end

local loaders = package and package.loaders
if type(loaders) == "table" and type(loaders[2]) == "function" then
    local search = loaders[2]
    loaders[2] = function(name)
        local f = search(name)
        if type(f) == "function" then loaded(f) end
        return f
    end
end
loadstring = function(s, name)
    local f, e = loadstring0(s, name)
    if f then loaded(f) end
    return f, e
end
load = function(ld, name)
    local f, e = load0(ld, name)
    if f then loaded(f) end
    return f, e
end

dbg.chunks = {}
dbg.values = {}
dbg.tostring = tostring0
dbg.idof = function(co) track(co) return ids[co] end
dbg.thread = function(id) return byId[id] end
dbg.threads = function()
    local list = {}
    for co, id in pairs(ids) do
        local s = status0(co)
        if s ~= "dead" then list[#list + 1] = { id = id, name = "coroutine " .. id .. " (" .. s .. ")" } end
    end
    sort(list, function(a, b) return a.id < b.id end)
    return list
end
dbg.set = function(t, k, v) t[k] = v end
dbg.get = function(t, k) return t[k] end
local function envOf(vars, present, fenv)
    return setmetatable({}, {
        __index = function(_, k) if present[k] then return vars[k] end return fenv[k] end,
        __newindex = function(_, k, v) if present[k] then vars[k] = v else fenv[k] = v end end,
    })
end
dbg.run = function(code, statements, vars, present, fenv)
    local f, err = loadstring0("return " .. code, "=eval")
    if not f and statements then f, err = loadstring0(code, "=eval") end
    if not f then return false, err end
    setfenv(f, envOf(vars, present, fenv))
    return pcall0(f)
end
)lua";

bool IsOurs(const char* source) {
    return source && (std::strcmp(source, kHelperChunk) == 0 || std::strcmp(source, "=eval") == 0);
}

}  // namespace

void Debugger::PushHelper(lua_State* X, const char* name) {
    lua_rawgeti(X, LUA_REGISTRYINDEX, helperRef_);
    lua_getfield(X, -1, name);
    lua_remove(X, -2);
}

void Debugger::Attach(lua_State* L) {
    if (L_) Detach(L_);
    L_ = L;
    active = this;
    int top = lua_gettop(L);
    lua_newtable(L);
    lua_pushcfunction(L, CaughtError);
    lua_setfield(L, -2, "onerror");
    lua_pushcfunction(L, CoroutineError);
    lua_setfield(L, -2, "coerror");
    lua_pushcfunction(L, ChunkLoaded);
    lua_setfield(L, -2, "loaded");
    lua_pushvalue(L, -1);
    helperRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
    if (luaL_loadbuffer(L, kHelper, sizeof kHelper - 1, kHelperChunk) != 0 ||
        (lua_insert(L, -2), lua_pcall(L, 1, 0, 0)) != 0) {
        kLog.Error("debugger: cannot install its helpers: {}",
                   (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"));
    }
    lua_settop(L, top);
    // Whether the JIT was on, to put it back as it was after stepping.
    lua_getglobal(L, "jit");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "status");
        if (lua_isfunction(L, -1) && lua_pcall(L, 0, 1, 0) == 0) jitWasOn_ = lua_toboolean(L, -1);
    }
    lua_settop(L, top);
    jitOn_ = true;
    mask_ = 0;
    lineOn_ = false;
    SetErrorObserver(L, Uncaught, this);
    // A new state (the scripts restarted): files may have changed under the breakpoints.
    std::string events;
    for (auto& [key, file] : files_) {
        std::vector<int> changed;
        VerifyFile(file, &changed);
        for (auto& bp : file.breakpoints)
            if (std::find(changed.begin(), changed.end(), bp.id) != changed.end())
                Event("breakpoint",
                      "{\"reason\":\"changed\",\"breakpoint\":" + BreakpointJson(file, bp) + "}");
    }
    BreakpointsChanged();
}

void Debugger::Detach(lua_State* L) {
    if (L != L_ || !L_) return;
    lua_sethook(L, nullptr, 0, 0);
    SetErrorObserver(L, nullptr, nullptr);
    if (helperRef_ >= 0) luaL_unref(L, LUA_REGISTRYINDEX, helperRef_);
    helperRef_ = -1;
    L_ = nullptr;
    mask_ = 0;
    lineOn_ = false;
    step_ = Step::None;
    chunkFiles_.clear();
    for (auto& c : cache_) c = CacheEntry();
    refs_.clear();
    frames_.clear();
    if (active == this) active = nullptr;
}

namespace {
bool EndsWithPath(const std::string& path, const std::string& rel) {
    if (path == rel) return true;
    return path.size() > rel.size() && path[path.size() - rel.size() - 1] == '/' &&
           path.compare(path.size() - rel.size(), rel.size(), rel) == 0;
}
std::string Joined(const std::string& root, const std::string& rel) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::path(root) / rel;
    return std::filesystem::absolute(p, ec).lexically_normal().string();
}
}  // namespace

// --- modes -----------------------------------------------------------------------------------

void Debugger::SetJit(bool on) {
    if (on == jitOn_ || !L_) return;
    jitOn_ = on;
    if (!on) {
        luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
        luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    } else if (jitWasOn_) {
        luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
    }
}

void Debugger::ApplyMode() {
    if (!L_) return;
    int mask = 0;
    if (step_ != Step::None) mask = LUA_MASKLINE;
    else if (!files_.empty()) mask = LUA_MASKCALL | LUA_MASKRET | (lineOn_ ? LUA_MASKLINE : 0);
    // Stepping needs line events in any code, and compiled traces run no hooks.
    SetJit(step_ == Step::None);
    if (mask != mask_) {
        mask_ = mask;
        lua_sethook(L_, mask ? HookFn : nullptr, mask, 0);
    }
}

void Debugger::SetLine(bool on) {
    if (lineOn_ == on) return;
    lineOn_ = on;
    if (step_ != Step::None || files_.empty()) return;
    int mask = LUA_MASKCALL | LUA_MASKRET | (on ? LUA_MASKLINE : 0);
    if (mask != mask_) {
        mask_ = mask;
        lua_sethook(L_, HookFn, mask, 0);
    }
}

void Debugger::KeepChunksOutOfJit(SourceFile& file) {
    bool off = !file.breakpoints.empty();
    if (!off && !file.jitOff) return;
    lua_State* X = L_;
    int top = lua_gettop(X);
    PushHelper(X, "chunks");
    bool changed = false;
    if (lua_istable(X, -1)) {
        lua_pushnil(X);
        while (lua_next(X, -2)) {
            if (lua_type(X, -2) == LUA_TSTRING && lua_istable(X, -1)) {
                std::string chunk = lua_tostring(X, -2);
                // Off: the chunks that resolve to the file; on again (its breakpoints are gone
                // and it is out of files_): the chunks whose name ends its path.
                bool mine =
                    off ? ResolveChunk(chunk) == &file : EndsWithPath(file.path, chunk.substr(1));
                if (mine) {
                    size_t n = lua_objlen(X, -1);
                    for (size_t i = 1; i <= n; ++i) {
                        lua_rawgeti(X, -1, static_cast<int>(i));
                        luaJIT_setmode(
                            X, -1, LUAJIT_MODE_ALLFUNC | (off ? LUAJIT_MODE_OFF : LUAJIT_MODE_ON));
                        lua_pop(X, 1);
                        changed = true;
                    }
                }
            }
            lua_pop(X, 1);
        }
    }
    lua_settop(X, top);
    file.jitOff = off;
    // Traces compiled earlier may hold the chunk's code inlined into other functions' loops.
    if (changed && off) luaJIT_setmode(X, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
}

void Debugger::OnChunkLoaded(lua_State* L) {
    lua_Debug ar;
    lua_pushvalue(L, 1);
    lua_getinfo(L, ">S", &ar);
    if (!ar.source || ar.source[0] != '@') return;
    PushHelper(L, "chunks");
    lua_getfield(L, -1, ar.source);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, ar.source);
    }
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 2);
    if (FileOf(ar.source)) luaJIT_setmode(L, 1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
}

// --- chunk names and files ---------------------------------------------------------------------

Debugger::SourceFile* Debugger::ResolveChunk(const std::string& chunk) {
    if (auto it = chunkFiles_.find(chunk); it != chunkFiles_.end()) return it->second;
    SourceFile* found = nullptr;
    if (chunk.size() > 1 && chunk[0] == '@' && !files_.empty()) {
        std::string rel = chunk.substr(1);
        // A folder the scripts load from names the file exactly; else the client's file
        // whose path ends with the chunk's (packed content built from the editor's folder).
        if (host_.sourceRoots)
            for (const auto& root : host_.sourceRoots()) {
                auto it = files_.find(Joined(root, rel));
                if (it != files_.end()) {
                    found = &it->second;
                    break;
                }
            }
        if (!found)
            for (auto& [key, file] : files_)
                if (EndsWithPath(key, rel)) {
                    found = &file;
                    break;
                }
    }
    chunkFiles_[chunk] = found;
    return found;
}

Debugger::SourceFile* Debugger::FileOf(const char* source) {
    if (!source) return nullptr;
    // By the chunk name's address first (interned, one per chunk), checked by its text since
    // a collected name's address may come back for another.
    CacheEntry& e = cache_[(reinterpret_cast<uintptr_t>(source) >> 4) & 63];
    if (e.source == source && e.name == source) return e.file;
    e.source = source;
    e.name = source;
    e.file = ResolveChunk(e.name);
    return e.file;
}

std::string Debugger::PathOfChunk(const std::string& chunk) {
    if (SourceFile* f = ResolveChunk(chunk)) return f->path;
    if (chunk.size() < 2 || chunk[0] != '@') return "";
    std::string rel = chunk.substr(1);
    std::error_code ec;
    if (std::filesystem::path(rel).is_absolute() && std::filesystem::exists(rel, ec)) return rel;
    if (host_.sourceRoots)
        for (const auto& root : host_.sourceRoots()) {
            std::string p = Joined(root, rel);
            if (std::filesystem::is_regular_file(p, ec)) return p;
        }
    return "";
}

// --- hooks -----------------------------------------------------------------------------------

void Debugger::OnHook(lua_State* L, lua_Debug* ar) {
    if (busy_ || stopped_) return;
    if (step_ != Step::None) {
        if (ar->event == LUA_HOOKLINE) OnLine(L, ar, true);
        return;
    }
    switch (ar->event) {
        case LUA_HOOKCALL:
            lua_getinfo(L, "S", ar);
            // A C function leaves the mask as it is: a Lua function it calls has its own call,
            // and its return to Lua goes through the return rule below.
            if (ar->what[0] != 'C') SetLine(FileOf(ar->source) != nullptr);
            return;
        case LUA_HOOKRET:
        case LUA_HOOKTAILRET: {
            lua_Debug up;
            if (lua_getstack(L, 1, &up)) {
                lua_getinfo(L, "S", &up);
                if (up.what[0] != 'C') {
                    SetLine(FileOf(up.source) != nullptr);
                    return;
                }
            }
            // Back into C (or out of a coroutine): the next line event decides.
            SetLine(true);
            return;
        }
        case LUA_HOOKLINE:
            OnLine(L, ar, false);
            return;
        default:
            return;
    }
}

void Debugger::OnLine(lua_State* L, lua_Debug* ar, bool stepping) {
    lua_getinfo(L, "S", ar);
    SourceFile* file = FileOf(ar->source);
    if (!stepping && !file) {
        SetLine(false);
        return;
    }
    int line = ar->currentline;
    if (file && file->lines.count(line) && CheckBreakpoints(L, *file, line)) return;
    if (stepping && !IsOurs(ar->source) && ar->what[0] != 'C' && StepDone(L))
        Stop(L, L, 0, step_ == Step::Pause ? "pause" : "step", "");
}

int Debugger::Depth(lua_State* L) const {
    lua_Debug ar;
    int n = 0;
    while (lua_getstack(L, n, &ar)) ++n;
    return n;
}

bool Debugger::StepDone(lua_State* L) {
    if (step_ == Step::In || step_ == Step::Pause) return true;
    if (L != stepL_) {
        // Another thread: only when the stepping one is no longer running (it yielded or
        // ended), which is where its caller goes on.
        lua_Debug ar;
        bool running = stepL_ && lua_status(stepL_) == 0 && lua_getstack(stepL_, 0, &ar);
        return !running;
    }
    int depth = Depth(L);
    return step_ == Step::Over ? depth <= stepDepth_ : depth < stepDepth_;
}

namespace {
// "5", ">= 5", "> 5", "== 5", "% 5": whether the hit count `hits` breaks.
bool HitBreaks(const std::string& cond, int hits) {
    size_t i = 0;
    while (i < cond.size() && cond[i] == ' ') ++i;
    std::string op;
    while (i < cond.size() && std::strchr("<>=%!", cond[i])) op += cond[i++];
    long n = std::strtol(cond.c_str() + i, nullptr, 10);
    if (op.empty() || op == ">=") return hits >= n;
    if (op == ">") return hits > n;
    if (op == "==" || op == "=") return hits == n;
    if (op == "<") return hits < n;
    if (op == "<=") return hits <= n;
    if (op == "%") return n > 0 && hits % n == 0;
    if (op == "!=") return hits != n;
    return hits >= n;
}
}  // namespace

bool Debugger::CheckBreakpoints(lua_State* L, SourceFile& file, int line) {
    std::string path = file.path;
    for (size_t i = 0; i < file.breakpoints.size(); ++i) {
        Breakpoint& bp = file.breakpoints[i];
        if (bp.line != line) continue;
        if (!bp.condition.empty() || !bp.logMessage.empty()) {
            execL_ = L;
            frames_ = {{L, 0}};
        }
        if (!bp.condition.empty()) {
            std::string error;
            int top = lua_gettop(L);
            int n = EvaluateIn(0, bp.condition, false, error);
            bool yes = n < 0 || lua_toboolean(L, top + 1);
            lua_settop(L, top);
            if (n < 0)
                OnLogLine(1, "debugger: breakpoint condition at " + path + ":" +
                                 std::to_string(line) + " failed: " + error);
            if (!yes) {
                // Frames only: the values table holds what the client expanded meanwhile.
                frames_.clear();
                continue;
            }
        }
        ++bp.hits;
        if (!bp.hitCondition.empty() && !HitBreaks(bp.hitCondition, bp.hits)) {
            frames_.clear();  // the frame of a thread that may be gone by the next stop
            continue;
        }
        if (!bp.logMessage.empty()) {
            std::string text = Interpolate(0, bp.logMessage);
            frames_.clear();
            Event("output", "{\"category\":\"console\",\"output\":" + Quote(text + "\n") +
                                ",\"source\":{\"path\":" + Quote(path) +
                                "},\"line\":" + std::to_string(line) + "}");
            continue;
        }
        frames_.clear();
        Stop(L, L, 0, "breakpoint", "", bp.id);
        return true;
    }
    return false;
}

// --- errors ------------------------------------------------------------------------------------

int Debugger::FirstLuaLevel(lua_State* L, int from) const {
    lua_Debug ar;
    for (int level = from; lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "S", &ar);
        if (ar.what[0] != 'C' && !IsOurs(ar.source)) return level;
    }
    return from;
}

void Debugger::StopForError(lua_State* exec, lua_State* inspected, int base,
                            const std::string& text, bool uncaught) {
    exceptionText_ = text;
    luaL_traceback(exec, inspected, text.c_str(), base);
    exceptionTrace_ = lua_tostring(exec, -1) ? lua_tostring(exec, -1) : text;
    lua_pop(exec, 1);
    Stop(exec, inspected, base, "exception", (uncaught ? "Uncaught error: " : "Error: ") + text);
}

namespace {
std::string ErrorText(lua_State* L, int idx) {
    if (const char* s = lua_tostring(L, idx)) return s;
    return std::string("(error object is a ") + luaL_typename(L, idx) + " value)";
}
}  // namespace

void Debugger::OnCaughtError(lua_State* L) {
    if (busy_ || stopped_ || !configured_ || !breakAll_) return;
    StopForError(L, L, FirstLuaLevel(L, 1), ErrorText(L, 1), false);
}

void Debugger::OnUncaughtError(lua_State* L) {
    if (busy_ || stopped_ || !configured_ || !(breakAll_ || breakUncaught_)) return;
    StopForError(L, L, FirstLuaLevel(L, 1), ErrorText(L, 1), true);
}

void Debugger::OnCoroutineError(lua_State* resumer, lua_State* co) {
    if (busy_ || stopped_ || !configured_ || !(breakAll_ || breakUncaught_)) return;
    // The coroutine helpers of the base scripts only log what their tasks raise: for the
    // game such an error is not caught.
    lua_Debug ar;
    bool uncaught = false;
    if (lua_getstack(resumer, FirstLuaLevel(resumer, 1), &ar)) {
        lua_getinfo(resumer, "S", &ar);
        uncaught = ar.source && std::strcmp(ar.source, "@base/coroutine.lua") == 0;
    }
    if (!breakAll_ && !uncaught) return;
    StopForError(resumer, co, FirstLuaLevel(co, 0), ErrorText(resumer, 2), uncaught);
}

// --- threads -----------------------------------------------------------------------------------

int Debugger::ThreadIdOf(lua_State* T) {
    if (T == L_ || !L_) return 1;
    lua_State* X = execL_ ? execL_ : L_;
    int top = lua_gettop(X);
    PushHelper(X, "idof");
    lua_pushthread(T);
    if (T != X) lua_xmove(T, X, 1);
    int id = 1;
    bool was = busy_;
    busy_ = true;
    if (lua_pcall(X, 1, 1, 0) == 0) id = static_cast<int>(lua_tointeger(X, -1));
    busy_ = was;
    lua_settop(X, top);
    return id;
}

lua_State* Debugger::ThreadById(int id) {
    if (id == 1 || !L_) return L_;
    lua_State* X = execL_ ? execL_ : L_;
    int top = lua_gettop(X);
    PushHelper(X, "thread");
    lua_pushinteger(X, id);
    lua_State* T = nullptr;
    bool was = busy_;
    busy_ = true;
    if (lua_pcall(X, 1, 1, 0) == 0) T = lua_tothread(X, -1);
    busy_ = was;
    lua_settop(X, top);
    return T;
}

// --- the stop ----------------------------------------------------------------------------------

void Debugger::Stop(lua_State* exec, lua_State* inspected, int base, const std::string& reason,
                    const std::string& text, int hitId) {
    stopped_ = true;
    resume_ = false;
    execL_ = exec;
    stopL_ = inspected;
    stopBase_ = base;
    step_ = Step::None;
    // No hooks while stopped: what the client evaluates runs as plain Lua.
    lua_sethook(L_, nullptr, 0, 0);
    mask_ = 0;
    int thread = ThreadIdOf(inspected);
    std::string body = "{\"reason\":" + Quote(reason) + ",\"threadId\":" + std::to_string(thread) +
                       ",\"allThreadsStopped\":true";
    if (!text.empty()) body += ",\"text\":" + Quote(text) + ",\"description\":" + Quote(text);
    if (hitId) body += ",\"hitBreakpointIds\":[" + std::to_string(hitId) + "]";
    Event("stopped", body + "}");
    if (host_.onStop) host_.onStop();
    ServeUntil(resume_);
    stopped_ = false;
    frames_.clear();
    refs_.clear();
    ClearValues();
    exceptionText_.clear();
    exceptionTrace_.clear();
    execL_ = stopL_ = nullptr;
    if (host_.onResume) host_.onResume();
    // Going on inside the function that stopped, whose chunk may have breakpoints.
    lineOn_ = true;
    ApplyMode();
}

}  // namespace lua::debug
