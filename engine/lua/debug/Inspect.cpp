// Values for the client: scopes' variables, tables paged, bound objects through the binder,
// evaluate in a frame (watch, hover, console) and setVariable.

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/lua/Binder.h"
#include "engine/lua/debug/Debugger.h"
#include "engine/lua/debug/Json.h"

namespace lua::debug {

using json::Quote;

namespace {

// Counts bytes before escaping, so the text can come out longer. A 5000-byte string shows its
// first 4096 bytes and then "... (5000 bytes)".
constexpr size_t kMaxString = 4096;  // characters of a string value shown
// Applied separately to the named and the indexed part, so an unfiltered request on a mixed table
// can return up to 1000 of both.
constexpr int kMaxChildren = 1000;   // children of one request without paging

// Decides whether a key can be written after a dot. Keywords are refused because t.end does not
// parse; such a key is shown as ["end"] instead.
bool IsIdentifier(const char* s, size_t n) {
    if (n == 0 || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (size_t i = 1; i < n; ++i)
        if (!(std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) return false;
    static const char* kKeywords[] = {"and",   "break", "do",       "else",   "elseif", "end",
                                      "false", "for",   "function", "if",     "in",     "local",
                                      "nil",   "not",   "or",       "repeat", "return", "then",
                                      "true",  "until", "while"};
    for (const char* k : kKeywords)
        if (std::strlen(k) == n && std::strncmp(k, s, n) == 0) return false;
    return true;
}

// Writes a quoted literal that PushKey can turn back into the same bytes. Only a string within the
// limit round-trips, since a cut one carries the byte count after its closing quote.
std::string LuaString(const char* s, size_t n) {
    std::string out = "\"";
    size_t shown = std::min(n, kMaxString);
    for (size_t i = 0; i < shown; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            // Three digits when a digit follows, or Lua reads that digit into the escape.
            bool digitNext = i + 1 < shown && std::isdigit(static_cast<unsigned char>(s[i + 1]));
            char buf[8];
            // Byte 1 followed by the character 2 becomes \0012; written as \12 it would read back
            // as the single byte 12.
            std::snprintf(buf, sizeof buf, digitNext ? "\\%03d" : "\\%d", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    out += "\"";
    if (shown < n) out += "... (" + std::to_string(n) + " bytes)";
    return out;
}

// Keys of the table at absolute index `idx`, whatever their kind.
int CountKeys(lua_State* X, int idx) {
    int keys = 0;
    // A nil key starts the traversal. Each round pops the value and leaves the key, which lua_next
    // needs to find the next one. The walk is raw, so no metamethod runs, and its cost grows with
    // the table.
    lua_pushnil(X);
    while (lua_next(X, idx)) {
        lua_pop(X, 1);
        ++keys;
    }
    return keys;
}

std::string Number(lua_State* X, int idx) {
    char buf[40];
    // Fourteen significant digits, as Lua's own tostring prints by default: 3 stays "3", and 0.1 +
    // 0.2 shows as "0.3".
    std::snprintf(buf, sizeof buf, "%.14g", lua_tonumber(X, idx));
    return buf;
}

// The name a table key is shown under, and how an expression reaches it.
std::string KeyName(lua_State* X, int idx) {
    // The switch on the real type matters: lua_tolstring converts a number in place, and a key
    // changed that way would confuse the lua_next loop that calls this.
    switch (lua_type(X, idx)) {
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(X, idx, &n);
            return IsIdentifier(s, n) ? std::string(s, n) : "[" + LuaString(s, n) + "]";
        }
        case LUA_TNUMBER:
            return "[" + Number(X, idx) + "]";
        case LUA_TBOOLEAN:
            return lua_toboolean(X, idx) ? "[true]" : "[false]";
        default: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "[%s: %p]", luaL_typename(X, idx),
                          lua_topointer(X, idx));
            return buf;
        }
    }
}

// Builds the expression the client can evaluate for a child. Parent "cfg" gives "cfg.name" for
// name and "cfg[3]" for [3]. Without a parent a plain key stands for itself, as a global does, and
// a bracketed key has no expression. Bracketed text containing ": 0x", the form of an address,
// gives none either.
std::string ChildExpression(const std::string& parent, const std::string& key) {
    if (parent.empty()) return key[0] == '[' ? "" : key;
    if (key[0] == '[') return key.find(": 0x") != std::string::npos ? "" : parent + key;
    return parent + "." + key;
}

// Sort order of keys: numbers, then strings, then the rest, each by their text.
struct Key {
    // 0 for numbers, 1 for strings, 2 for everything else. The number field is compared only
    // within rank 0.
    int rank;
    double number;
    std::string text;
    int slot;  // index in the keys table
    bool operator<(const Key& o) const {
        if (rank != o.rank) return rank < o.rank;
        // By value, so [2] comes before [10]; by text it would come after.
        if (rank == 0) return number < o.number;
        return text < o.text;
    }
};

}  // namespace

// Drops the stored values so Lua can collect them, and restarts the slot numbers along with the
// new table. refs_ is left alone: its Value entries still name slots of the old table, so they
// must not be used after this.
void Debugger::ClearValues() {
    nextValue_ = 1;
    if (!L_ || helperRef_ < 0) return;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, helperRef_);
    lua_newtable(L_);
    lua_setfield(L_, -2, "values");
    lua_pop(L_, 1);
}

// Leaves exactly one value on the stack: the table of values is removed from under it. An unused
// slot gives nil.
void Debugger::PushValueRef(lua_State* X, int slot) {
    PushHelper(X, "values");
    lua_rawgeti(X, -1, slot);
    lua_remove(X, -2);
}

std::string Debugger::Describe(lua_State* X, int idx, std::string* type) {
    // Made absolute because the code below pushes: with five values on the stack, -1 becomes 5.
    // Pseudo-indices such as the globals index do not survive this and must not be passed.
    idx = idx < 0 ? lua_gettop(X) + idx + 1 : idx;
    int t = lua_type(X, idx);
    if (type) *type = lua_typename(X, t);
    switch (t) {
        case LUA_TNIL:
            return "nil";
        case LUA_TBOOLEAN:
            return lua_toboolean(X, idx) ? "true" : "false";
        case LUA_TNUMBER:
            return Number(X, idx);
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(X, idx, &n);
            return LuaString(s, n);
        }
        case LUA_TFUNCTION: {
            lua_Debug ar;
            // lua_getinfo with ">" pops the function it describes, so it gets a copy.
            lua_pushvalue(X, idx);
            lua_getinfo(X, ">S", &ar);
            if (ar.what && ar.what[0] == 'C') return "function: [C]";
            return "function: " + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined);
        }
        case LUA_TTABLE: {
            size_t n = lua_objlen(X, idx);
            int keys = CountKeys(X, idx);
            char buf[96];
            // The bracket form means a pure sequence. {10, 20} is "table [2]", while {10, 20, x =
            // 1} has length 2 but three keys and is "table {3}". An empty table is "table {0}".
            if (n > 0 && static_cast<size_t>(keys) == n)
                std::snprintf(buf, sizeof buf, "table [%zu]", n);
            else std::snprintf(buf, sizeof buf, "table {%d}", keys);
            return buf;
        }
        default:
            break;
    }
    std::string cls;
    // For an object the binder knows, the class name replaces the plain Lua type name.
    if (DescribeBound(X, idx, cls) && type) *type = cls;
    // tostring through the value's own __tostring (a bound object names itself and its class).
    int top = lua_gettop(X);
    PushHelper(X, "tostring");
    lua_pushvalue(X, idx);
    // The type name is the fallback when the call fails or returns something that is not a string.
    std::string text = luaL_typename(X, idx);
    // Saved and put back rather than cleared, because VariablesJson calls this with busy_ already
    // set and still needs it afterwards.
    bool was = busy_;
    busy_ = true;
    if (lua_pcall(X, 1, 1, 0) == 0 && lua_isstring(X, -1)) text = lua_tostring(X, -1);
    busy_ = was;
    lua_settop(X, top);
    return text;
}

