#pragma once
// The behaviour bridge: a scene component tied to one Lua behaviour instance (a table). The
// scripts create the instance ("createBehaviour") and dispatch calls by name
// ("BehaviourCall.Call" / "BehaviourCall.CallArgs"); the component forwards its lifecycle
// steps and UI events through them. Which lifecycle steps reach Lua is chosen by the event
// mask: one bit per step (the method IDs), stored on the template as decimal text.
//
// Method IDs are declared per bridge class (BridgeClass): a class lists the IDs of the methods
// it introduces and names its base, so a derived class sees every inherited ID.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/Component.h"
#include "engine/lua/LuaValue.h"
#include "shell/script/LuaBridgeValues.h"

namespace engine {
class UIInput;
class UIScrollBar;
class UISlider;
class UIToggle;
}  // namespace engine
namespace lua {
class State;
}

namespace LuaBridge {

using MethodsMap = std::unordered_map<std::string, uint32_t>;

// What a bridge class declares: its name, its bridge base, the method IDs of the methods it
// introduces (CustomBridgeMethodAttribute) and the Lua class its behaviours derive from
// (CustomBridgeClassAttribute; informational).
struct BridgeClass {
    BridgeClass(std::string name, const BridgeClass* base,
                std::vector<std::pair<std::string, uint32_t>> methods,
                std::string inheritedFrom = {});
    std::string name;
    const BridgeClass* base;
    std::vector<std::pair<std::string, uint32_t>> methods;
    std::string InheritedFrom;

    // A declared class by name (every BridgeClass registers itself when built).
    static const BridgeClass* Find(std::string_view name);
};

// One argument or result crossing to a behaviour: nil, boolean, number, string, engine
// object or any Lua value.
class BridgeValue {
public:
    BridgeValue() = default;
    BridgeValue(std::nullptr_t) {}
    BridgeValue(bool b) : v_(b) {}
    template <typename N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>) BridgeValue(N n)
        : v_(static_cast<double>(n)) {}
    BridgeValue(const char* s) : v_(std::string(s ? s : "")) {}
    BridgeValue(std::string s) : v_(std::move(s)) {}
    BridgeValue(engine::Object* o) : v_(engine::Ref<engine::Object>(o)) {}
    template <typename T>
    BridgeValue(const engine::Ref<T>& o) : v_(engine::Ref<engine::Object>(o.get())) {}
    BridgeValue(lua::Ref r) : v_(std::move(r)) {}
    // The Lua value at `idx`: nil, booleans, numbers, strings and engine objects as themselves,
    // anything else (tables, functions, other userdata) by reference.
    static BridgeValue FromStack(lua_State* L, int idx);

    void push(lua_State* L) const;
    bool isNil() const { return std::holds_alternative<std::monostate>(v_); }
    template <typename T>
    const T* get() const {
        return std::get_if<T>(&v_);
    }
    int luaType() const;

private:
    std::variant<std::monostate, bool, double, std::string, engine::Ref<engine::Object>, lua::Ref>
        v_;
};
using BridgeArgs = std::vector<BridgeValue>;

class ILuaBridge {
public:
    virtual ~ILuaBridge() = default;
    virtual const std::string& LuaClass() const = 0;
    virtual void setLuaClass(std::string v) = 0;
    virtual const std::string& LuaClassRoot() const = 0;
    virtual void setLuaClassRoot(std::string v) = 0;
    virtual lua::Table LuaInstance() = 0;
    virtual LuaBridgeValues& GetLuaBridgeValues() = 0;
};

class ILuaBridgeBehaviour {
public:
    virtual ~ILuaBridgeBehaviour() = default;
    virtual void Awake() = 0;
    virtual void Start() = 0;
    virtual void OnEnable() = 0;
    virtual void OnDisable() = 0;
    virtual void OnDestroy() = 0;
    virtual bool CallEnabled(std::string_view methodName) = 0;
    virtual uint32_t Events() = 0;
    virtual void setEvents(uint32_t v) = 0;
};

class LuaBridgeBehaviour;

