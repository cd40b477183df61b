/*
 * Drives the Lua binder end to end: C++ classes and functions are registered on a Lua state, short
 * Lua chunks use them, and the values or error texts that come back are compared in C++. The
 * fixture binds a plain class, a small tree of engine objects and some factory functions before
 * each test, and tests add further bindings to the same state where they need them. Many tests are
 * tables of chunks: a call records which form ran and what it received, and the record is then
 * read back through Lua. Static C++ members and the stack-check switch outlive a test, so whatever
 * changes them has to put them back.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

#include "LuaFixture.h"

namespace {

// A sender whose overloads record which form was chosen.
struct Sender {
    // Each form overwrites this with a tag and what it received, so reading s.last from Lua tells
    // which C++ function ran and with what values after conversion.
    std::string last;
    void send(int cmd, int v) { last = "int " + std::to_string(cmd) + " " + std::to_string(v); }
    // Same text as the int form but for the tag: without it 7 sent as an int and 7 sent as an
    // int64 could not be told apart.
    void send(int cmd, int64_t v) {
        last = "long " + std::to_string(cmd) + " " + std::to_string(v);
    }
    void send(int cmd, const std::string& s) { last = "string " + std::to_string(cmd) + " " + s; }
    // Leaves cmd out of the record, so s:send(300, true) gives "bool true".
    void send(int cmd, bool b) { last = std::string("bool ") + (b ? "true" : "false"); }
    void send(int cmd) { last = "cmd " + std::to_string(cmd); }
    void sendLong(int64_t v) { last = "onlylong " + std::to_string(v); }
    void sendBytes(const lua::Bytes& b) { last = "bytes " + std::to_string(b.size()); }
    // Writable from Lua, and shared by the whole process: a test that assigns it must set it back
    // to 2 for the tests that follow.
    static inline int CONNECTED_SUCCESS = 2;
    // The const is what the binding turns into a read-only variable on the Lua side.
    static inline const int LIMIT = 9;
};

// Bound with no constructor, so scripts get one only from C++: through Instance or the factory
// functions.
struct Thing : engine::Object {
    using Object::Object;
    const char* TypeName() const override { return "Thing"; }
    int depth = 3;
    std::string label = "a";
    int Twice(int v) const { return v * 2; }
    // Marks the object destroyed while Refs to it stay valid, which lets a test hold a dead object
    // and see how Lua treats it.
    void Kill() { markDestroyed(); }
    // A strong reference in static storage: unless TearDown clears it, the object would live on
    // into the next test.
    static inline engine::Ref<Thing> Instance;
};
struct Widget : Thing {
    using Thing::Thing;
    const char* TypeName() const override { return "Widget"; }
    int width = 10;
    int Width() const { return width; }
};

// Not bound itself: it arrives as its deepest bound ancestor, a Widget.
struct Gizmo : Widget {
    using Widget::Widget;
    // tostring shows such an object as "z (Widget)", so the class Lua prints is the bound one and
    // not this name.
    const char* TypeName() const override { return "Gizmo"; }
};

// Bound one level further down: pushed through a Thing pointer it arrives as a Gadget.
struct Gadget : Thing {
    using Thing::Thing;
    const char* TypeName() const override { return "Gadget"; }
};

// GoogleTest builds a new fixture object for each test, so the bindings below are registered
// afresh each time.
class BinderTest : public LuaTest {
protected:
    // The base set-up runs first because every registration here works on L. The order of the send
    // forms matters to the tests as well: the "accepts" list in error messages is expected in
    // exactly this order, so moving or adding a form means changing that text.
    void SetUp() override {
        LuaTest::SetUp();
        lua::Class<Sender>(L, "Game.Sender")
            .ctor<>()
            .method("send", lua::overload<int, int>(&Sender::send),
                    lua::overload<int, int64_t>(&Sender::send),
                    lua::overload<int, const std::string&>(&Sender::send),
                    lua::overload<int, bool>(&Sender::send), lua::overload<int>(&Sender::send))
            .method("sendLong", &Sender::sendLong)
            .method("sendBytes", &Sender::sendBytes)
            .var("last", &Sender::last)
            .staticVar("CONNECTED_SUCCESS", &Sender::CONNECTED_SUCCESS)
            .staticVar("LIMIT", &Sender::LIMIT)
            .constant("SOURCE_BAG", 1)
            .enumeration("Layer", {{"layerPop", 0}, {"layerTop", 1}});
        // Instance is bound to a function that runs at each read, so a test may set
        // Thing::Instance after this point and scripts see it. The variable name has a getter and
        // no setter, which makes it read-only; label is read-only although the C++ field is not
        // const.
        lua::Class<Thing, engine::Object>(L, "Thing")
            .method("Twice", &Thing::Twice)
            .var("depth", &Thing::depth)
            .var("name", [](const Thing& t) { return t.name(); })
            .readonly("label", &Thing::label)
            .staticVar("Instance", [] { return Thing::Instance; });
        // Naming Thing as the base is what gives a Widget depth and Twice in Lua, and lets it pass
        // where a Thing is expected.
        lua::Class<Widget, Thing>(L, "Widget")
            .method("Width", &Widget::Width)
            .var("width", &Widget::width);
        // The new object goes straight into a Ref, so it has an owner before anything is pushed to
        // Lua.
        lua::Def(L, "MakeThing",
                 [](std::string name) { return engine::Ref<Thing>(new Thing(name)); });
        // The declared return type is Ref<Thing> on purpose: the binder has to look at the object
        // itself to find that it is a Widget.
        lua::Def(L, "MakeWidget", [](std::string name) -> engine::Ref<Thing> {
            return engine::Ref<Thing>(new Widget(name));
        });
        // Adds no members of its own; being registered is enough for a Gadget to reach Lua as a
        // Gadget instead of a Thing.
        lua::Class<Gadget, Thing>(L, "Gadget");
        lua::Def(L, "MakeGadget", [](std::string name) -> engine::Ref<Thing> {
            return engine::Ref<Thing>(new Gadget(name));
        });
        // Compares the raw pointers C++ receives, so it shows object identity without going
        // through Lua's own == on userdata.
        lua::Def(L, "SameAs", [](Thing* a, Thing* b) { return a == b; });
    }
    // The static reference is dropped before the base tears down, so no object made by this test
    // is left for the next one.
    void TearDown() override {
        Thing::Instance.reset();
        LuaTest::TearDown();
    }
};

// With 7.9 no form matches exactly, and the second pass cuts it to 7 for the int form. The number
// 9007199254740991 is 2^53 - 1, the largest one sendLong takes as a plain Lua number; larger
// values have to come as int64.
TEST_F(BinderTest, OverloadsChooseByCountAndLuaTypes) {
    struct Case {
        const char* call;
        const char* chosen;
    } cases[] = {
        {"s:send(300, 7)", "int 300 7"},
        {"s:send(300, int64.new('7'))", "long 300 7"},
        {"s:send(300, 'hi')", "string 300 hi"},
        {"s:send(300, true)", "bool true"},
        {"s:send(5)", "cmd 5"},
        {"s:send(300, 7.9)", "int 300 7"},
        // Only a long form: an integral number below 2^53 is taken for it.
        {"s:sendLong(9007199254740991)", "onlylong 9007199254740991"},
        {"s:sendLong(int64.new('9223372036854775807'))", "onlylong 9223372036854775807"},
        {"s:sendBytes('abc')", "bytes 3"},
        {"s:sendBytes(ByteArray.New(5))", "bytes 5"},
    };
    Run("s = Game.Sender.New()");
    // All cases share one sender, so a call that reached no form would leave the text of the case
    // before it. Neighbouring cases expect different texts for that reason; keep it so when adding
    // one.
    for (const auto& c : cases) {
        Run(c.call);
        EXPECT_EQ(Eval<std::string>("s.last"), c.chosen) << c.call;
    }
}

// A member bound with one form first and another later (a second registration of the same
// name) keeps both: the one-form dispatcher gives way to the general one.
struct Putter {
    std::string last;
    // The two functions have different C++ names and are joined only by the Lua name "put", so the
    // overload set comes from the binder and not from C++.
    void PutInt(int n) { last = "int " + std::to_string(n); }
    void PutText(const std::string& s) { last = "text " + s; }
};

// Registers "put" twice with calls in between, so the change from one form to two happens on a
// class already in use.
TEST_F(BinderTest, AFormAddedLaterJoinsTheOverloadSet) {
    lua::Class<Putter>(L, "Putter")
        .ctor<>()
        .method("put", &Putter::PutInt)
        .var("last", &Putter::last);
    Run("p = Putter.New()");
    Run("p:put(7)");
    EXPECT_EQ(Eval<std::string>("p.last"), "int 7");
    // Only the new form is named here. The object p was made before this line, and the cases below
    // expect it to see the new form and to keep its constructor's class and the variable last.
    lua::Class<Putter>(L, "Putter").method("put", &Putter::PutText);
    // The last case takes the method out as a value and passes p by hand, which must choose a form
    // just as p:put(9) does.
    struct Case {
        const char* call;
        const char* chosen;
    } cases[] = {
        {"p:put(7)", "int 7"},
        {"p:put('x')", "text x"},
        {"p:put(7.5)", "int 7"},  // second pass: the fraction truncated
        {"local f = p.put; f(p, 9)", "int 9"},
    };
    for (const auto& c : cases) {
        Run(c.call);
        EXPECT_EQ(Eval<std::string>("p.last"), c.chosen) << c.call;
    }
    // A table fits neither the int nor the string form, in the first pass or the second.
    EXPECT_THAT(ErrorOf("p:put({})"),
                ::testing::HasSubstr("invalid arguments to method: Putter.put"));
    // One form only: its second pass and its errors go through the general path.
    lua::Def(L, "Half", [](int n) { return n / 2; });
    EXPECT_EQ(Eval<int>("Half(9)"), 4);
    // The fraction is cut before the call: 9.9 becomes 9 and 9 / 2 is 4, while rounding to 10
    // would have given 5.
    EXPECT_EQ(Eval<int>("Half(9.9)"), 4);
    // A string of digits is not turned into a number for an int parameter, although a number may
    // become a string.
    EXPECT_THAT(ErrorOf("Half('9')"), ::testing::HasSubstr("invalid arguments to method: Half"));
    EXPECT_THAT(ErrorOf("p.last = {}"),
                ::testing::HasSubstr("invalid value for variable: Putter.last"));
}

// The fixed start names the member; after it come the types given (numbers with their value,
// bound objects by class) and every parameter list the member accepts.
TEST_F(BinderTest, UnmatchedCallsNameTheMemberWhatWasGivenAndWhatItAccepts) {
    Run("s = Game.Sender.New()");
    // Registered so that one case can pass a bound object as a wrong argument and find its class
    // name, Putter, in the message.
    lua::Class<Putter>(L, "Putter").ctor<>().var("last", &Putter::last);
    Run("p = Putter.New()");
    // Follows the order in which the fixture registers the forms of send, joined by " | ".
    const std::string sendForms =
        "; accepts (int, int) | (int, int64) | (int, string) | (int, boolean) | (int)";
    // The text is split in two: start is the fixed part that is searched for, detail is what must
    // follow it directly. The value 2^53 appears as 9.007199254741e+15 because Lua prints numbers
    // with 14 significant digits.
    struct Case {
        const char* code;
        const char* start;
        std::string detail;
    } cases[] = {
        {"s:send(300, {})", "invalid arguments to method: Game.Sender.send",
         ": given (number 300, table)" + sendForms},
        {"s:send('300', 7)", "invalid arguments to method: Game.Sender.send",
         ": given (string, number 7)" + sendForms},
        {"s:send()", "invalid arguments to method: Game.Sender.send", ": given ()" + sendForms},
        {"s:send(1.5, p, int64.new(3), Vector3.New(0, 0, 0))",
         "invalid arguments to method: Game.Sender.send",
         ": given (number 1.5, Putter, int64, Vector3)"},
        {"s:sendLong(1.5)", "invalid arguments to method: Game.Sender.sendLong",
         ": given (number 1.5); accepts (int64)"},
        {"s:sendLong(2^53)", "invalid arguments to method: Game.Sender.sendLong",
         ": given (number 9.007199254741e+15); accepts (int64)"},
        {"s:sendLong(true)", "invalid arguments to method: Game.Sender.sendLong",
         ": given (boolean); accepts (int64)"},
        {"Game.Sender.send(300, 7)", "invalid arguments to method: Game.Sender.send",
         ": given (number 300, number 7) without an object to call it on (call it with ':')"},
        {"Game.Sender.New(1)", "invalid arguments to ctor method: Game.Sender.New",
         ": given (number 1); accepts ()"},
        {"p.last = {}", "invalid value for variable: Putter.last", ": expects string, given table"},
        {"p.last = nil", "invalid value for variable: Putter.last", ": expects string, given nil"},
        {"Game.Sender.CONNECTED_SUCCESS = 'x'",
         "invalid value for variable: Game.Sender.CONNECTED_SUCCESS",
         ": expects int, given string"},
    };
    for (const auto& c : cases) {
        std::string err = ErrorOf(c.code);
        // The fixed text comes first, after the caller's position where Lua has one.
        size_t at = err.find(c.start);
        EXPECT_NE(at, std::string::npos) << c.code << ": " << err;
        // Without this the offset below would wrap: npos plus a length of 42 is 41, and the wrong
        // part of the message would be compared.
        if (at == std::string::npos) continue;
        EXPECT_TRUE(at == 0 || err.substr(0, at) == "test.lua:1: ") << c.code << ": " << err;
        // A prefix match, so a case may stop early: the one with four arguments checks what was
        // given and leaves out the list of forms.
        EXPECT_THAT(err.substr(at + std::strlen(c.start)), ::testing::StartsWith(c.detail))
            << c.code;
    }
}

// Covers each kind of member that is not a method: instance and static variables, constants and
// enumerations, with what is refused on writing.
TEST_F(BinderTest, VariablesStaticsConstantsAndEnums) {
    Run("s = Game.Sender.New(); s.last = 'x'");
    EXPECT_EQ(Eval<std::string>("s.last"), "x");
    Run("Game.Sender.CONNECTED_SUCCESS = 7");
    // Read in C++ to show that the assignment reached the variable itself and not a copy kept in
    // the Lua class table.
    EXPECT_EQ(Sender::CONNECTED_SUCCESS, 7);
    EXPECT_EQ(Eval<int>("Game.Sender.CONNECTED_SUCCESS"), 7);
    EXPECT_EQ(Eval<int>("Game.Sender.LIMIT"), 9);
    EXPECT_EQ(Eval<int>("Game.Sender.SOURCE_BAG"), 1);
    EXPECT_EQ(Eval<int>("Game.Sender.Layer.layerTop"), 1);
    EXPECT_EQ(Eval<int>("Game.Sender().SOURCE_BAG"), 1);  // __call is New
    // Restores the static for later tests, which share it.
    Sender::CONNECTED_SUCCESS = 2;

    EXPECT_THAT(ErrorOf("Game.Sender.LIMIT = 1"),
                ::testing::HasSubstr("Game.Sender.LIMIT is read-only"));
    EXPECT_THAT(ErrorOf("s.last = {}"),
                ::testing::HasSubstr("invalid value for variable: Game.Sender.last"));
    Run("s.last = 5");  // a number where a string is expected, converted as Lua converts it
    EXPECT_EQ(Eval<std::string>("s.last"), "5");
    EXPECT_THAT(ErrorOf("s.nothing = 5"),
                ::testing::HasSubstr("cannot set unknown field 'nothing' on Game.Sender"));
    // Reading an unknown field gives nil while writing one is an error, so a misspelt assignment
    // is reported but a misspelt read is not.
    EXPECT_TRUE(Eval<bool>("s.nothing == nil"));
}

TEST_F(BinderTest, EngineObjectsVariablesAndReadOnly) {
    // Set before the chunk below reads Thing.Instance, since the getter returns whatever the
    // static holds at that moment.
    Thing::Instance = engine::Ref<Thing>(new Thing("hero"));
    Run("t = Thing.Instance");
    EXPECT_EQ(Eval<int>("t.depth"), 3);
    Run("t.depth = 8");
    // Checked through the C++ reference: t stands for the object itself, so a write from Lua
    // changes the one C++ sees.
    EXPECT_EQ(Thing::Instance->depth, 8);
    EXPECT_EQ(Eval<std::string>("t.name"), "hero");
    EXPECT_EQ(Eval<int>("t:Twice(21)"), 42);
    EXPECT_THAT(ErrorOf("t.label = 'b'"), ::testing::HasSubstr("Thing.label is read-only"));
    EXPECT_THAT(ErrorOf("t.name = 'b'"), ::testing::HasSubstr("Thing.name is read-only"));
    EXPECT_THAT(ErrorOf("Thing.Instance = t"), ::testing::HasSubstr("Thing.Instance is read-only"));
    EXPECT_EQ(Str("t"), "hero (Thing)");
    // The same object is the same userdata while Lua holds it (usable as a table key).
    EXPECT_TRUE(Eval<bool>("rawequal(t, Thing.Instance)"));
}

// Follows two objects from alive to destroyed. A live and a dead object differ, two dead ones are
// equal, a dead one prints as "null", and using its members raises an error.
TEST_F(BinderTest, DestroyedObjectsAreNilToVariablesAndEqualToEachOther) {
    Run("a = MakeThing('a'); b = MakeThing('b'); a2 = MakeThing('c')");
    EXPECT_FALSE(Eval<bool>("a == b"));
    Run("aa = a");
    EXPECT_TRUE(Eval<bool>("a == aa"));
    Run("ref_a = a; ref_b = b");
    // Takes C++ references to the objects the script made, so they can be destroyed from outside
    // without Lua taking part. Index -1 is the value just pushed each time.
    lua_getglobal(L, "a");
    engine::Ref<Thing> a = lua::Get<engine::Ref<Thing>>(L, -1);
    lua_getglobal(L, "b");
    engine::Ref<Thing> b = lua::Get<engine::Ref<Thing>>(L, -1);
    // Removes the two globals pushed above; the Refs hold the objects from here on.
    lua_pop(L, 2);
    a->Kill();
    EXPECT_FALSE(Eval<bool>("a == b")) << "a destroyed object differs from a live one";
    b->Kill();
    EXPECT_TRUE(Eval<bool>("a == b")) << "two destroyed objects are both absent";
    EXPECT_EQ(Str("a"), "null");

    // The whole message is compared here. Variables of a destroyed object fail as if the object
    // were nil, whereas the method call further down gets a message naming Thing.Twice.
    EXPECT_EQ(ErrorOf("local x = a.depth"), "test.lua:1: attempt to index depth on a nil value");
    EXPECT_EQ(ErrorOf("a.depth = 1"), "test.lua:1: attempt to index depth on a nil value");
    EXPECT_THAT(ErrorOf("a:Twice(1)"),
                ::testing::HasSubstr("attempt to call Thing.Twice on a destroyed object"));
    // Passing it on is allowed: the C++ side sees the destroyed object.
    EXPECT_FALSE(Eval<bool>("SameAs(a, a2)"));
    // Pushing a destroyed object gives nil.
    Thing::Instance = a;
    EXPECT_TRUE(Eval<bool>("Thing.Instance == nil"));
}

// The class an object has in Lua comes from the object, not from the pointer type it was returned
// by, and members of bound base classes are found from it.
TEST_F(BinderTest, InheritanceAndMostDerivedPush) {
    Run("w = MakeWidget('w')");  // returned as Ref<Thing>, pushed as Widget
    EXPECT_EQ(Eval<int>("w:Width()"), 10);
    EXPECT_EQ(Eval<int>("w:Twice(2)"), 4);
    EXPECT_EQ(Eval<int>("w.depth"), 3);
    Run("w.depth = 4; w.width = 11");
    // One field belongs to Thing and the other to Widget, so 4 + 11 = 15 needs both writes to have
    // landed.
    EXPECT_EQ(Eval<int>("w.depth + w.width"), 15);
    EXPECT_EQ(Str("w"), "w (Widget)");
    // An inherited method is also visible on the class table, but there is no New because the
    // Widget binding names no constructor.
    EXPECT_TRUE(Eval<bool>("Widget.Twice ~= nil and Widget.New == nil"));
    EXPECT_TRUE(Eval<bool>("SameAs(w, w)"));  // a Widget passes where a Thing is expected
    // The second argument is an engine object, and none of the forms of send takes one.
    EXPECT_THAT(ErrorOf("Game.Sender.New():send(1, w)"),
                ::testing::HasSubstr("invalid arguments to method"));
    Run("g = MakeGadget('g')");
    EXPECT_EQ(Str("g"), "g (Gadget)");
    // Binds a function that returns a Gizmo but not the class, so the binder has to climb from
    // Gizmo to Widget to find a bound one.
    lua::Def(L, "MakeGizmo", [](std::string name) -> engine::Ref<Thing> {
        return engine::Ref<Thing>(new Gizmo(name));
    });
    Run("z = MakeGizmo('z')");
    EXPECT_EQ(Str("z"), "z (Widget)") << "an unbound subclass gets its deepest bound ancestor";
    EXPECT_EQ(Eval<int>("z:Width()"), 10);
    EXPECT_EQ(Eval<int>("g:Twice(5)"), 10);
}

// Counts references to show when Lua's hold on an object begins and ends.
TEST_F(BinderTest, UserdataHoldsEngineObjectsUntilCollected) {
    engine::Ref<Thing> t(new Thing("kept"));
    lua::Push(L, t);
    lua_setglobal(L, "kept");
    Run("again = Thing.Instance; kept2 = kept");
    // The count is one for t and one for the userdata. The globals kept and kept2 name the same
    // userdata, so a second name adds nothing.
    EXPECT_EQ(t->refCount(), 2) << "one strong reference for the one userdata";
    // Both names must go, or the userdata stays reachable and the collection below releases
    // nothing.
    Run("kept = nil; kept2 = nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(t->refCount(), 1) << "released when the userdata is collected";
}

// Callbacks: Lua functions as std::function, kept by reference and released with it.
struct Net {
    // Empty until a script sets it. Setting it again destroys the function held before, and that
    // is what lets go of the Lua function behind it.
    std::function<void(int)> onState;
    std::function<void(int, std::string)> onMsg;
    std::function<void()> onDone;
    std::function<void(Thing*)> onThing;
    void setStateChangeCall(std::function<void(int)> f) { onState = std::move(f); }
    void setReceive(std::function<void(int, std::string)> f) { onMsg = std::move(f); }
    void setDone(std::function<void()> f) { onDone = std::move(f); }
    void setThing(std::function<void(Thing*)> f) { onThing = std::move(f); }
};

TEST_F(BinderTest, CallbacksAreKeptAndReleased) {
    // Lua is given its address, so it must outlive any script that uses net. The state is disposed
    // of before this goes out of scope, so the callbacks still held here are destroyed after their
    // state.
    Net net;
    lua::Class<Net>(L, "Net")
        .method("setStateChangeCall", &Net::setStateChangeCall)
        .method("setReceive", &Net::setReceive)
        .method("setDone", &Net::setDone)
        .method("setThing", &Net::setThing);
    lua::Push(L, &net);
    lua_setglobal(L, "net");
    // The functions are not stored anywhere in Lua, so after the collection at the end only the
    // references held from C++ can keep them callable.
    Run(R"(
        got = {}
        net:setStateChangeCall(function(s) got[#got + 1] = 'state ' .. s end)
        net:setReceive(function(cmd, body) got[#got + 1] = cmd .. ':' .. body end)
        net:setDone(function() got[#got + 1] = 'done' end)
        net:setThing(function(t) got[#got + 1] = t.name end)
        collectgarbage()
    )");
    // Stops the test here if one is missing, since calling an empty std::function throws.
    ASSERT_TRUE(net.onState && net.onMsg && net.onDone && net.onThing);
    net.onState(2);
    net.onMsg(101, "body");
    net.onDone();
    engine::Ref<Thing> t(new Thing("cell"));
    net.onThing(t.get());
    EXPECT_EQ(Eval<std::string>("table.concat(got, ',')"), "state 2,101:body,done,cell");

    // Errors reach the C++ caller with a traceback.
    Run("net:setDone(function() error('boom') end)");
    // Caught by hand instead of with EXPECT_THROW because both the message and the traceback are
    // looked at.
    try {
        net.onDone();
        FAIL() << "no error";
    } catch (const lua::Error& e) {
        EXPECT_THAT(e.message(), ::testing::HasSubstr("boom"));
        EXPECT_THAT(e.traceback(), ::testing::HasSubstr("stack traceback"));
    }

    // A released callback frees its registry slot; nil clears it.
    Run("weak = setmetatable({}, {__mode = 'v'}); local f = function() end; weak[1] = f; "
        "net:setDone(f)");
    // The function was local to the chunk that has ended, and an entry in a weak table does not
    // keep its value alive, so only net.onDone is left to hold it.
    Run("collectgarbage()");
    EXPECT_TRUE(Eval<bool>("weak[1] ~= nil")) << "held by the C++ side";
    Run("net:setDone(nil)");
    // Passing nil has to give an empty std::function, not one that holds nil and fails when
    // called, so C++ code can test it as a bool.
    EXPECT_FALSE(net.onDone);
    Run("collectgarbage()");
    EXPECT_TRUE(Eval<bool>("weak[1] == nil")) << "released with the std::function";

    // After the state is gone, a kept callback throws instead of touching freed memory.
    state->Dispose();
    // onState was set at the start and never replaced, so it still refers to the disposed state.
    EXPECT_THROW(net.onState(1), lua::Error);
}

// The message carries the bound name in front of the exception's own text, so a script's log shows
// which function failed.
TEST_F(BinderTest, CppExceptionsBecomeLuaErrors) {
    lua::Def(L, "Fail", [](int) -> int { throw std::runtime_error("no such panel"); });
    EXPECT_THAT(ErrorOf("Fail(1)"), ::testing::HasSubstr("Fail: no such panel"));
    // pcall gives false and the message, two values; a stray value left by the binding would make
    // it more.
    EXPECT_EQ(Eval<int>("select('#', pcall(Fail, 1))"), 2);
}

}  // namespace

namespace {

TEST_F(BinderTest, ListsAndMapsCrossAsTables) {
    lua::Def(L, "Sum", [](const std::vector<int>& v) {
        int s = 0;
        for (int x : v) s += x;
        return s;
    });
    lua::Def(L, "Names", [] { return std::vector<std::string>{"a", "b"}; });
    lua::Def(L, "Ages", [] { return std::map<std::string, int>{{"x", 1}, {"y", 2}}; });
    // Returns the number of entries, so two keys that became the same string would show as a
    // smaller count.
    lua::Def(L, "Keys", [](const std::unordered_map<std::string, int>& m) {
        return static_cast<int>(m.size());
    });
    EXPECT_EQ(Eval<int>("Sum({1, 2, 3})"), 6);
    EXPECT_EQ(Eval<int>("Sum({})"), 0);
    EXPECT_EQ(Eval<std::string>("table.concat(Names(), ',')"), "a,b");
    EXPECT_EQ(Eval<int>("Ages().y"), 2);
    EXPECT_EQ(Eval<int>("Keys({p = 1, q = 2})"), 2);
    // One element that does not convert refuses the whole table; the function is not called with
    // the part that did.
    EXPECT_THAT(ErrorOf("Sum({1, 'x'})"), ::testing::HasSubstr("invalid arguments to method: Sum"));
    // A boolean key has no string form in the binder, unlike the numbers in the last case.
    EXPECT_THAT(ErrorOf("Keys({[true] = 1})"),
                ::testing::HasSubstr("invalid arguments to method: Keys"));
    // Number keys become strings on a copy, so the walk over the table goes on.
    EXPECT_EQ(Eval<int>("Keys({[1] = 1, [2.5] = 2, x = 3})"), 3);
}

}  // namespace

namespace {

// Number rules at the overload boundary: a 32-bit parameter takes only numbers inside its
// range where forms must be told apart, the long form takes what does not fit, a string
// parameter takes a number only after every exact form failed. A function of one form narrows
// an integral number outside its range as a C cast does.
TEST_F(BinderTest, NumbersPickTheFormTheyFit) {
    // std::to_string promotes the byte to int, so the result shows its number and not a character.
    lua::Def(L, "Byte", [](uint8_t b) { return std::string("byte ") + std::to_string(b); });
    lua::Def(L, "Unsigned", [](uint32_t u) { return std::string("uint ") + std::to_string(u); });
    lua::Def(L, "OnlyInt", [](int v) { return std::string("int ") + std::to_string(v); });
    lua::Def(L, "Role", [](const std::string& a, const std::string& b, std::string_view c) {
        return a + "|" + b + "|" + std::string(c);
    });
    // Two forms, so the range of int decides between them: 2^40 does not fit and goes to the
    // string form, where OnlyInt, with one form, narrows it.
    lua::Def(
        L, "Either", [](int v) { return std::string("int ") + std::to_string(v); },
        [](const std::string& s) { return std::string("string ") + s; });
    Run("s = Game.Sender.New()");
    // The edges of int are tried from both sides: 2^31 - 1 and -2^31 stay with the int form, 2^31
    // and -2^31 - 1 go to the long one. With one form the low bits are kept: 2^40 has 32 zero bits
    // at the bottom and gives 0, 256 gives 0 as a byte, and -1 gives 255.
    struct Case {
        const char* call;
        const char* result;  // the chosen form, or the error's text
    } cases[] = {
        {"s:send(400, 2^40) return s.last", "long 400 1099511627776"},
        {"s:send(400, 2^31) return s.last", "long 400 2147483648"},
        {"s:send(400, -2^31) return s.last", "int 400 -2147483648"},
        {"s:send(400, 2^31 - 1) return s.last", "int 400 2147483647"},
        {"s:send(400, -2^31 - 1) return s.last", "long 400 -2147483649"},
        {"s:send(400, 7) return s.last", "int 400 7"},
        {"s:send(400, 7.5) return s.last", "int 400 7"},  // a fraction, second pass
        {"s:send(400, 'x') return s.last", "string 400 x"},
        {"s:send(2^31, 7)", "invalid arguments to method: Game.Sender.send"},
        {"s:send(400, 2^53) return s.last",
         "string 400 9.007199254741e+15"},  // too big for either: as Lua prints it
        {"return OnlyInt(2^40)", "int 0"},
        {"return OnlyInt(0/0)", "invalid arguments to method: OnlyInt"},
        {"return OnlyInt(-7.9)", "int -7"},
        {"return Byte(255)", "byte 255"},
        {"return Byte(256)", "byte 0"},
        {"return Byte(-1)", "byte 255"},
        {"return Unsigned(4294967295)", "uint 4294967295"},
        {"return Unsigned(-1)", "uint 4294967295"},
        {"return Role('1', 2, 3.5)", "1|2|3.5"},
        // A negative zero made by tonumber: LuaJIT's arm64 build (dual-number mode) folds the
        // literal -0 into the integer 0.
        {"return Role(1e15, 1e16, tonumber('-0'))", "1e+15|1e+16|-0"},
        {"return Role('1', true, 'x')", "invalid arguments to method: Role"},
        {"return Either(2)", "int 2"},
        {"return Either('2')", "string 2"},
        {"return Either(2.5)", "int 2"},
        {"return Either(2^40)", "string 1099511627776"},
    };
    for (const auto& c : cases) {
        // The call becomes the body of a function, so a case can hold several statements and
        // return a value, which is kept in the global __r.
        std::string err = ErrorOf(std::string("__r = (function() ") + c.call + " end)()");
        // An error text takes the place of the result, so one substring check serves both kinds of
        // case, whatever position stands before the message.
        std::string got = err.empty() ? Eval<std::string>("tostring(__r)") : err;
        EXPECT_THAT(got, ::testing::HasSubstr(c.result)) << c.call;
    }
}

// Scripts write 65535 for a short -1 and 2^32 - 1 for an int -1: with one form there is no
// choice for the range to make, so an integral number out of range wraps to the parameter's
// width (through int64, as a C cast). Fractions out of range, numbers beyond int64, NaN and
// negative sizes still fail; a second form brings the range back as the chooser.
TEST_F(BinderTest, OneFormNarrowsIntegralNumbersOutOfRangeAsACast) {
    // Takes an int16_t in by method, static method, constructor and variable, since each of these
    // must narrow by the same rule.
    struct Shorts {
        int16_t last = 0;
        int16_t value = 0;
        void WriteShort(int16_t v) { last = v; }
        static int16_t Echo(int16_t v) { return v; }
    };
    lua::Class<Shorts>(L, "Shorts")
        .ctorFn([](int16_t v) {
            auto s = std::make_shared<Shorts>();
            s->value = v;
            return s;
        })
        .method("WriteShort", &Shorts::WriteShort)
        .staticMethod("Echo", &Shorts::Echo)
        .var("last", &Shorts::last)
        .var("value", &Shorts::value);
    lua::Def(L, "Int", [](int v) { return std::to_string(v); });
    lua::Def(L, "Byte8", [](int8_t v) { return std::to_string(v); });
    lua::Def(L, "Size", [](size_t v) { return std::to_string(v); });
    lua::Def(L, "Pair",
             [](int16_t a, uint8_t b) { return std::to_string(a) + " " + std::to_string(b); });
    // The string form beside it changes the outcome for 40000: it is no longer wrapped to -25536
    // but refused by the short form and passed as text.
    lua::Def(
        L, "Two", [](int16_t v) { return "short " + std::to_string(v); },
        [](const std::string& s) { return "string " + s; });
    Run("s = Shorts.New(0)");
    // Wrapping takes off multiples of the width: 40000 - 65536 = -25536, 200 - 256 = -56, and
    // 98304 leaves 32768 in 16 bits, which reads as -32768. -2^63 is the lowest int64 and so still
    // passes, giving 0, while 2^63 is one past the highest and fails.
    struct Case {
        const char* call;
        const char* result;  // the value the C++ side saw, or the error's text
    } cases[] = {
        {"s:WriteShort(40000) return s.last", "-25536"},
        {"s:WriteShort(65535) return s.last", "-1"},
        {"s:WriteShort(-32769) return s.last", "32767"},
        {"s:WriteShort(32767) return s.last", "32767"},
        {"return Shorts.Echo(65536 + 5)", "5"},
        {"return Shorts.New(98304).value", "-32768"},
        {"s.value = 65534 return s.value", "-2"},
        {"return Int(2^32 - 1)", "-1"},
        {"return Int(2^40 + 7)", "7"},
        {"return Int(-2^63)", "0"},
        {"return Byte8(200)", "-56"},
        {"return Pair(65535, 257)", "-1 1"},
        {"return Int(2^63)", "invalid arguments to method: Int"},
        {"return Int(1e300)", "invalid arguments to method: Int"},
        {"return Int(1/0)", "invalid arguments to method: Int"},
        {"return Int(0/0)", "invalid arguments to method: Int"},
        {"return Int(2^40 + 0.5)", "invalid arguments to method: Int"},
        {"s:WriteShort(40000.5)", "invalid arguments to method: Shorts.WriteShort"},
        {"s.value = 1e20", "invalid value for variable: Shorts.value"},
        {"return Size(-1)", "invalid arguments to method: Size"},
        {"return Size(2^64)", "invalid arguments to method: Size"},
        {"return Two(40000)", "string 40000"},
        {"return Two(7)", "short 7"},
    };
    for (const auto& c : cases) {
        std::string err = ErrorOf(std::string("__r = (function() ") + c.call + " end)()");
        // The expected text itself tells the two kinds of case apart: one that starts with
        // "invalid" must fail, any other must succeed with exactly that value.
        if (std::string_view(c.result).starts_with("invalid")) {
            EXPECT_THAT(err, ::testing::HasSubstr(c.result)) << c.call;
        } else {
            EXPECT_EQ(err, "") << c.call;
            // After a failed chunk __r still holds the value of an earlier case, so it is read
            // only on success.
            if (err.empty()) {
                EXPECT_EQ(Eval<std::string>("tostring(__r)"), c.result) << c.call;
            }
        }
    }
}

int RawThrows(lua_State* L) {
    lua::Get<std::string>(L, 1);  // a table: lua::Error
    return 0;
}
// Throws a standard exception, where the function above throws the binder's own type; the guard
// has to turn both into Lua errors.
int RawThrowsStd(lua_State*) { throw std::out_of_range("index 9 past the end"); }
// Raises a Lua error from inside the function, and its text must arrive without the binder's name
// for the function being required.
int RawLuaError(lua_State* L) { return luaL_error(L, "plain Lua error %d", 7); }
// The count is taken before the push, so the result is the number of arguments: 2 for Balanced(1,
// 2).
int RawBalanced(lua_State* L) {
    lua_pushinteger(L, lua_gettop(L));
    return 1;
}
// Lua takes the top value, 2, as the result and would drop the 1 below it without a word; the
// check is there to report that.
int RawPushesTwoReturnsOne(lua_State* L) {
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    return 1;
}
// With the argument 5 on the stack and nothing pushed, Lua would hand the caller its own argument
// back as the result.
int RawReturnsWhatItDidNotPush(lua_State*) { return 1; }
// What lua_yield returns is a signal to Lua and not a count of results, so the balance check has
// to let it pass.
int RawYields(lua_State* L) { return lua_yield(L, 0); }

// Raw functions run under the same guard as typed ones: the binder's text, never a bare
// "C++ exception", and the error is raised by the binding itself, so it is catchable by pcall
// and by a coroutine's resume without crossing their frames as a C++ exception.
TEST_F(BinderTest, RawFunctionsAreGuardedAndChecked) {
    // Adds to the class the fixture has already registered. The functions are called with a dot,
    // and a raw function sees just the arguments written in the call.
    lua::Class<Sender>(L, "Game.Sender")
        .raw("Throws", &RawThrows)
        .raw("ThrowsStd", &RawThrowsStd)
        .raw("LuaError", &RawLuaError)
        .raw("Balanced", &RawBalanced)
        .raw("TwoForOne", &RawPushesTwoReturnsOne)
        .raw("Hollow", &RawReturnsWhatItDidNotPush)
        .raw("Yield", &RawYields);
    // The switch is not tied to a Lua state, so its value is kept here and restored at the end.
    bool before = lua::StackChecks();
    const char* env = std::getenv("SHELL_LUA_STACK_CHECKS");
    // getenv gives null for an unset variable, and building a std::string from null is undefined,
    // hence the empty text.
    EXPECT_EQ(std::string(env ? env : ""), "1")
        << "every test runs with the checks on (cmake/Shell.cmake)";
    EXPECT_TRUE(before) << "SHELL_LUA_STACK_CHECKS=1 turns the checks on in any build";
    lua::SetStackChecks(true);
    // In the first coroutine case the first call runs up to the yield and the second one returns
    // 'after'. The other passes the error on with level 0, which keeps Lua from adding a position
    // to it.
    struct Case {
        const char* code;
        const char* error;  // "" when the call succeeds
    } cases[] = {
        {"Game.Sender.Throws({})", "Game.Sender.Throws: unexpected Lua value of type table"},
        {"Game.Sender.ThrowsStd()", "Game.Sender.ThrowsStd: index 9 past the end"},
        {"Game.Sender.LuaError()", "plain Lua error 7"},
        {"assert(Game.Sender.Balanced(1, 2) == 2)", ""},
        {"Game.Sender.TwoForOne()", "Game.Sender.TwoForOne: binding left the Lua stack unbalanced"},
        {"Game.Sender.Hollow(5)", "Game.Sender.Hollow: binding left the Lua stack unbalanced"},
        {"local co = coroutine.wrap(function() Game.Sender.Yield() return 'after' end) co() "
         "assert(co() == 'after')",
         ""},
        {"local co = coroutine.create(function() return Game.Sender.ThrowsStd() end) "
         "local ok, e = coroutine.resume(co) error(e, 0)",
         "Game.Sender.ThrowsStd: index 9 past the end"},
    };
    for (const auto& c : cases) {
        std::string err = ErrorOf(c.code);
        // An empty expected text means the chunk must run without error; a substring check would
        // pass for any message there.
        if (*c.error) EXPECT_THAT(err, ::testing::HasSubstr(c.error)) << c.code;
        else EXPECT_EQ(err, "") << c.code;
        EXPECT_THAT(err, ::testing::Not(::testing::HasSubstr("C++ exception"))) << c.code;
    }
    EXPECT_EQ(Eval<int>("select('#', pcall(Game.Sender.ThrowsStd))"), 2);
    lua::SetStackChecks(false);
    // The same call failed above with the checks on, so the difference comes from the switch
    // alone.
    EXPECT_EQ(ErrorOf("Game.Sender.TwoForOne()"), "") << "unchecked builds keep Lua's own rule";
    // Left off, it would silence the stack checks for every later test in this process.
    lua::SetStackChecks(before);
}

}  // namespace