// Gives a value with children a number the client can ask about later, and returns 0 for a value
// that cannot be opened. The value goes into the helper's table of values, which keeps it alive
// until ClearValues, and a VarRef records its slot. Children are not read here, so cyclic tables
// cause no recursion. Every call takes a new slot, even for a value seen before.
int Debugger::ChildrenRef(lua_State* X, int idx, const std::string& evaluateName, int* indexed,
                          int* named) {
    idx = idx < 0 ? lua_gettop(X) + idx + 1 : idx;
    *indexed = *named = 0;
    int t = lua_type(X, idx);
    bool children = false;
    if (t == LUA_TTABLE) {
        size_t n = lua_objlen(X, idx);
        int keys = CountKeys(X, idx);
        *indexed = static_cast<int>(n);
        *named = keys - static_cast<int>(n);
        // With holes the length can exceed the number of keys: a table holding only 1 and 3 may
        // report length 3, and 2 - 3 would give -1.
        if (*named < 0) *named = 0;
        children = keys > 0;
        // An empty table with a metatable can still be opened, to show the metatable.
        if (!children && lua_getmetatable(X, idx)) {
            lua_pop(X, 1);
            children = true;
        }
    } else if (t == LUA_TUSERDATA) {
        std::string cls;
        std::vector<std::string> vars;
        // A bound object can be opened only when it has variables; other userdata only when it has
        // a metatable.
        if (DescribeBound(X, idx, cls, &vars)) {
            *named = static_cast<int>(vars.size());
            children = !vars.empty();
        } else if (lua_getmetatable(X, idx)) {
            lua_pop(X, 1);
            children = true;
        }
    }
    if (!children) return 0;
    int slot = nextValue_++;
    PushHelper(X, "values");
    lua_pushvalue(X, idx);
    lua_rawseti(X, -2, slot);
    lua_pop(X, 1);
    refs_.push_back({VarRef::Value, 0, slot, evaluateName});
    // The size after the push is the new entry's index plus one, which keeps 0 free for "no
    // children".
    return static_cast<int>(refs_.size());
}