// One method called with two integers on many behaviours in a row (a list rebinding its page):
// the message handler, BehaviourCall.CallArgs and the method name are pushed once, below every
// call, and the stack is put back when the batch ends. Each call is the one
// CallLuaFunctionVoid(name, a, b) makes, errors included.
class CallBatch {
public:
    explicit CallBatch(std::string_view name);
    ~CallBatch();
    CallBatch(const CallBatch&) = delete;
    CallBatch& operator=(const CallBatch&) = delete;
    void Call(LuaBridgeBehaviour& behaviour, int a, int b);

private:
    bool Live() const;
    std::string name_;
    lua_State* L_ = nullptr;  // null: no dispatch function, each call does nothing
    std::shared_ptr<lua::StateLink> link_;
    int base_ = 0;  // the top below the three
};

class LuaBridgeBehaviour : public engine::Component, public ILuaBridge, public ILuaBridgeBehaviour {
    friend class CallBatch;

public:
    static constexpr uint32_t kAwake = 0x800000;
    static constexpr uint32_t kStart = 0x400000;
    static constexpr uint32_t kOnEnable = 0x200000;
    static constexpr uint32_t kOnDisable = 0x100000;
    static constexpr uint32_t kOnDestroy = 0x80000;

    LuaBridgeBehaviour() = default;
    ~LuaBridgeBehaviour() override;
    const char* TypeName() const override { return "LuaBridgeBehaviour"; }

    static const BridgeClass& BridgeClassInfo();
    virtual const BridgeClass& bridgeClass() const { return BridgeClassInfo(); }

    // ILuaBridge
    const std::string& LuaClass() const override { return luaClass_; }
    void setLuaClass(std::string v) override { luaClass_ = std::move(v); }
    const std::string& LuaClassRoot() const override { return luaClassRoot_; }
    void setLuaClassRoot(std::string v) override { luaClassRoot_ = std::move(v); }
    // Creates the instance on demand; empty when the scripts gave none.
    lua::Table LuaInstance() override { return createLua(); }
    LuaBridgeValues& GetLuaBridgeValues() override { return *bridgeValues_; }
    const std::shared_ptr<LuaBridgeValues>& bridgeValuesRef() const { return bridgeValues_; }
    const std::string& JsonParam() const { return jsonParam_; }

    // ILuaBridgeBehaviour; the lifecycle steps the engine runs.
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    bool CallEnabled(std::string_view methodName) override;
    uint32_t Events() override;
    void setEvents(uint32_t v) override;
    // Releases the instance: template values emptied, "Dispose" forwarded, reference dropped.
    virtual void Dispose();

    uint32_t GetMethodID(std::string_view method_name);
    static const MethodsMap& GetMethodsMap(const BridgeClass& type);
    // Releases the dispatch-function cache; the next call looks the functions up again.
    static void Clear();

    // BehaviourCall.Call(instance, name): the first result (nil for no dispatcher).
    BridgeValue CallLuaFunction(std::string_view name);
    void CallLua(std::string_view name) { CallLuaFunction(name); }
    // BehaviourCall.CallArgs(instance, name, args): `args` as one array value (a Lua list).
    BridgeValue CallLuaFunction(std::string_view name, const BridgeArgs& args);
    // BehaviourCall.CallArgs(instance, name, args...): each element a separate argument.
    void CallLuaFunctionVoid(std::string_view name, const BridgeArgs& args);
    // The same with two integers, pushed straight onto the stack: a list rebinds its cells
    // this way on every page it shows, and an argument list per call is most of its cost.
    void CallLuaFunctionVoid(std::string_view name, int a, int b);
    BridgeValue ValidatingCallLuaFunction(std::string_view name);

    // Stored on the template as "__luaClass", "__luaClassRoot", "__eventMaskString" (through
    // setEventMaskText), "__jsonParam" and "__bridgeValues".
    std::string luaClass_ = "LuaBehaviour";
    std::string luaClassRoot_ = "LuaBehaviourRoot";
    std::string jsonParam_;
    std::shared_ptr<LuaBridgeValues> bridgeValues_ = std::make_shared<LuaBridgeValues>();

