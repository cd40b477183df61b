// The scene inspector: the tree as JSON with the variables scripts see, values both ways, and
// bound variables set by path with the binder's checks.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/bind/SceneBind.h"
#include "engine/bind/UIBind.h"
#include "engine/inspect/FieldSetter.h"
#include "engine/inspect/LuaJson.h"
#include "engine/inspect/SceneTree.h"
#include "engine/lua/Binder.h"
#include "engine/lua/Reflect.h"
#include "engine/lua/State.h"
#include "engine/ui/UILabel.h"
#include "tests/engine/ui/UITest.h"

using namespace engine;
using engine::inspect::JsonAllocator;

namespace {

// A component bound in the test with a getter that fails and one that works.
class Gauge : public Component {
public:
    // FindComponent matches this string against the "class" member of the dump, and the binding
    // made in SetUp uses the same word, so the three have to stay alike.
    const char* TypeName() const override { return "Gauge"; }
    int level = 3;
};
// Not bound at all, and a widget kind scripts only know by its base.
class Secret : public Component {
public:
    // The class is never handed to lua::Class, so the dump can give this name but no variables,
    // and setting a field by path is refused with the name in the message.
    const char* TypeName() const override { return "Secret"; }
};
// Only its base UIWidget is known to the binder. The dump is expected to give the real class name
// and, beside it, the bound class whose variables were read.
class FancyWidget : public UIWidget {
public:
    const char* TypeName() const override { return "FancyWidget"; }
};

// Every test starts with a fresh scene from UIFixture and a fresh Lua state with the scene, UI and
// Gauge bindings in it. The helpers turn a dump or a single Lua value into something that can be
// compared.
class Inspector : public uitest::UIFixture {
protected:
    std::unique_ptr<lua::State> state;
    // Taken from state in SetUp, which keeps ownership. It must not be used after Dispose in
    // TearDown.
    lua_State* L = nullptr;
    // The base fixture goes first, then the Lua state, then the bindings, since each binding call
    // needs L. UITest is not bound here; the one test that calls it from Lua binds it itself.
    void SetUp() override {
        uitest::UIFixture::SetUp();
        state = lua::State::Create();
        L = state->L();
        lua_bind::BindScene(L);
        lua_bind::BindUI(L);
        // level reads a plain member, while broken throws on every read. One component thus shows
        // that a failing getter costs only its own variable and not the rest of the dump.
        lua::Class<Gauge, Component>(L, "Gauge")
            .var("level", &Gauge::level)
            .var("broken", [](const Gauge&) -> int { throw std::runtime_error("sensor offline"); });
    }
    // The reverse of SetUp: the Lua state is disposed of while the scene the fixture made is still
    // there, and only then does the base clean up.
    void TearDown() override {
        state->Dispose();
        uitest::UIFixture::TearDown();
    }
    // With scripts false a null Lua state is passed, which asks for the tree without variables.
    // The checks are EXPECT and not ASSERT because gtest's ASSERT macros return without a value
    // and so cannot be used in a function that returns one.
    rapidjson::Document Dump(std::string_view path, const inspect::TreeOptions& o = {},
                             bool scripts = true) {
        std::string text, error;
        EXPECT_TRUE(inspect::DumpText(scripts ? L : nullptr, path, text, error, o)) << error;
        rapidjson::Document d;
        // This form of Parse copies strings into the document, so the result stays valid after
        // text goes out of scope.
        d.Parse(text.c_str());
        EXPECT_FALSE(d.HasParseError()) << text;
        return d;
    }
    // Returns the first component of exactly this class, or null when there is none, so callers
    // assert on the pointer before using it. It points into the document passed in and lives no
    // longer than that does.
    static const rapidjson::Value* FindComponent(const rapidjson::Value& object, const char* cls) {
        for (const auto& c : object["components"].GetArray())
            if (std::string(c["class"].GetString()) == cls) return &c;
        return nullptr;
    }
    // Wraps the expression in an assignment, so "42" runs as "probe = 42", and converts the global
    // from the top of the stack. The small limits of 8 bytes and 2 entries let short literals in
    // the cases reach the cutting rules. The pop balances lua_getglobal, so calls can follow one
    // another.
    std::string Json(const char* luaExpression) {
        state->DoString(std::string("probe = ") + luaExpression, "=probe");
        lua_getglobal(L, "probe");
        JsonAllocator alloc;
        inspect::ValueLimits limits;
        limits.maxStringBytes = 8;
        limits.maxTableEntries = 2;
        std::string text = inspect::JsonText(inspect::ValueToJson(L, -1, limits, alloc), false);
        lua_pop(L, 1);
        return text;
    }
};

// Objects with their state and path, components with the variables scripts read (Component's
// own left out), the classes no script sees, and a getter that fails recorded beside the rest.
TEST_F(Inspector, TreeHoldsObjectsComponentsAndBoundVariables) {
    // The tree is Panel with title, hidden and fancy below it, in that order. The checks further
    // down pick children by index, so a new child has to go after these or the indices change.
    GameObject* panel = Child(root, "Panel");
    UILabel* title = Child(panel, "title")->AddComponent<UILabel>();
    title->setText("Zhao Yun");
    title->setFontSize(24);
    GameObject* hidden = Child(panel, "hidden");
    hidden->SetActive(false);
    hidden->tag = "spare";
    Gauge* gauge = panel->AddComponent<Gauge>();
    // Disabled on purpose: its variables must still be read, with only the enabled flag telling
    // the difference.
    gauge->setEnabled(false);
    panel->AddComponent<Secret>();
    Child(panel, "fancy")->AddComponent<FancyWidget>();

    // The lookup takes the short path "Panel", but the objects in the dump carry the full path
    // from the root, "UI_Root/Panel".
    rapidjson::Document d = Dump("Panel");
    EXPECT_TRUE(d["scripts"].GetBool());
    EXPECT_EQ(d["screen"]["width"].GetInt(), kW);
    ASSERT_EQ(d["objects"].Size(), 1u);
    const auto& p = d["objects"][0];
    EXPECT_STREQ(p["path"].GetString(), "UI_Root/Panel");
    EXPECT_EQ(p["childCount"].GetInt(), 3);
    // childCount takes in direct children only, while count is the number of objects in the dump:
    // Panel and its three children make 4.
    EXPECT_EQ(d["count"].GetInt(), 4);

    const auto& label = p["children"][0];
    EXPECT_STREQ(label["path"].GetString(), "UI_Root/Panel/title");
    const rapidjson::Value* l = FindComponent(label, "UILabel");
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ((*l)["fields"]["text"].GetString(), "Zhao Yun");
    EXPECT_EQ((*l)["fields"]["fontSize"].GetInt(), 24);
    EXPECT_TRUE((*l)["fields"].HasMember("width")) << "a base class's variables";
    EXPECT_FALSE((*l)["fields"].HasMember("gameObject")) << "what every component has";
    EXPECT_TRUE((*l)["enabled"].GetBool());
    // Nothing in the test adds a Transform. It comes with the object and is listed among the
    // components like the others.
    const rapidjson::Value* t = FindComponent(label, "Transform");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ((*t)["fields"]["localPosition"]["type"].GetString(), "Vector3");

    const auto& h = p["children"][1];
    EXPECT_FALSE(h["activeSelf"].GetBool());
    EXPECT_FALSE(h["activeInHierarchy"].GetBool());
    EXPECT_STREQ(h["tag"].GetString(), "spare");

    const rapidjson::Value* g = FindComponent(p, "Gauge");
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE((*g)["enabled"].GetBool());
    EXPECT_EQ((*g)["fields"]["level"].GetInt(), 3);
    // A variable whose getter failed is left out of fields and appears under errors with the
    // message. The text is searched for and not compared, so words around the exception's own do
    // not matter.
    EXPECT_FALSE((*g)["fields"].HasMember("broken"));
    EXPECT_NE(std::string((*g)["errors"]["broken"].GetString()).find("sensor offline"),
              std::string::npos);
    const rapidjson::Value* s = FindComponent(p, "Secret");
    ASSERT_NE(s, nullptr);
    // A class without a binding says so with bound false and has no fields member at all, which
    // differs from an empty one.
    EXPECT_FALSE((*s)["bound"].GetBool());
    EXPECT_FALSE(s->HasMember("fields"));
    const rapidjson::Value* f = FindComponent(p["children"][2], "FancyWidget");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ((*f)["boundAs"].GetString(), "UIWidget");
    // The test never sizes this widget, so 100 is the width it is created with. It shows that the
    // base's getters run on the derived object.
    EXPECT_EQ((*f)["fields"]["width"].GetInt(), 100);

    // Without scripts: the same objects, components by class only.
    rapidjson::Document bare = Dump("Panel", {}, false);
    EXPECT_FALSE(bare["scripts"].GetBool());
    // Components are still listed by class without Lua; only what must be read through the binder
    // is gone.
    const rapidjson::Value* bl = FindComponent(bare["objects"][0]["children"][0], "UILabel");
    ASSERT_NE(bl, nullptr);
    EXPECT_FALSE(bl->HasMember("fields"));

    std::string text, error;
    EXPECT_FALSE(inspect::DumpText(L, "Panel/nothing", text, error));
    // The message repeats the path as the caller wrote it, without the root put in front.
    EXPECT_EQ(error, "no object Panel/nothing");
}

// Names come from content: invalid UTF-8 in them still makes valid JSON.
TEST_F(Inspector, NamesThatAreNotUtf8StayValidJson) {
    // FF can never occur in UTF-8, and C3 begins a two-byte sequence that the end of the name cuts
    // off. Each of the two becomes one U+FFFD, written EF BF BD in the expected text.
    GameObject* odd = Child(root, std::string("odd\xff\xc3"));
    // A continuation byte with nothing before it that it could continue; tags go through the same
    // repair as names and paths.
    odd->tag = "t\x80";
    rapidjson::Document d = Dump("");
    const auto& o = d["objects"][0]["children"][0];
    EXPECT_STREQ(o["name"].GetString(), "odd\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_STREQ(o["path"].GetString(), "UI_Root/odd\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_STREQ(o["tag"].GetString(), "t\xEF\xBF\xBD");
}

// Bytes that no UTF-8 sequence begins or holds, even followed by continuation bytes, each
// become U+FFFD; well-formed sequences of every length stay as they are.
TEST_F(Inspector, OnlyWellFormedUtf8IsCopied) {
    const std::string r = "\xEF\xBF\xBD";
    // Replacement is byte by byte: F8 80 80 gives three U+FFFD, not one for the whole run. E0 80
    // 80 and ED A0 80 have the shape of three-byte sequences, so a check of lead and continuation
    // bits alone would let them pass. The last row holds sequences of two, three and four bytes
    // and must come out unchanged.
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"a\xF8\x80\x80", "a" + r + r + r},  // no lead byte past F4
        {"b\xFF\xBF\xBF", "b" + r + r + r},
        {"c\xF5\x80\x80\x80", "c" + r + r + r + r},  // past U+10FFFF
        {"d\xE0\x80\x80", "d" + r + r + r},          // overlong
        {"e\xED\xA0\x80", "e" + r + r + r},          // surrogate
        {"f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x83\x8F", "f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x83\x8F"},
    };
    // Children are dumped in the order they were added, which is what lets the loop below compare
    // kids[i] with cases[i].
    for (const Case& c : cases) Child(root, c.name);
    rapidjson::Document d = Dump("");
    const auto& kids = d["objects"][0]["children"];
    // Stops the test on a wrong count, since the loop would otherwise index past the end of the
    // array.
    ASSERT_EQ(kids.Size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::string(kids[i]["name"].GetString()), cases[i].shown) << i;
}