// Describes one value as a protocol variable and registers it when it can be opened, so the client
// fetches deeper levels one request at a time.
std::string Debugger::VariableJson(lua_State* X, const std::string& name, int idx,
                                   const std::string& evaluateName) {
    std::string type;
    std::string value = Describe(X, idx, &type);
    int indexed = 0, named = 0;
    int ref = ChildrenRef(X, idx, evaluateName, &indexed, &named);
    std::string s = "{\"name\":" + Quote(name) + ",\"value\":" + Quote(value) +
                    ",\"type\":" + Quote(type) + ",\"variablesReference\":" + std::to_string(ref);
    // The counts let the client ask for a large table in pages. They are sent only with a
    // reference, as they mean nothing without one.
    if (ref && indexed > 0) s += ",\"indexedVariables\":" + std::to_string(indexed);
    if (ref && named > 0) s += ",\"namedVariables\":" + std::to_string(named);
    if (!evaluateName.empty()) s += ",\"evaluateName\":" + Quote(evaluateName);
    return s + "}";
}

// Lists what stands behind a reference. Locals and upvalues are read from the frame; the globals
// are first turned into a Value reference and then listed like any other table. Everything is
// shown on X, the thread that runs while stopped, even when the frame belongs to another
// coroutine.
std::string Debugger::VariablesJson(const rapidjson::Value& args, std::string& error) {
    long long ref = json::Int(args, "variablesReference");
    if (!L_ || ref < 1 || ref > static_cast<long long>(refs_.size())) {
        error = "no such variables";
        return "";
    }
    // A copy, not a reference: VariableJson below can add to refs_ and move its storage.
    VarRef r = refs_[ref - 1];
    std::string filter = json::String(args, "filter");
    int start = std::max(0, static_cast<int>(json::Int(args, "start", 0)));
    int count = static_cast<int>(json::Int(args, "count", 0));
    lua_State* X = stopped_ ? execL_ : L_;
    int top = lua_gettop(X);
    lua_checkstack(X, 64);
    std::vector<std::string> items;
    bool was = busy_;
    // Getters and __tostring run below; without this they could hit breakpoints while the client
    // is being answered.
    busy_ = true;
    // Fills ar anew from the frame's level, which lua_getlocal and lua_getinfo need before they
    // can use it.
    auto frameOk = [&](lua_Debug& ar) {
        return r.frame < static_cast<int>(frames_.size()) &&
               lua_getstack(frames_[r.frame].L, frames_[r.frame].level, &ar);
    };
    lua_Debug ar;
    if (r.kind == VarRef::Locals) {
        if (!frameOk(ar)) {
            error = "the frame is gone";
        } else {
            lua_State* F = frames_[r.frame].L;
            std::vector<std::pair<std::string, int>> locals;  // later ones shadow earlier
            for (int i = 1;; ++i) {
                // The values stay on the stack until all names are known, so room is asked for on
                // every round.
                lua_checkstack(X, 4);
                const char* name = lua_getlocal(F, &ar, i);
                if (!name) break;
                // Lua gives its internal slots, such as temporaries and loop state, names that
                // start with a parenthesis.
                if (name[0] == '(') {
                    lua_pop(F, 1);
                    continue;
                }
                if (F != X) lua_xmove(F, X, 1);
                std::string n = name;
                // Drops the earlier local of the same name. Its value stays on the stack, unused,
                // until the final lua_settop.
                locals.erase(std::remove_if(locals.begin(), locals.end(),
                                            [&](auto& l) { return l.first == n; }),
                             locals.end());
                locals.emplace_back(n, lua_gettop(X));
            }
            for (auto& [name, idx] : locals) items.push_back(VariableJson(X, name, idx, name));
        }
    } else if (r.kind == VarRef::Upvalues || r.kind == VarRef::Globals) {
        if (!frameOk(ar)) {
            error = "the frame is gone";
        } else {
            lua_State* F = frames_[r.frame].L;
            // Pushes the frame's function onto F, from where it moves to X.
            lua_getinfo(F, "f", &ar);
            if (F != X) lua_xmove(F, X, 1);
            int fn = lua_gettop(X);
            if (r.kind == VarRef::Upvalues) {
                for (int i = 1;; ++i) {
                    const char* name = lua_getupvalue(X, fn, i);
                    if (!name) break;
                    if (!*name) {  // a C function's upvalues have no names
                        lua_pop(X, 1);
                        continue;
                    }
                    items.push_back(VariableJson(X, name, lua_gettop(X), name));
                }
            } else {
                lua_getfenv(X, fn);
                // From now on this reference names the environment table itself, so later pages no
                // longer need the frame. The slot used here is the one filled by lua_rawseti
                // below, where nextValue_ is advanced.
                refs_[ref - 1] = {VarRef::Value, 0, nextValue_, ""};
                PushHelper(X, "values");
                lua_pushvalue(X, -2);
                lua_rawseti(X, -2, nextValue_++);
                lua_pop(X, 1);
                // Read again so the Value branch below lists the table within this same request.
                r = refs_[ref - 1];
            }
        }
    }
    if (r.kind == VarRef::Value && error.empty()) {
        PushValueRef(X, r.value);
        int v = lua_gettop(X);
        if (lua_istable(X, v)) {
            size_t n = lua_objlen(X, v);
            // No filter means both parts.
            bool wantNamed = filter != "indexed", wantIndexed = filter != "named";
            if (wantNamed) {
                // Holds the keys themselves, since C++ cannot keep a Lua table or function key.
                // Sorting moves only the Key records; slot leads back to the real key.
                lua_newtable(X);
                int keysAt = lua_gettop(X);
                std::vector<Key> keys;
                lua_pushnil(X);
                while (lua_next(X, v)) {
                    lua_pop(X, 1);
                    // Whole numbers from 1 to the length belong to the indexed part and would
                    // otherwise appear twice. With length 3, key 3 is skipped here, while 0, 2.5
                    // and 4 are listed as named.
                    bool arrayPart =
                        lua_type(X, -1) == LUA_TNUMBER && lua_tonumber(X, -1) >= 1 &&
                        lua_tonumber(X, -1) <= static_cast<double>(n) &&
                        lua_tonumber(X, -1) ==
                            static_cast<double>(static_cast<long long>(lua_tonumber(X, -1)));
                    if (arrayPart) continue;
                    Key k;
                    int kt = lua_type(X, -1);
                    k.rank = kt == LUA_TNUMBER ? 0 : kt == LUA_TSTRING ? 1 : 2;
                    k.number = kt == LUA_TNUMBER ? lua_tonumber(X, -1) : 0;
                    k.text = KeyName(X, -1);
                    k.slot = static_cast<int>(keys.size()) + 1;
                    lua_pushvalue(X, -1);
                    lua_rawseti(X, keysAt, k.slot);
                    keys.push_back(std::move(k));
                }
                std::sort(keys.begin(), keys.end());
                // start and count apply only when the filter names this part. Filter "named" with
                // start 20 and count 10 gives sorted keys 20 to 29, counted from 0.
                int from = filter == "named" ? start : 0;
                int limit = filter == "named" && count > 0 ? count : kMaxChildren;
                for (int i = from; i < static_cast<int>(keys.size()) && limit > 0; ++i, --limit) {
                    lua_rawgeti(X, keysAt, keys[i].slot);
                    // lua_rawget replaces this copy with the value, leaving key and value for the
                    // pop of two below. The read is raw, so no __index runs.
                    lua_pushvalue(X, -1);
                    lua_rawget(X, v);
                    items.push_back(VariableJson(X, keys[i].text, lua_gettop(X),
                                                 ChildExpression(r.evaluateName, keys[i].text)));
                    lua_pop(X, 2);
                }
                if (lua_getmetatable(X, v)) {
                    items.push_back(VariableJson(X, "(metatable)", lua_gettop(X), ""));
                    lua_pop(X, 1);
                }
            }
            if (wantIndexed) {
                int from = filter == "indexed" ? start : 0;
                int limit = filter == "indexed" && count > 0 ? count : kMaxChildren;
                // start counts from 0 and Lua from 1: start 100 with count 50 reads elements 101
                // to 150. Holes are shown as nil.
                for (int i = from + 1; i <= static_cast<int>(n) && limit > 0; ++i, --limit) {
                    lua_rawgeti(X, v, i);
                    std::string key = "[" + std::to_string(i) + "]";
                    items.push_back(
                        VariableJson(X, key, lua_gettop(X), ChildExpression(r.evaluateName, key)));
                    lua_pop(X, 1);
                }
            }
        } else if (lua_type(X, v) == LUA_TUSERDATA) {
            std::string cls;
            std::vector<std::string> vars;
            if (DescribeBound(X, v, cls, &vars)) {
                // Each variable read through the class's getter, as the scripts read it.
                for (const auto& name : vars) {
                    PushHelper(X, "get");
                    lua_pushvalue(X, v);
                    lua_pushstring(X, name.c_str());
                    if (lua_pcall(X, 2, 1, 0) != 0) {
                        // An error value need not be a string; a table, for example, converts to
                        // null here. The message then stands in for the variable's value, so one
                        // failing getter does not lose the rest of the list.
                        std::string why = lua_tostring(X, -1) ? lua_tostring(X, -1) : "?";
                        lua_pop(X, 1);
                        lua_pushstring(X, ("<" + why + ">").c_str());
                    }
                    items.push_back(VariableJson(X, name, lua_gettop(X),
                                                 ChildExpression(r.evaluateName, name)));
                    lua_pop(X, 1);
                }
            } else if (lua_getmetatable(X, v)) {
                items.push_back(VariableJson(X, "(metatable)", lua_gettop(X), ""));
                lua_pop(X, 1);
            }
        }
    }
    // Every path after busy_ was saved comes through here, errors included, so the flag and the
    // stack are restored in one place.
    busy_ = was;
    lua_settop(X, top);
    if (!error.empty()) return "";
    std::string out = "{\"variables\":[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]}";
}

