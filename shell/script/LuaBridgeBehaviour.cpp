/*
 * Connects engine components to Lua instances: lifecycle steps and control events become calls of
 * two Lua dispatch functions, which receive the instance, a method name and the arguments. The
 * instance is made on demand by the script's createBehaviour and released in Dispose. Lifecycle
 * steps first pass an event mask, whose bits are matched with method IDs gathered along the
 * BridgeClass chain. The dispatch functions, the error handler and recent method names are cached
 * for one Lua state and shared by the bridges, so the cache is emptied when the current state
 * changes.
 */
#include "shell/script/LuaBridgeBehaviour.h"

#include <array>

#include <cctype>
#include <charconv>
#include <map>
#include <typeindex>

#include "engine/core/GameObject.h"
#include "engine/lua/State.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UIProgressBar.h"
#include "engine/ui/UIScrollBar.h"
#include "engine/ui/UIToggle.h"
#include "shell/script/LuaManager.h"

namespace LuaBridge {

namespace {

// Created on first use, so a BridgeClass can register at any point of static initialisation, and
// never destroyed. The transparent comparison lets Find search by string_view without building a
// string.
std::map<std::string, const BridgeClass*, std::less<>>& ClassesByName() {
    static auto& classes = *new std::map<std::string, const BridgeClass*, std::less<>>();
    return classes;
}

lua::State* CurrentState() {
    if (!LuaManager::Instance) return nullptr;
    lua_State* L = LuaManager::Instance->Lua();
    return L ? lua::State::From(L) : nullptr;
}

// The dispatch functions of one state, looked up once each (a miss is kept as an empty
// function). A new state (tests, or a state created after the first was disposed) starts
// a fresh cache: references into another state are meaningless there.
struct DispatchCache {
    // `call` and `callArgs` point at values in this map. Rehashing an unordered_map does not move
    // its elements, so the pointers hold until the map is cleared.
    std::unordered_map<std::string, lua::Function> s_callFunctionMap;
    // Tells which state the references belong to; DispatchFunction compares it with the current
    // one.
    lua::LinkPtr owner;
    const lua::Function* call = nullptr;
    const lua::Function* callArgs = nullptr;
    lua::Function traceback;  // the message handler, made once rather than on every call
    // The method names called last, kept as Lua strings: a list rebinding its cells calls the
    // same name many times over, and interning it again costs a hash and a look-up each time.
    struct Name {
        std::string text;
        lua::Ref value;
    };
    std::array<Name, 4> names;
    size_t nextName = 0;
    // Leaves exactly one value on the stack, whether the name was cached or not. An unused slot
    // has an empty text, so the test for a live reference is what keeps an empty name from
    // matching it.
    void PushName(lua_State* L, std::string_view name) {
        for (const Name& n : names)
            if (n.text == name && n.value.alive()) {
                n.value.push(L);
                return;
            }
        lua_pushlstring(L, name.data(), name.size());
        // Slots are reused in turn, not by last use: with four of them, the fifth new name
        // replaces the first.
        Name& slot = names[nextName++ % names.size()];
        slot.text.assign(name);
        // Taking the reference does not pop the string, which stays on the stack as the pushed
        // value.
        slot.value = lua::Ref(L, -1);
    }
    // The rebinding call of a list, ready to push: the registry indexes of the handler, the
    // dispatch function and the method name (held by `traceback`, `*fn` and `nameRef`).
    struct Fixed {
        const lua::Function* fn = nullptr;
        std::string name;
        lua::Ref nameRef;
        int handler = lua::kNoRef, function = lua::kNoRef, method = lua::kNoRef;
    } fixed;
    // `fixed` holds bare registry indexes and a pointer into the map, so it must be emptied
    // together with the references that keep those valid.
    void Reset() {
        fixed = Fixed();
        s_callFunctionMap.clear();
        owner.reset();
        call = callArgs = nullptr;
        traceback.reset();
        for (Name& n : names) n = Name();
    }
};
DispatchCache& Cache() {
    // Never destroyed: bridges may still be torn down by static destructors at exit.
    static DispatchCache& cache = *new DispatchCache();
    return cache;
}

// The traceback message handler, made once per state rather than on every call.
void PushHandler(lua_State* L) {
    lua::Function& handler = Cache().traceback;
    // On first use the new handler stays on the stack after the reference is taken, so both paths
    // push one value.
    if (!handler.alive()) {
        lua::detail::PushTraceback(L);
        handler = lua::Function(L, -1);
        return;
    }
    handler.push(L);
}

// lua_pcall with the handler at `handler`, raising a script error as lua::Function::PCall
// does, without its per-call release of references dropped on other threads (no link: the
// looper does that every frame).
void ProtectedCall(lua_State* L, int nargs, int nresults, int handler) {
    lua::Function::PCallWith(L, nargs, nresults, handler, nullptr);
}

// Bridges keep a pointer to their class's map in methodsMap_. That works because elements of an
// unordered_map stay in place when others are added, and because this one is never destroyed.
std::unordered_map<const BridgeClass*, MethodsMap>& TypeMap() {
    static auto& s_typeMap = *new std::unordered_map<const BridgeClass*, MethodsMap>();
    return s_typeMap;
}

}  // namespace

// ---------------------------------------------------------------------------------------

BridgeClass::BridgeClass(std::string n, const BridgeClass* b,
                         std::vector<std::pair<std::string, uint32_t>> m, std::string inherited)
    : name(std::move(n)), base(b), methods(std::move(m)), InheritedFrom(std::move(inherited)) {
    // Keeps a bare pointer, so a registered class has to outlive its look-ups; the ones here are
    // function statics. Such a class is unknown to Find until its BridgeClassInfo has run once,
    // and a second class of the same name replaces the first.
    ClassesByName()[name] = this;
}

const BridgeClass* BridgeClass::Find(std::string_view n) {
    auto& classes = ClassesByName();
    auto it = classes.find(n);
    return it == classes.end() ? nullptr : it->second;
}

BridgeValue BridgeValue::FromStack(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL:
            return {};
        case LUA_TBOOLEAN:
            return BridgeValue(lua_toboolean(L, idx) != 0);
        case LUA_TNUMBER:
            return BridgeValue(lua_tonumber(L, idx));
        case LUA_TSTRING: {
            // The explicit length preserves zero bytes inside a Lua string.
            size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            return BridgeValue(std::string(s, n));
        }
        case LUA_TUSERDATA:
            // Only a box that still holds an object becomes an engine object; other userdata falls
            // through and is kept as a plain Lua reference, as tables and functions are.
            if (auto* box =
                    lua::detail::AsBox<lua::detail::ObjectBox>(L, idx, lua::detail::kObjectMagic);
                box && box->obj)
                return BridgeValue(box->obj);
            [[fallthrough]];
        default:
            return BridgeValue(lua::Ref(L, idx));
    }
}