// Widget rectangles in screen pixels from the top-left, and whether any of them shows.
TEST_F(Inspector, WidgetRectanglesAndVisibility) {
    // Screen 200x200, one unit a pixel: a 30x40 quad centred 10 right of the middle.
    Quad(root, "card", {10, 0, 0}, 30, 40, 1, {255, 0, 0, 255});
    UIPanel* clip = Panel("list", 2);
    clip->clipping = UIPanel::Clipping::SoftClip;
    // The region is 100 wide and 40 high. The quad "clipped" is centred at y 60 with height 20, so
    // it spans 50 to 70 and lies wholly outside, while "inside" spans -10 to 10 and shows.
    clip->setBaseClipRegion({0, 0, 100, 40});
    Quad(clip->gameObject(), "inside", {0, 0, 0}, 20, 20, 1, {0, 255, 0, 255});
    Quad(clip->gameObject(), "clipped", {0, 60, 0}, 20, 20, 1, {0, 255, 0, 255});
    // Centred 500 right of the middle and 20 wide, it begins at 490, far past the screen's right
    // edge at 100.
    Quad(root, "offscreen", {500, 0, 0}, 20, 20, 1, {0, 0, 255, 255});
    Quad(root, "faded", {0, 0, 0}, 20, 20, 1, {0, 0, 255, 255})->setAlpha(0);
    Quad(root, "off", {0, 0, 0}, 20, 20, 1, {0, 0, 255, 255})->gameObject()->SetActive(false);
    // A finite position, yet so far away that no usable rectangle comes of it. The dump is
    // expected to hold null for the rectangle and to call the widget not visible.
    Quad(root, "lost", {0, 0, 0}, 20, 20, 1, {0, 0, 255, 255})
        ->transform()
        ->setLocalPosition({1e30f, 0, 0});

    rapidjson::Document d = Dump("");
    // The document is static so that the returned reference outlives the call, but the next call
    // parses into the same document. A result must be used up before find is called again, as card
    // is below.
    auto find = [&](const char* path) -> const rapidjson::Value& {
        std::string text, error;
        static rapidjson::Document one;
        EXPECT_TRUE(inspect::DumpText(L, path, text, error)) << error;
        one.Parse(text.c_str());
        return one["objects"][0];
    };
    const auto& card = find("UI_Root/card");
    // The middle of the 200x200 screen is at 100, 100. The left edge is 100 + 10 - 15 = 95 and the
    // top edge is 100 - 20 = 80.
    EXPECT_DOUBLE_EQ(card["rect"]["x"].GetDouble(), 95);
    EXPECT_DOUBLE_EQ(card["rect"]["y"].GetDouble(), 80);
    EXPECT_DOUBLE_EQ(card["rect"]["width"].GetDouble(), 30);
    EXPECT_DOUBLE_EQ(card["rect"]["height"].GetDouble(), 40);
    EXPECT_TRUE(card["visible"].GetBool());
    struct Case {
        const char* path;
        bool visible;
    } cases[] = {{"UI_Root/list/inside", true}, {"UI_Root/list/clipped", false},
                 {"UI_Root/offscreen", false},  {"UI_Root/faded", false},
                 {"UI_Root/off", false},        {"UI_Root/lost", false}};
    for (const Case& c : cases) EXPECT_EQ(find(c.path)["visible"].GetBool(), c.visible) << c.path;
    // There are two ways to have no rectangle: a widget whose rectangle cannot be given has a null
    // rect, and an object without a widget has no rect member.
    EXPECT_TRUE(find("UI_Root/lost")["rect"].IsNull());
    EXPECT_FALSE(find("UI_Root/list").HasMember("rect")) << "a panel alone has no widget";
    EXPECT_STREQ(d["objects"][0]["path"].GetString(), "UI_Root");
}