// Runs `code` (an expression, or with `statements` a chunk) with the locals and upvalues of
// frame `frameIndex` (-1: the globals only) visible and assignable; leaves the results on
// the running thread's stack and returns their number, or -1 with `error`.
int Debugger::EvaluateIn(int frameIndex, const std::string& code, bool statements,
                         std::string& error) {
    if (!L_) {
        error = "no Lua state";
        return -1;
    }
    // A frame index selects execL_ even when stopped_ is false. A caller that reads the results
    // must look on the same thread, as EvaluateJson does.
    lua_State* X = (stopped_ || frameIndex >= 0) && execL_ ? execL_ : L_;
    int base = lua_gettop(X);
    lua_checkstack(X, 40);
    bool framed = frameIndex >= 0 && frameIndex < static_cast<int>(frames_.size());
    lua_Debug ar;
    lua_State* F = framed ? frames_[frameIndex].L : nullptr;
    int level = framed ? frames_[frameIndex].level : 0;
    // The frame no longer exists, so the code sees the globals only.
    if (framed && !lua_getstack(F, level, &ar)) framed = false;
    // The code does not touch the frame directly. It works on copies in vars, and whatever differs
    // from before is written back afterwards. The indices from base+1 to base+5 are fixed, so
    // nothing may be pushed between them.
    lua_newtable(X);  // base+1: vars, what the code sees and assigns
    lua_newtable(X);  // base+2: present, the names that are the frame's
    lua_newtable(X);  // base+3: before, what they held
    const int vars = base + 1, present = base + 2, before = base + 3;
    struct Slot {
        std::string name;
        bool local;
        int index;
    };
    std::vector<Slot> slots;
    // Takes the value off the stack, recording it both as the working copy and as the original.
    auto keep = [&](const std::string& name, bool local, int index) {  // value on top of X
        lua_pushvalue(X, -1);
        lua_setfield(X, before, name.c_str());
        lua_setfield(X, vars, name.c_str());
        // A table cannot hold nil, so a variable whose value is nil would look absent in vars;
        // this mark tells that the name belongs to the frame.
        lua_pushboolean(X, 1);
        lua_setfield(X, present, name.c_str());
        // The last variable of a name wins, so an assignment goes back to the one that is visible.
        slots.erase(std::remove_if(slots.begin(), slots.end(),
                                   [&](const Slot& s) { return s.name == name; }),
                    slots.end());
        slots.push_back({name, local, index});
    };
    if (framed) {
        lua_getinfo(F, "f", &ar);
        if (F != X) lua_xmove(F, X, 1);
        int fn = lua_gettop(X);
        for (int i = 1;; ++i) {
            const char* name = lua_getupvalue(X, fn, i);
            if (!name) break;
            if (!*name) {
                lua_pop(X, 1);
                continue;
            }
            keep(name, false, i);
        }
        for (int i = 1;; ++i) {  // locals after upvalues: a local shadows an upvalue
            const char* name = lua_getlocal(F, &ar, i);
            if (!name) break;
            if (F != X) lua_xmove(F, X, 1);
            if (name[0] == '(') {
                lua_pop(X, 1);
                continue;
            }
            keep(name, true, i);
        }
        lua_getfenv(X, fn);
        // Overwrites the function, so the environment sits at base+4 just as the globals do in the
        // other branch.
        lua_replace(X, fn);  // base+4: the frame's environment
    } else {
        lua_pushvalue(X, LUA_GLOBALSINDEX);
    }
    const int fenv = base + 4;
    PushHelper(X, "run");
    lua_pushlstring(X, code.data(), code.size());
    lua_pushboolean(X, statements);
    lua_pushvalue(X, vars);
    lua_pushvalue(X, present);
    lua_pushvalue(X, fenv);
    bool was = busy_;
    busy_ = true;
    int status = lua_pcall(X, 5, LUA_MULTRET, 0);
    busy_ = was;
    // lua_pcall puts its results where the helper function stood. The first is the success flag,
    // followed by the values or by the error message.
    const int okAt = base + 5;
    if (status != 0 || !lua_toboolean(X, okAt)) {
        // Two kinds of failure: the call itself failed, with the message on top, or the helper
        // returned false with the message after it.
        int at = status != 0 ? -1 : okAt + 1;
        error = lua_isstring(X, at) ? lua_tostring(X, at) : "error";
        lua_settop(X, base);
        return -1;
    }
    // Assignments to the frame's locals and upvalues go back into the frame.
    if (framed && lua_getstack(F, level, &ar)) {
        for (const Slot& s : slots) {
            lua_getfield(X, vars, s.name.c_str());
            lua_getfield(X, before, s.name.c_str());
            // Raw, so no __eq runs. Skipping unchanged names matters when the code called a
            // function that changed an upvalue itself: writing the old copy back would undo that.
            bool same = lua_rawequal(X, -1, -2);
            lua_pop(X, 1);
            if (same) {
                lua_pop(X, 1);
                continue;
            }
            if (s.local) {
                if (F != X) lua_xmove(X, F, 1);
                // Takes the value from F's stack, hence the move before it.
                lua_setlocal(F, &ar, s.index);
            } else {
                lua_getinfo(F, "f", &ar);
                if (F != X) lua_xmove(F, X, 1);
                // lua_setupvalue expects the value on top and the function below it. Other
                // closures sharing this upvalue see the change too.
                lua_insert(X, -2);
                lua_setupvalue(X, -2, s.index);
                lua_pop(X, 1);
            }
        }
    }
    int results = lua_gettop(X) - okAt;
    // Removes vars, present, before, the environment and the success flag, so the results start at
    // base+1. With the top at base+7 there are two results, which end at base+1 and base+2.
    for (int i = 0; i < 5; ++i) lua_remove(X, base + 1);
    return results;
}