int BridgeValue::luaType() const {
    // The cases follow the order of the alternatives in `v_`, so the two must be changed together.
    // An engine object reports userdata even if it is gone by the time push runs and arrives in
    // Lua as nil.
    switch (v_.index()) {
        case 0:
            return LUA_TNIL;
        case 1:
            return LUA_TBOOLEAN;
        case 2:
            return LUA_TNUMBER;
        case 3:
            return LUA_TSTRING;
        case 4:
            return LUA_TUSERDATA;
        default:
            return std::get<lua::Ref>(v_).type();
    }
}

void BridgeValue::push(lua_State* L) const {
    std::visit(
        [L](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) lua_pushnil(L);
            else if constexpr (std::is_same_v<V, bool>) lua_pushboolean(L, v);
            else if constexpr (std::is_same_v<V, double>) lua_pushnumber(L, v);
            else if constexpr (std::is_same_v<V, std::string>)
                lua_pushlstring(L, v.data(), v.size());
            else if constexpr (std::is_same_v<V, lua::Ref>) v.push(L);
            else lua::Push(L, v);  // engine object: as its most derived bound class, nil if gone
        },
        v_);
}

// ---------------------------------------------------------------------------------------

const BridgeClass& LuaBridgeBehaviour::BridgeClassInfo() {
    // The IDs serve as bits: CallEnabled tests them against the event mask.
    static const BridgeClass info("LuaBridgeBehaviour", nullptr,
                                  {{"Awake", kAwake},
                                   {"Start", kStart},
                                   {"OnEnable", kOnEnable},
                                   {"OnDisable", kOnDisable},
                                   {"OnDestroy", kOnDestroy}});
    return info;
}

LuaBridgeBehaviour::~LuaBridgeBehaviour() = default;