// Depth and object bounds: levels below are counted, objects past the bound left out and
// counted with what is below them.
TEST_F(Inspector, DepthAndObjectCountAreBounded) {
    // The root ends up with six objects below it: a holding b holding c, then d, then e holding f.
    // The counts below rest on this shape and order.
    GameObject* a = Child(root, "a");
    GameObject* b = Child(a, "b");
    Child(b, "c");
    Child(root, "d");
    Child(Child(root, "e"), "f");
    inspect::TreeOptions shallow;
    // One level below the object asked for: a is dumped with its child b, and c shows only in b's
    // childCount.
    shallow.depth = 1;
    rapidjson::Document d = Dump("a", shallow);
    const auto& one = d["objects"][0]["children"][0];
    EXPECT_STREQ(one["name"].GetString(), "b");
    EXPECT_EQ(one["childCount"].GetInt(), 1);
    EXPECT_FALSE(one.HasMember("children"));

    inspect::TreeOptions few;
    // The walk goes down before it goes sideways, so b is the third object and d is not. Of the
    // seven objects three are kept, which leaves 4 omitted.
    few.maxObjects = 3;  // UI_Root, a, b
    rapidjson::Document f = Dump("", few);
    EXPECT_EQ(f["count"].GetInt(), 3);
    EXPECT_EQ(f["omitted"].GetInt(), 4) << "c, d, e and f";

    // A chain deeper than the walk goes: cut at its bound, not the stack.
    GameObject* at = root;
    // Each new object becomes the parent of the next, so the chain reaches 50 levels past the
    // bound.
    for (int i = 0; i < inspect::TreeOptions::kMaxDepth + 50; ++i) at = Child(at, "n");
    inspect::TreeCount count;
    JsonAllocator alloc;
    // Called directly because only the count matters here; the returned JSON is dropped. The root
    // is level 0, so the chain adds kMaxDepth objects, and the root and the six from above make up
    // the rest.
    inspect::ObjectTree(L, *root, {}, alloc, count);
    // The root, its six objects above, and the chain to the bound.
    EXPECT_EQ(count.objects, static_cast<size_t>(inspect::TreeOptions::kMaxDepth) + 1 + 6);
}