// Fills in the expressions between braces: with hp at 5, "hp={hp}" becomes "hp=5". Only the first
// result is used, and a string goes in without quotes. A failing expression leaves its error
// between angle brackets, and the rest of the text is still built.
std::string Debugger::Interpolate(int frameIndex, const std::string& text) {
    std::string out;
    lua_State* X = execL_ ? execL_ : L_;
    for (size_t i = 0; i < text.size(); ++i) {
        // The first closing brace ends the expression, so it cannot contain one. An opening brace
        // without a partner is copied as it is.
        size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += text[i];
            continue;
        }
        std::string error;
        int top = lua_gettop(X);
        int n = EvaluateIn(frameIndex, text.substr(i + 1, close - i - 1), false, error);
        if (n < 0) out += "<" + error + ">";
        else if (n == 0) out += "nil";
        else if (lua_type(X, top + 1) == LUA_TSTRING) out += lua_tostring(X, top + 1);
        else out += Describe(X, top + 1, nullptr);
        lua_settop(X, top);
        i = close;
    }
    return out;
}

std::string Debugger::EvaluateJson(const rapidjson::Value& args, std::string& error) {
    std::string expression = json::String(args, "expression");
    std::string context = json::String(args, "context");
    long long frameId = json::Int(args, "frameId", 0);
    // Frame ids count from 1, so id 1 is frames_[0]. A missing or unknown id, or scripts that are
    // not stopped, means the globals only.
    int frame = stopped_ && frameId >= 1 && frameId <= static_cast<long long>(frames_.size())
                    ? static_cast<int>(frameId - 1)
                    : -1;
    // The thread EvaluateIn runs on: stopped, the one that stopped, with a frame or not.
    lua_State* X = (stopped_ || frame >= 0) && execL_ ? execL_ : L_;
    if (!X) {
        error = "no Lua state yet";
        return "";
    }
    int top = lua_gettop(X);
    // Only the console may run statements; watches and hovers must be expressions.
    int n = EvaluateIn(frame, expression, context == "repl", error);
    if (n < 0) return "";
    std::string result, type;
    int ref = 0, indexed = 0, named = 0;
    // Only a single result can be opened. Several are joined as "1, 2", and none gives an empty
    // text.
    if (n == 1) {
        result = Describe(X, top + 1, &type);
        ref = ChildrenRef(X, top + 1, expression, &indexed, &named);
    } else {
        for (int i = 0; i < n; ++i) result += (i ? ", " : "") + Describe(X, top + 1 + i, nullptr);
    }
    lua_settop(X, top);
    std::string s =
        "{\"result\":" + Quote(result) + ",\"variablesReference\":" + std::to_string(ref);
    if (!type.empty()) s += ",\"type\":" + Quote(type);
    if (ref && indexed > 0) s += ",\"indexedVariables\":" + std::to_string(indexed);
    if (ref && named > 0) s += ",\"namedVariables\":" + std::to_string(named);
    return s + "}";
}