const MethodsMap& LuaBridgeBehaviour::GetMethodsMap(const BridgeClass& type) {
    auto& cache = TypeMap();
    if (auto it = cache.find(&type); it != cache.end()) return it->second;
    // Filled once per class and then shared by its bridges, so method lists must be complete
    // before the first look-up.
    MethodsMap& map = cache[&type];
    // Base first, so that a class declaring an ID again for a name it overrides wins.
    std::vector<const BridgeClass*> chain;
    // For IntractiveLuaBehaviour the chain is that class, then LuaBridgeBehaviour. Walked
    // backwards, it enters the base's five methods first, and as the derived class declares none,
    // those five are the result.
    for (const BridgeClass* c = &type; c; c = c->base) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& [method, id] : (*it)->methods) map[method] = id;
    return map;
}

uint32_t LuaBridgeBehaviour::GetMethodID(std::string_view method_name) {
    // Looked up on first use and not in a constructor, where the virtual bridgeClass() would not
    // yet reach the derived class.
    if (!methodsMap_) methodsMap_ = &GetMethodsMap(bridgeClass());
    auto it = methodsMap_->find(std::string(method_name));
    // An unknown name yields 0, which matches no bit of any mask.
    return it == methodsMap_->end() ? 0 : it->second;
}

// Accepts one decimal number with surrounding white space and an optional plus sign: " +12 " gives
// 12. Everything else gives 0, that is no events: "12x", "-1", an empty text, or "4294967296",
// which does not fit in 32 bits.
uint32_t LuaBridgeBehaviour::ParseEventMask(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    if (b < e && text[b] == '+') ++b;
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(text.data() + b, text.data() + e, v);
    if (b == e || ec != std::errc() || p != text.data() + e) return 0;
    return v;
}

uint32_t LuaBridgeBehaviour::Events() {
    // The text is parsed once after each change, not on every event. An empty text leaves the
    // number as it was.
    if (eventMaskDirty_) {
        eventMaskDirty_ = false;
        if (!eventMaskString_.empty()) eventMask_ = ParseEventMask(eventMaskString_);
    }
    return eventMask_;
}

// Goes through the text form, so the stored string and the number derived from it in Events cannot
// drift apart.
void LuaBridgeBehaviour::setEvents(uint32_t v) {
    eventMaskString_ = std::to_string(v);
    eventMaskDirty_ = true;
}

bool LuaBridgeBehaviour::CallEnabled(std::string_view methodName) {
    // Most behaviours ask for no engine steps: no name look-up then (cells enable and disable
    // on every page move).
    uint32_t events = Events();
    return events != 0 && (events & GetMethodID(methodName)) != 0;
}

void LuaBridgeBehaviour::Clear() { Cache().Reset(); }

// Returns an empty function when there is no usable state, so callers test the result before
// calling. The reference points into the cache and is valid only until the next Reset.
const lua::Function& LuaBridgeBehaviour::DispatchFunction(Dispatch which) {
    static const lua::Function none;
    lua_State* L = LuaManager::Instance ? LuaManager::Instance->Lua() : nullptr;
    if (!L) return none;
    DispatchCache& cache = Cache();
    // A different current state means the cached references belong to the old one, so they are
    // dropped before anything is looked up.
    if (!cache.owner || cache.owner->L.load(std::memory_order_acquire) != L) {
        lua::State* state = lua::State::From(L);
        if (!state || state->disposed()) return none;
        cache.Reset();
        cache.owner = state->link();
    }
    const lua::Function*& slot = which == Dispatch::Call ? cache.call : cache.callArgs;
    if (!slot) {
        const char* name =
            which == Dispatch::Call ? "BehaviourCall.Call" : "BehaviourCall.CallArgs";
        auto it = cache.s_callFunctionMap.find(name);
        if (it == cache.s_callFunctionMap.end())
            it = cache.s_callFunctionMap.emplace(name, lua::State::From(L)->GetFunction(name, true))
                     .first;
        // The slot is set after a miss too, so a function the script defines later is not noticed
        // until the cache is reset.
        slot = &it->second;
    }
    return *slot;
}

lua::Table LuaBridgeBehaviour::createLua() {
    // May leave the instance empty, for example after destruction; the caller then gets an empty
    // table reference.
    EnsureInstance();
    return luaInstance_;
}