// Values as JSON: scalars, text made valid and cut, value types, objects by path, one level of a
// table, and what has no JSON form by its type.
TEST_F(Inspector, LuaValuesAsJson) {
    Child(root, "x")->AddComponent<UILabel>();
    // The Lua global is set while the object is alive, and then the object is destroyed at once.
    // Lua is left holding a reference to something gone, which must read as null.
    GameObject* gone = Child(root, "gone");
    lua::Push(L, gone);
    lua_setglobal(L, "gone");
    scene.DestroyImmediate(gone);
    // With the limits set in Json, '0123456789' keeps 8 bytes and gains an ellipsis, and {1, 2, 3}
    // shows two entries with "more" 1. In {{1}} the inner table gives only its length, as just one
    // level is opened. The int64 row has more digits than a double can hold exactly, so it must
    // not pass through one.
    struct Case {
        const char* lua;
        const char* json;
    } cases[] = {
        {"nil", "null"},
        {"true", "true"},
        {"42", "42"},
        {"-2.5", "-2.5"},
        {"0/0", "\"nan\""},
        {"-1/0", "\"-inf\""},
        {"2^60", "1152921504606847000.0"},
        {"'short'", "\"short\""},
        {"'0123456789'", "\"01234567\xE2\x80\xA6\""},
        {"'a\\255b'",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"int64.new('-9000000000000000001')", "-9000000000000000001"},
        {"Vector3.New(1, 0.3, -2)", R"({"type":"Vector3","x":1,"y":0.3,"z":-2})"},
        {"Color.New(1, 0, 0, 0.5)", R"({"type":"Color","r":1,"g":0,"b":0,"a":0.5})"},
        {"GameObject.Find('x')", R"({"type":"GameObject","path":"UI_Root/x"})"},
        {"GameObject.Find('x'):GetComponent('UILabel')",
         R"({"type":"UILabel","path":"UI_Root/x"})"},
        {"gone", "null"},
        {"{}", R"({"type":"table","length":0,"entries":{}})"},
        {"{{1}}", R"({"type":"table","length":1,"entries":{"1":{"type":"table","length":1}}})"},
        {"{1, 2, 3}", R"({"type":"table","length":3,"entries":{"1":1,"2":2},"more":1})"},
        {"print", R"({"type":"function"})"},
        {"ByteArray.New('abc')", R"({"type":"ByteArray","length":3})"},
        {"coroutine.create(print)", R"({"type":"thread"})"},
    };
    // The whole text is compared, so the order of members and the way numbers are written count as
    // well.
    for (const Case& c : cases) EXPECT_EQ(Json(c.lua), c.json) << c.lua;
}