namespace {
// A child's shown name back to its key ("count", "[3]", "[\"a b\"]", "[true]"); false when it
// names a key no expression can (a table or function key).
bool PushKey(lua_State* X, const std::string& name) {
    // Anything not in brackets is a string key as it stands. When this function returns false it
    // has pushed nothing.
    if (name.size() < 2 || name.front() != '[' || name.back() != ']') {
        lua_pushlstring(X, name.data(), name.size());
        return true;
    }
    std::string inner = name.substr(1, name.size() - 2);
    if (inner == "true" || inner == "false") {
        lua_pushboolean(X, inner == "true");
        return true;
    }
    if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"') {
        std::string s;
        for (size_t i = 1; i + 1 < inner.size(); ++i) {
            char c = inner[i];
            // A backslash right before the closing quote has nothing to escape and is kept as a
            // character.
            if (c != '\\' || i + 2 >= inner.size()) {
                s += c;
                continue;
            }
            char e = inner[++i];
            if (e == 'n') s += '\n';
            else if (e == 'r') s += '\r';
            else if (e == 't') s += '\t';
            else if (std::isdigit(static_cast<unsigned char>(e))) {
                // At most three digits, as Lua reads them, and no more than a byte.
                int v = e - '0';
                // \0012 gives byte 1 and then the character 2, the form LuaString writes when a
                // digit follows.
                for (int digits = 1; digits < 3 && i + 2 < inner.size() &&
                                     std::isdigit(static_cast<unsigned char>(inner[i + 1]));
                     ++digits)
                    v = v * 10 + (inner[++i] - '0');
                if (v > 255) return false;
                s += static_cast<char>(v);
            } else s += e;
        }
        lua_pushlstring(X, s.data(), s.size());
        return true;
    }
    char* end = nullptr;
    double d = std::strtod(inner.c_str(), &end);
    // The whole text must be a number. "table: 0x..." stops strtod at once and ends in the false
    // below.
    if (end && *end == 0 && !inner.empty()) {
        lua_pushnumber(X, d);
        return true;
    }
    return false;
}
}  // namespace