void LuaBridgeBehaviour::EnsureInstance() {
    // While "createBehaviour" runs, the bridge has no instance yet (it asks for none again).
    if (!luaInstance_.alive() && !_destroyed && !creating_) {
        lua::State* state = CurrentState();
        lua::Function create =
            state ? state->GetFunction("createBehaviour", true) : lua::Function();
        if (!create) throw lua::Error("Lua function createBehaviour not found");
        // The flag is raised as the guard is built and lowered by its destructor, so an error
        // thrown by createBehaviour does not block later attempts.
        struct Creating {
            bool& flag;
            ~Creating() { flag = false; }
        } creating{creating_ = true};
        lua::Ref made = create.Call<lua::Ref>(this);
        // Only a table counts as an instance. With any other result the bridge stays without one,
        // and the next call asks createBehaviour again.
        if (made.alive() && made.type() == LUA_TTABLE) {
            lua_State* L = made.state();
            made.push(L);
            luaInstance_ = lua::Table(L, -1);
            lua_pop(L, 1);
        } else {
            luaInstance_.reset();
        }
    }
}

// Common path of the calls with a BridgeArgs list or none. On the stack lie the handler, the
// function, the instance or nil, and the name, followed by the arguments. `array` packs them into
// one table, giving 3 Lua arguments; `spread` pushes them singly, so three values give 2 + 3 = 5.
BridgeValue LuaBridgeBehaviour::Invoke(const lua::Function& fn, std::string_view name,
                                       const BridgeArgs* array, const BridgeArgs* spread,
                                       bool wantResult) {
    // Comes before anything is pushed or cached names are used, because it may run
    // createBehaviour, which can call back into this bridge.
    EnsureInstance();
    lua_State* L = fn.state();
    // Restores the stack height on every way out, including a thrown script error.
    lua::KeepTop keep(L);
    int extra = spread ? static_cast<int>(spread->size()) : 0;
    // Lua does not grow its stack by itself for pushes from C, so room for the spread arguments is
    // reserved first.
    if (!lua_checkstack(L, 5 + extra))
        throw lua::Error("too many arguments for " + std::string(name));
    PushHandler(L);
    int handler = lua_gettop(L);
    fn.push(L);
    // The instance is missing while createBehaviour runs and after destruction; the script then
    // receives nil in its place.
    if (luaInstance_.alive()) luaInstance_.push(L);
    else lua_pushnil(L);
    Cache().PushName(L, name);
    int nargs = 2;
    if (array) {
        lua_createtable(L, static_cast<int>(array->size()), 0);
        for (size_t i = 0; i < array->size(); ++i) {
            (*array)[i].push(L);
            // Lua lists start at 1, hence i + 1. The call pops the value, leaving the table on top
            // for the next round.
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        ++nargs;
    }
    if (spread) {
        for (const BridgeValue& v : *spread) v.push(L);
        nargs += extra;
    }
    ProtectedCall(L, nargs, wantResult ? 1 : 0, handler);
    // The result is copied or referenced here, before `keep` removes it from the stack.
    return wantResult ? BridgeValue::FromStack(L, -1) : BridgeValue();
}

BridgeValue LuaBridgeBehaviour::CallLuaFunction(std::string_view name) {
    const lua::Function& fn = DispatchFunction(Dispatch::Call);
    // Without the dispatch function nothing runs, and no instance is created either.
    if (!fn.alive()) return {};
    return Invoke(fn, name, nullptr, nullptr, true);
}

// Hands the arguments over as one Lua table, while CallLuaFunctionVoid passes them one by one to
// the same dispatch function.
BridgeValue LuaBridgeBehaviour::CallLuaFunction(std::string_view name, const BridgeArgs& args) {
    const lua::Function& fn = DispatchFunction(Dispatch::CallArgs);
    if (!fn.alive()) return {};
    return Invoke(fn, name, &args, nullptr, true);
}

void LuaBridgeBehaviour::CallLuaFunctionVoid(std::string_view name, const BridgeArgs& args) {
    const lua::Function& fn = DispatchFunction(Dispatch::CallArgs);
    if (!fn.alive()) return;
    Invoke(fn, name, nullptr, &args, false);
}

namespace {
// The registry indexes for calls of `name` through `fn`, found again for another name or a new
// state's function.
const DispatchCache::Fixed& Prepared(lua_State* L, const lua::Function& fn, std::string_view name) {
    DispatchCache::Fixed& f = Cache().fixed;
    // Comparing addresses is enough for the function, since it sits in a map whose elements do not
    // move, and Reset clears this record along with the map.
    if (f.fn != &fn || f.name != name) {
        // Pushed and popped only to make sure that the handler exists; its registry index is read
        // below.
        PushHandler(L);
        lua_pop(L, 1);
        lua_pushlstring(L, name.data(), name.size());
        // This reference keeps the string in the registry, so the bare index in `method` stays
        // usable.
        f.nameRef = lua::Ref(L, -1);
        lua_pop(L, 1);
        f.name.assign(name);
        f.fn = &fn;
        f.handler = Cache().traceback.registryIndex();
        f.function = fn.registryIndex();
        f.method = f.nameRef.registryIndex();
    }
    return f;
}
}  // namespace

// Short path for two integers: it pushes by registry index and builds neither a BridgeArgs list
// nor a name look-up in the four slots.
void LuaBridgeBehaviour::CallLuaFunctionVoid(std::string_view name, int a, int b) {
    const lua::Function& fn = DispatchFunction(Dispatch::CallArgs);
    lua_State* L = fn.state();
    if (!L) return;
    if (!luaInstance_.alive()) EnsureInstance();
    lua::KeepTop keep(L);
    if (!lua_checkstack(L, 7)) throw lua::Error("too many arguments for " + std::string(name));
    // Taken after EnsureInstance, because a nested call from createBehaviour may refill this
    // shared record for another name. Its indexes are pushed before any further Lua code runs.
    const DispatchCache::Fixed& f = Prepared(L, fn, name);
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.handler);
    int handler = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.function);
    if (luaInstance_.alive()) lua_rawgeti(L, LUA_REGISTRYINDEX, luaInstance_.registryIndex());
    else lua_pushnil(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.method);
    lua_pushinteger(L, a);
    lua_pushinteger(L, b);
    // The four arguments are the instance, the method name, `a` and `b`.
    ProtectedCall(L, 4, 0, handler);
}