// Setting by path: what a script's assignment accepts is set and read back; what it refuses,
// and paths that name nothing, are refused with the reason.
TEST_F(Inspector, SetsBoundVariablesByPathWithTheBindersChecks) {
    GameObject* panel = Child(root, "Panel");
    UILabel* title = Child(panel, "title")->AddComponent<UILabel>();
    // The dot in the name forces the path to be split from its end: "Panel/v1.2.UILabel.text" is
    // the object Panel/v1.2, the component UILabel and the field text.
    Child(panel, "v1.2")->AddComponent<UILabel>();
    panel->AddComponent<Secret>();
    panel->AddComponent<Gauge>();
    GameObject* mover = Child(panel, "mover");
    // 40 nested arrays, past the limit of 32 named in the expected message. The string must
    // outlive the table below, which keeps only its c_str pointer.
    const std::string deep = std::string(40, '[') + "1" + std::string(40, ']');
    // The rows run in order on one scene and depend on each other: the row that sets
    // title.GameObject.name renames the object, so earlier rows say Panel/title and later ones
    // Panel/renamed. Text that is not JSON, like Hello world, is taken as a string. Setting only g
    // on a colour leaves r, b and a at 1 and does not zero them.
    struct Case {
        const char* path;
        const char* value;
        const char* now;  // read back; nullptr: refused
        const char* error;
    } cases[] = {
        {"Panel/title.UILabel.text", "Hello world", "\"Hello world\"", nullptr},
        {"Panel/title.UILabel.text", "\"  padded \"", "\"  padded \"", nullptr},
        {"Panel/title.UILabel.text", "42", "\"42\"", nullptr},
        {"Panel/title.UILabel.fontSize", "30", "30", nullptr},
        {"Panel/title.UILabel.enabled", "false", "false", nullptr},
        {"Panel/title.Transform.localPosition", R"({"x": 5})",
         R"({"type":"Vector3","x":5,"y":0,"z":0})", nullptr},
        {"Panel/title.Transform.localPosition", "[1, 2]", R"({"type":"Vector3","x":1,"y":2,"z":0})",
         nullptr},
        {"Panel/title.UILabel.color", R"({"type": "Color", "g": 0})",
         R"({"type":"Color","r":1,"g":0,"b":1,"a":1})", nullptr},
        {"Panel/mover.Transform.parent", R"({"path": "UI_Root", "type": "Transform"})",
         R"({"type":"Transform","path":"UI_Root"})", nullptr},
        {"title.GameObject.name", "renamed", "\"renamed\"", nullptr},
        {"Panel/v1.2.UILabel.text", "dotted", "\"dotted\"", nullptr},
        {"Panel.Gauge.level", "7", "7", nullptr},
        {"Panel/renamed.UILabel.text", "true", nullptr,
         "invalid value for variable: UILabel.text: expects string, given boolean"},
        {"Panel/renamed.UILabel.fontSize", "\"big\"", nullptr,
         "invalid value for variable: UILabel.fontSize"},
        {"Panel/renamed.UILabel.printedSize", "1", nullptr, "UILabel.printedSize is read-only"},
        {"Panel/renamed.UILabel.txt", "1", nullptr, "cannot set unknown field 'txt' on UILabel"},
        {"Panel/renamed.Transform.localPosition", R"({"w": 1})", nullptr, "Vector3 has no field w"},
        {"Panel/renamed.Transform.localPosition", R"({"x": "far"})", nullptr,
         "Vector3 field x expects a number"},
        {"Panel/renamed.Transform.parent", R"({"path": "Nowhere"})", nullptr, "no object Nowhere"},
        {"Panel/renamed.UILabel.text", deep.c_str(), nullptr, "nested deeper than 32"},
        {"Panel/nothing.UILabel.text", "x", nullptr, "no object Panel/nothing"},
        {"Panel/renamed.UISprite.spriteName", "x", nullptr,
         "no component UISprite on Panel/renamed (it has GameObject, Transform, UILabel)"},
        {"Panel.Secret.level", "1", nullptr, "Secret on Panel is not bound for scripts"},
        {"Panel/renamed.text", "x", nullptr, "expected OBJECT_PATH.Component.field"},
        {"Panel/renamed", "x", nullptr, "expected OBJECT_PATH.Component.field"},
        {"Panel/renamed.UILabel.", "x", nullptr, "expected OBJECT_PATH.Component.field"},
    };
    for (const Case& c : cases) {
        std::string now, error;
        // The return value, the value read back and the error are checked together: a row with now
        // set must succeed and read back exactly that, and a row without it must fail with a
        // message containing error.
        bool ok = inspect::SetFieldText(L, c.path, c.value, now, error);
        EXPECT_EQ(ok, c.now != nullptr) << c.path << " " << c.value << ": " << error;
        if (c.now) EXPECT_EQ(now, c.now) << c.path << " " << c.value;
        else EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
        // Checked after each row, failed ones included, because an error path that leaves a value
        // behind would otherwise only show up much later.
        EXPECT_EQ(lua_gettop(L), 0) << c.path << " left the stack unbalanced";
    }
    // The pointer still names the same label after the rename. Its last accepted text was 42, and
    // the rows that later tried true and the nested arrays were refused.
    EXPECT_EQ(title->text(), "42") << "the refused values changed nothing";
    EXPECT_EQ(title->fontSize(), 30);
    EXPECT_FALSE(title->enabled());
    // The parent was given in JSON by path; it has to end up as the live Transform and not merely
    // read back as the same text.
    EXPECT_EQ(mover->transform()->parent(), root->transform());

    std::string now, error;
    // The path and value would be fine with a running state, so the refusal comes from the null
    // state alone.
    EXPECT_FALSE(inspect::SetFieldText(nullptr, "Panel/renamed.UILabel.text", "x", now, error));
    EXPECT_EQ(error, "the scripts are not running");
}