    const std::string& eventMaskText() const { return eventMaskString_; }
    void setEventMaskText(std::string text) {
        eventMaskString_ = std::move(text);
        eventMaskDirty_ = true;
    }
    // Parses mask text as an unsigned 32-bit decimal number; anything else gives 0.
    static uint32_t ParseEventMask(std::string_view text);

protected:
    lua::Table createLua();
    // The destroy step around the script's "OnDestroy" (`onDestroy`): the bridge is marked
    // destroyed and disposed afterwards, also when the call throws (its error passed on).
    void DestroyAfter(const std::function<void()>& onDestroy);
    // Set by the destroy step: no instance is created afterwards.
    bool _destroyed = false;

private:
    enum class Dispatch { Call, CallArgs };
    static const lua::Function& DispatchFunction(Dispatch which);
    void EnsureInstance();
    BridgeValue Invoke(const lua::Function& fn, std::string_view name, const BridgeArgs* array,
                       const BridgeArgs* spread, bool wantResult);

    std::string eventMaskString_;
    uint32_t eventMask_ = 0;
    bool eventMaskDirty_ = true;
    const MethodsMap* methodsMap_ = nullptr;
    lua::Table luaInstance_;
    bool creating_ = false;
};

// Base of components that forward the toolkit's control events to their behaviour. The
// engine's toolkit has buttons and input fields; sliders, toggles and scroll bars are any
// component that hands over its current value.
class IntractiveLuaBehaviour : public LuaBridgeBehaviour {
public:
    const char* TypeName() const override { return "IntractiveLuaBehaviour"; }
    static const BridgeClass& BridgeClassInfo();
    const BridgeClass& bridgeClass() const override { return BridgeClassInfo(); }

    void BridgeButtonClick(engine::GameObject* go);
    void BridgeSliderChange(engine::Component* slider, float value);
    void BridgeOnToggle(engine::Component* toggle, bool isOn);
    void BridgeOnScroll(engine::Component* scrollBar, float value);
    // The toolkit's controls, their value read from them.
    void BridgeSliderChange(engine::UISlider* slider);
    void BridgeOnToggle(engine::UIToggle* toggle);
    void BridgeOnScroll(engine::UIScrollBar* scrollBar);
    // Connects the controls on this object and below it (sliders, toggles, scroll bars, inputs,
    // buttons) to the handlers above, so their changes reach the behaviour.
    void ConnectControls();
    void BridgeOnInputEndEdit(engine::UIInput* inputField);
    void BridgeOnInputChange(engine::UIInput* inputField);
    void BridgeCallCustom(std::string_view name) { CallLuaFunction(name); }

protected:
    IntractiveLuaBehaviour() = default;
};

// Inline: a list makes one call per shown cell on every page.
inline bool CallBatch::Live() const {
    return L_ && link_ && link_->L.load(std::memory_order_acquire) == L_;
}

inline void CallBatch::Call(LuaBridgeBehaviour& b, int x, int y) {
    if (!L_) return;
    lua_State* L = L_;
    int instance = lua::kNoRef;
    if (b.luaInstance_.alive()) [[likely]] {
        instance = b.luaInstance_.registryIndex();
    } else {
        b.EnsureInstance();
        if (b.luaInstance_.alive()) instance = b.luaInstance_.registryIndex();
    }
    // A script that ended the state (while making the instance, or in an earlier call) leaves
    // nothing to call.
    if (!Live()) return;
    if (!lua_checkstack(L, 6)) throw lua::Error("too many arguments for " + name_);
    lua_pushvalue(L, base_ + 2);
    if (instance != lua::kNoRef) lua_rawgeti(L, LUA_REGISTRYINDEX, instance);
    else lua_pushnil(L);
    lua_pushvalue(L, base_ + 3);
    lua_pushinteger(L, x);
    lua_pushinteger(L, y);
    lua::Function::PCallWith(L, 4, 0, base_ + 1, nullptr);
}

}  // namespace LuaBridge

// Bridge values cross to and from Lua as the Lua values they stand for.
template <>
struct lua::Stack<LuaBridge::BridgeValue> {
    static constexpr int slots = 1;
    static bool match(lua_State*, int, bool) { return true; }
    static LuaBridge::BridgeValue get(lua_State* L, int i) {
        return LuaBridge::BridgeValue::FromStack(L, i);
    }
    static void push(lua_State* L, const LuaBridge::BridgeValue& v) { v.push(L); }
};