// Puts the handler, the function and the method name on the stack once and leaves them there for
// the batch's lifetime, at base_ + 1 to base_ + 3. Code using the same state in between must
// therefore leave those slots in place, and nested batches have to end in reverse order.
CallBatch::CallBatch(std::string_view name) : name_(name) {
    const lua::Function& fn =
        LuaBridgeBehaviour::DispatchFunction(LuaBridgeBehaviour::Dispatch::CallArgs);
    lua_State* L = fn.state();
    if (!L) return;
    if (!lua_checkstack(L, 3)) throw lua::Error("too many arguments for " + name_);
    base_ = lua_gettop(L);
    const DispatchCache::Fixed& f = Prepared(L, fn, name);
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.handler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.function);
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.method);
    // Set after the pushes; a constructor that returns early, for want of a dispatch function,
    // leaves nothing on the stack to undo.
    L_ = L;
    link_ = Cache().owner;
}

CallBatch::~CallBatch() {
    // Cuts the stack back to its height before the three pushes, and leaves it alone once the
    // batch is no longer live.
    if (Live()) lua_settop(L_, base_);
}

// Applies the event mask; a step that is not enabled returns nil without entering Lua or creating
// an instance.
BridgeValue LuaBridgeBehaviour::ValidatingCallLuaFunction(std::string_view name) {
    return CallEnabled(name) ? CallLuaFunction(name) : BridgeValue();
}

void LuaBridgeBehaviour::Awake() { ValidatingCallLuaFunction("Awake"); }
void LuaBridgeBehaviour::Start() { ValidatingCallLuaFunction("Start"); }
void LuaBridgeBehaviour::OnEnable() { ValidatingCallLuaFunction("OnEnable"); }
void LuaBridgeBehaviour::OnDisable() { ValidatingCallLuaFunction("OnDisable"); }

void LuaBridgeBehaviour::OnDestroy() {
    DestroyAfter([this] { ValidatingCallLuaFunction("OnDestroy"); });
}

// The callback runs while `_destroyed` is still false, so the script's last event can still reach,
// or even create, the instance. The flag is set before Dispose, whose own Lua call would otherwise
// make a new instance just to dispose of it.
void LuaBridgeBehaviour::DestroyAfter(const std::function<void()>& onDestroy) {
    try {
        onDestroy();
    } catch (...) {
        // The instance is released even when the script's "OnDestroy" fails; that error is
        // the one passed on.
        _destroyed = true;
        try {
            Dispose();
        } catch (...) {
        }
        throw;
    }
    _destroyed = true;
    Dispose();
}

void LuaBridgeBehaviour::Dispose() {
    if (bridgeValues_) bridgeValues_->Dispose();
    // The instance must survive until the script's "Dispose" has received it; the guard then
    // releases it, even when that call throws.
    struct Release {
        lua::Table& instance;
        ~Release() { instance.reset(); }
    } release{luaInstance_};
    CallLuaFunction("Dispose");
}

// ---------------------------------------------------------------------------------------