// A Lua value set directly (UITest.Set's way), and the binder's registry of variables.
TEST_F(Inspector, SetsLuaValuesAndListsBoundVariables) {
    UILabel* label = Child(root, "label")->AddComponent<UILabel>();
    state->DoString("v = Vector3.New(0, 9, 0)", "=v");
    lua_getglobal(L, "v");
    std::string now, error;
    // The value is named by its stack index, and SetField leaves it in place, so the caller pops
    // it.
    EXPECT_TRUE(inspect::SetField(L, "label.Transform.localPosition", -1, now, error)) << error;
    lua_pop(L, 1);
    EXPECT_EQ(label->transform()->localPosition().y, 9);

    // Starts at the object's real class and walks up to Component, which is left out.
    auto vars = lua::BoundVariables(L, lua::ResolveDynamic(label), &lua::InfoOf<Component>());
    ASSERT_FALSE(vars.empty());
    EXPECT_EQ(vars.front().owner, &lua::InfoOf<UILabel>()) << "the class's own first";
    // Each flag starts false and is set only when its variable turns up, so one check covers both
    // that the variable is listed and that its writability or owner is right.
    bool text = false, printed = false, width = false, gameObject = false;
    for (const auto& v : vars) {
        if (v.name == "text") text = v.writable;
        if (v.name == "printedSize") printed = !v.writable;
        if (v.name == "width") width = v.owner == &lua::InfoOf<UIWidget>();
        if (v.name == "gameObject") gameObject = true;
    }
    EXPECT_TRUE(text && printed && width);
    EXPECT_FALSE(gameObject) << "the walk stops before Component";
    EXPECT_TRUE(lua::BoundVariables(L, &lua::InfoOf<Secret>()).empty());
}