// Evaluates the new value as an expression and stores it according to the kind of reference. It
// needs the scripts stopped, since it works on execL_ and the recorded frames.
std::string Debugger::SetVariableJson(const rapidjson::Value& args, std::string& error) {
    long long refId = json::Int(args, "variablesReference");
    std::string name = json::String(args, "name");
    std::string value = json::String(args, "value");
    if (!stopped_ || refId < 1 || refId > static_cast<long long>(refs_.size())) {
        error = "no such variables";
        return "";
    }
    VarRef r = refs_[refId - 1];
    // A Value reference belongs to no frame, so its expression is evaluated in the first one when
    // there is one.
    int frame = r.kind == VarRef::Value ? (frames_.empty() ? -1 : 0) : r.frame;
    lua_State* X = execL_;
    int top = lua_gettop(X);
    int n = EvaluateIn(frame, value, false, error);
    if (n < 0) return "";
    if (n == 0) lua_pushnil(X);
    // Leaves exactly one value at top+1: further results are dropped, and no result counts as nil.
    lua_settop(X, top + 1);
    int v = top + 1;
    lua_Debug ar;
    bool done = false;
    bool frameOk = r.frame < static_cast<int>(frames_.size()) &&
                   lua_getstack(frames_[r.frame].L, frames_[r.frame].level, &ar);
    lua_State* F = frameOk ? frames_[r.frame].L : nullptr;
    if (r.kind == VarRef::Locals && frameOk) {
        int index = 0;
        for (int i = 1;; ++i) {
            const char* local = lua_getlocal(F, &ar, i);
            if (!local) break;
            // The search runs to the end so the last local of that name is taken, the same one
            // VariablesJson shows.
            if (name == local) index = i;
            lua_pop(F, 1);
        }
        if (index) {
            // lua_setlocal consumes its value, and v is still needed for the reply.
            lua_pushvalue(X, v);
            if (F != X) lua_xmove(X, F, 1);
            lua_setlocal(F, &ar, index);
            done = true;
        }
    } else if (r.kind == VarRef::Upvalues && frameOk) {
        lua_getinfo(F, "f", &ar);
        if (F != X) lua_xmove(F, X, 1);
        int fn = lua_gettop(X);
        for (int i = 1;; ++i) {
            const char* up = lua_getupvalue(X, fn, i);
            if (!up) break;
            lua_pop(X, 1);
            if (name == up) {
                lua_pushvalue(X, v);
                lua_setupvalue(X, fn, i);
                done = true;
                break;
            }
        }
        lua_settop(X, v);
    } else if (r.kind == VarRef::Globals && frameOk) {
        lua_getinfo(F, "f", &ar);
        if (F != X) lua_xmove(F, X, 1);
        lua_getfenv(X, -1);
        lua_pushlstring(X, name.data(), name.size());
        lua_pushvalue(X, v);
        // Written raw into the function's environment, so no __newindex runs. Once VariablesJson
        // has listed these globals the reference is a Value, and the branch below handles it.
        lua_rawset(X, -3);
        lua_settop(X, v);
        done = true;
    } else if (r.kind == VarRef::Value) {
        // Through the value's own __newindex: a bound object's variable goes to its setter.
        PushHelper(X, "set");
        PushValueRef(X, r.value);
        // The helper gets the object, the key and the new value, in that order.
        if (PushKey(X, name)) {
            lua_pushvalue(X, v);
            bool was = busy_;
            busy_ = true;
            if (lua_pcall(X, 3, 0, 0) != 0) {
                error = lua_tostring(X, -1) ? lua_tostring(X, -1) : "error";
            } else {
                done = true;
            }
            busy_ = was;
        } else {
            error = "that key cannot be set from here";
        }
        lua_settop(X, v);
    }
    // Reached when the name was not found or the frame is gone; a message from a setter is kept.
    if (!done && error.empty()) error = "no variable " + name + " here";
    std::string out;
    if (done) {
        std::string type;
        // The reply describes the value that was evaluated; the variable is not read back.
        std::string shown = Describe(X, v, &type);
        int indexed = 0, named = 0;
        int ref = ChildrenRef(X, v, "", &indexed, &named);
        out = "{\"value\":" + Quote(shown) + ",\"type\":" + Quote(type) +
              ",\"variablesReference\":" + std::to_string(ref) + "}";
    }
    lua_settop(X, top);
    return out;
}

}  // namespace lua::debug