const BridgeClass& IntractiveLuaBehaviour::BridgeClassInfo() {
    // Declares no methods of its own: the control events below go directly to CallLuaFunction and
    // are not subject to the event mask.
    static const BridgeClass info("IntractiveLuaBehaviour", &LuaBridgeBehaviour::BridgeClassInfo(),
                                  {});
    return info;
}

namespace {
// A null control is still reported to the script, with an empty name and, in the handlers that
// read a value, 0, false or an empty string.
std::string NameOf(const engine::Object* o) { return o ? o->name() : std::string(); }
}  // namespace

void IntractiveLuaBehaviour::BridgeButtonClick(engine::GameObject* go) {
    CallLuaFunction("OnButtonClick", {go, NameOf(go)});
}
void IntractiveLuaBehaviour::BridgeSliderChange(engine::Component* slider, float value) {
    CallLuaFunction("OnSliderChange",
                    {slider, NameOf(slider ? slider->gameObject() : nullptr), value});
}
void IntractiveLuaBehaviour::BridgeOnToggle(engine::Component* toggle, bool isOn) {
    CallLuaFunction("OnToggle", {toggle, NameOf(toggle ? toggle->gameObject() : nullptr), isOn});
}
void IntractiveLuaBehaviour::BridgeOnScroll(engine::Component* scrollBar, float value) {
    CallLuaFunction("OnScroll",
                    {scrollBar, NameOf(scrollBar ? scrollBar->gameObject() : nullptr), value});
}
void IntractiveLuaBehaviour::BridgeSliderChange(engine::UISlider* slider) {
    BridgeSliderChange(slider, slider ? slider->value() : 0.0f);
}
void IntractiveLuaBehaviour::BridgeOnToggle(engine::UIToggle* toggle) {
    BridgeOnToggle(toggle, toggle && toggle->value());
}
void IntractiveLuaBehaviour::BridgeOnScroll(engine::UIScrollBar* scrollBar) {
    BridgeOnScroll(scrollBar, scrollBar ? scrollBar->value() : 0.0f);
}

// Appends handlers to the controls found at this moment. Controls added later are not connected,
// and a second call would make each event reach Lua twice.
void IntractiveLuaBehaviour::ConnectControls() {
    engine::GameObject* go = gameObject();
    if (!go) return;
    // Each handler holds the bridge weakly: a destroyed bridge hears nothing more.
    engine::Ref<engine::Component> self(this);
    auto alive = [self] { return self && !self->destroyed(); };
    // The handlers capture this bare pointer for calling derived methods; it may be used only
    // after alive() has returned true.
    auto* me = this;
    for (auto* s : go->GetComponentsInChildren<engine::UISlider>(true))
        s->onChange.push_back([=] {
            if (alive()) me->BridgeSliderChange(s);
        });
    for (auto* t : go->GetComponentsInChildren<engine::UIToggle>(true))
        t->onChange.push_back([=] {
            if (alive()) me->BridgeOnToggle(t);
        });
    for (auto* b : go->GetComponentsInChildren<engine::UIScrollBar>(true))
        b->onChange.push_back([=] {
            if (alive()) me->BridgeOnScroll(b);
        });
    // An input gets two handlers: each change reports "OnInputChange", and a submit reports
    // "OnInputEndEdit".
    for (auto* i : go->GetComponentsInChildren<engine::UIInput>(true)) {
        i->onChange.push_back([=] {
            if (alive()) me->BridgeOnInputChange(i);
        });
        i->onSubmit.push_back([=] {
            if (alive()) me->BridgeOnInputEndEdit(i);
        });
    }
    for (auto* b : go->GetComponentsInChildren<engine::UIButton>(true)) {
        // Looked up once at connection time, because the script is given the button's GameObject,
        // where the other controls pass the component itself.
        engine::GameObject* target = b->gameObject();
        b->onClick.push_back([=] {
            if (alive()) me->BridgeButtonClick(target);
        });
    }
}

void IntractiveLuaBehaviour::BridgeOnInputEndEdit(engine::UIInput* inputField) {
    CallLuaFunction("OnInputEndEdit",
                    {inputField, NameOf(inputField ? inputField->gameObject() : nullptr),
                     inputField ? inputField->value() : std::string()});
}
void IntractiveLuaBehaviour::BridgeOnInputChange(engine::UIInput* inputField) {
    CallLuaFunction("OnInputChange",
                    {inputField, NameOf(inputField ? inputField->gameObject() : nullptr),
                     inputField ? inputField->value() : std::string()});
}

}  // namespace LuaBridge