// UITest's two calls leave the stack as the binder's checks want it, and give what docs say.
TEST_F(Inspector, UITestDumpAndSetFromScripts) {
    Child(root, "label")->AddComponent<UILabel>();
    lua_bind::BindUITest(L);
    // The setting is shared by the binder and not tied to this state, so the old value is kept and
    // put back after the script for the tests that follow.
    bool checks = lua::StackChecks();
    lua::SetStackChecks(true);
    // An unknown object gives nil and a message, and a refused value gives false and a message. An
    // argument of the wrong type raises an error, which is why that call goes through pcall.
    // select("#", ...) counts results, which would reveal a stray second value.
    state->DoString(R"(
        text = UITest.Dump("UI_Root/label")
        count = select("#", UITest.Dump())
        none, why = UITest.Dump("UI_Root/none")
        ok, err = UITest.Set("UI_Root/label.UILabel.text", "from Lua")
        bad, reason = UITest.Set("UI_Root/label.UILabel.text", {})
        typed = pcall(UITest.Dump, 5)
    )",
                    "=uitest");
    lua::SetStackChecks(checks);
    // Turns a global into text for comparison. lua_tostring gives null for a boolean, so booleans
    // first become "?" and are then overwritten. The text is copied before the pop, after which
    // Lua may free the string.
    auto global = [&](const char* name) {
        lua_getglobal(L, name);
        std::string v = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        if (lua_isboolean(L, -1)) v = lua_toboolean(L, -1) ? "true" : "false";
        lua_pop(L, 1);
        return v;
    };
    EXPECT_NE(global("text").find("\"path\": \"UI_Root/label\""), std::string::npos)
        << global("text");
    EXPECT_EQ(global("count"), "1") << "the text alone, for cjson.decode";
    EXPECT_EQ(global("none"), "nil");
    EXPECT_EQ(global("why"), "no object UI_Root/none");
    EXPECT_EQ(global("ok"), "true");
    EXPECT_EQ(global("err"), "nil");
    EXPECT_EQ(global("bad"), "false");
    EXPECT_NE(global("reason").find("expects string, given table"), std::string::npos)
        << global("reason");
    EXPECT_EQ(global("typed"), "false");
    // Still the accepted text: the later call with an empty table was refused and did not touch
    // the label.
    EXPECT_EQ(root->transform()->Find("label")->gameObject()->GetComponent<UILabel>()->text(),
              "from Lua");
}

}  // namespace
