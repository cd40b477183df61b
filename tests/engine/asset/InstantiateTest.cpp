/*
 * Checks how a template parsed from JSON becomes live objects and how a live object is copied in
 * turn. Two small components are registered around each test: one callback fills a component from
 * template fields, the other fills it from an existing component, and the tests read the results
 * back from the component itself. Templates come straight from a JSON string or out of a bundle,
 * where textures, atlases and dependency bundles can also be resolved. A static wake counter is
 * shared by the tests, so it has to be zeroed before a test relies on it.
 */
#include "AssetFixture.h"
#include "engine/asset/AssetBundle.h"
#include "engine/asset/AtlasReference.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Transform.h"

using namespace engine;
using namespace assettest;

namespace {

// A component with one field of every reference kind; Awake records what it saw then.
class Holder : public Component {
public:
    const char* TypeName() const override { return "Holder"; }
    std::string label;
    int count = 0;
    Color tint = Color::white();
    Ref<Texture2D> icon;
    GameObject* target = nullptr;
    Holder* peer = nullptr;
    bool awakeSawTarget = false, awakeSawPeerLabel = false;
    // Static, so it counts wakes over every instance and keeps its value from one test to the next
    // until something resets it.
    static inline int awakes = 0;
    void Awake() override {
        ++awakes;
        awakeSawTarget = target != nullptr;
        // The null check comes first because a Holder may have no peer. A non-empty peer label
        // means the peer's fields were already filled when this Awake ran, not merely that the
        // peer existed.
        awakeSawPeerLabel = peer && !peer->label.empty();
    }
};

// Has no data and is registered without callbacks, which leaves its enabled flag as the one thing
// a template can be seen to change.
class Plain : public Component {
public:
    const char* TypeName() const override { return "Plain"; }
};

class InstantiateTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        Holder::awakes = 0;
        // The string is what a template's "type" must match. The first callback serves copies made
        // from a template, the second copies made from a live object, so a field added to Holder
        // needs a line in both.
        ComponentRegistry::Get().Register<Holder>(
            "Holder",
            [](Holder& h, const FieldReader& f) {
                // value_or supplies the default when the reader returns no value, as for the Title
                // component in kPanel, which gives no count and ends with 0.
                h.label = f.String("label").value_or("");
                h.count = f.Int("count").value_or(0);
                h.tint = f.ColorValue("tint").value_or(Color::white());
                h.icon = f.Asset<Texture2D>("icon");
                // Paths start at the root of the template, not at the object holding the
                // component: the "." written on Title gives Panel.
                h.target = f.ObjectAt("target");
                h.peer = f.ComponentAt<Holder>("peer");
            },
            [](Holder& h, const Holder& s, const CopyContext& cx) {
                h.label = s.label;
                h.count = s.count;
                h.tint = s.tint;
                h.icon = s.icon;
                // Map swaps a pointer into the source hierarchy for its counterpart in the copy
                // and returns a pointer to an outside object unchanged. Plain assignment would
                // leave the copy pointing into the source.
                h.target = cx.Map(s.target);
                h.peer = cx.Map(s.peer);
            });
        ComponentRegistry::Get().Register<Plain>("Plain");
    }
    void TearDown() override {
        // The registry is reached through a global accessor and is not owned by the fixture, so
        // the names registered in SetUp are taken out again here.
        ComponentRegistry::Get().Remove("Holder");
        ComponentRegistry::Get().Remove("Plain");
        AssetTest::TearDown();
    }

    // The root's references point at Title, which appears later in the text, so they can resolve
    // only once the children exist. Title is inactive and holds the second Holder, which separates
    // being created from being woken.
    static constexpr const char* kPanel = R"({
        "name": "Panel", "layer": 5,
        "transform": {"position": [1, 2, 3], "rotation": [0, 0, 90], "scale": [2, 2, 1]},
        "components": [{"type": "Holder", "label": "root", "count": 3, "tint": "#ff000080",
                        "icon": "Textures/Card", "target": "Body/Title", "peer": "Body/Title"}],
        "children": [
            {"name": "Body", "children": [
                {"name": "Title", "active": false,
                 "components": [{"type": "Holder", "label": "title", "target": ".", "peer": ""}]}]},
            {"name": "Foot", "components": [{"type": "Plain", "enabled": false}]}]})";
};

TEST_F(InstantiateTest, TemplateRoundTripWithFieldsTransformsAndReferences) {
    // The template asks for "Textures/Card" while the entry is "assets/textures/card.png", so the
    // lookup has to bridge the case, the leading folder and the extension.
    std::string path =
        Bundle("panel", {{"assets/prefabs/panel.prefab", AssetKind::Prefab, Bytes(kPanel)},
                         {"assets/textures/card.png", AssetKind::Texture, Png(2, 2, dir)}});
    auto ab = AssetBundle::LoadFromFile(path);
    auto prefab = ab->LoadAsset<Prefab>("panel.prefab");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(prefab->objectCount(), 4u);
    // The bundle goes before the copy is made: references still resolve.
    ab->Unload(false);
    size_t before = scene.objectCount();
    auto go = Instantiate(*prefab);
    ASSERT_TRUE(go);
    EXPECT_EQ(scene.objectCount(), before + 4);
    EXPECT_EQ(go->name(), "Panel(Clone)");
    EXPECT_EQ(go->layer(), 5);
    EXPECT_EQ(go->transform()->localPosition(), (Vector3{1, 2, 3}));
    EXPECT_NEAR(go->transform()->localEulerAngles().z, 90, 1e-3);
    EXPECT_EQ(go->transform()->localScale(), (Vector3{2, 2, 1}));
    auto* root = go->GetComponent<Holder>();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->label, "root");
    EXPECT_EQ(root->count, 3);
    // The last two hex digits of "#ff000080" are the alpha: 0x80 is 128, and 128 / 255 is about
    // 0.502.
    EXPECT_NEAR(root->tint.a, 128 / 255.0f, 1e-6);
    ASSERT_TRUE(root->icon);
    EXPECT_EQ(root->icon->width(), 2);
    Transform* title = go->transform()->Find("Body/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(root->target, title->gameObject());
    EXPECT_EQ(root->peer, title->gameObject()->GetComponent<Holder>());
    EXPECT_FALSE(title->gameObject()->activeSelf());
    auto* titleHolder = title->gameObject()->GetComponent<Holder>();
    EXPECT_EQ(titleHolder->target, go.get());
    EXPECT_EQ(titleHolder->peer, root);  // "" is the root itself
    EXPECT_FALSE(go->transform()->Find("Foot")->gameObject()->GetComponent<Plain>()->enabled());
    // Awake ran once the copy was whole; the inactive Title has not woken.
    EXPECT_EQ(Holder::awakes, 1);
    EXPECT_TRUE(root->awakeSawTarget);
    EXPECT_TRUE(root->awakeSawPeerLabel);
    // Two copies share assets but not objects.
    auto second = Instantiate(*prefab);
    EXPECT_EQ(second->GetComponent<Holder>()->icon.get(), root->icon.get());
    EXPECT_NE(second->GetComponent<Holder>()->target, root->target);
}

TEST_F(InstantiateTest, LiveCopyRemapsReferencesIntoTheCopy) {
    auto prefab = Prefab::FromJson(
        "panel", R"({"name":"P","components":[{"type":"Holder","label":"x","target":"C"}],
        "children":[{"name":"C","components":[{"type":"Holder","peer":"."}]}]})");
    auto original = Instantiate(*prefab);
    ASSERT_TRUE(original);
    auto outside = GameObject::Create("Outside");
    original->GetComponent<Holder>()->peer = nullptr;
    auto* child = original->transform()->Find("C")->gameObject();
    // Gives the child a pointer that leaves the hierarchy being copied, the case in which
    // remapping must not happen.
    child->GetComponent<Holder>()->target = outside.get();
    // Making the original already woke its two Holders; clearing the count lets the later check
    // for 2 cover the copy alone.
    Holder::awakes = 0;

    auto copy = Instantiate(*original);
    ASSERT_TRUE(copy);
    // Each copy appends its own suffix to the source's name: "P" became "P(Clone)", and copying
    // that adds a second one.
    EXPECT_EQ(copy->name(), "P(Clone)(Clone)");
    auto* croot = copy->GetComponent<Holder>();
    auto* cchild = copy->transform()->Find("C")->gameObject();
    EXPECT_EQ(croot->label, "x");
    EXPECT_EQ(croot->target, cchild);                                  // inside: remapped
    EXPECT_EQ(cchild->GetComponent<Holder>()->peer, croot);            // component remapped
    EXPECT_EQ(cchild->GetComponent<Holder>()->target, outside.get());  // outside: kept
    EXPECT_TRUE(croot->awakeSawTarget);
    EXPECT_EQ(Holder::awakes, 2);
    // Under a parent, the copy keeps local placement.
    auto parent = GameObject::Create("Parent");
    parent->transform()->setLocalPosition({10, 0, 0});
    auto under = Instantiate(original.get(), parent->transform());
    EXPECT_EQ(under->transform()->parent(), parent->transform());
}

TEST_F(InstantiateTest, BadTemplatesFailClearlyAndLeaveNothingBehind) {
    struct Case {
        const char* json;
        const char* reason;
    } atLoad[] = {
        {R"({"name":"A","transform":{"position":"up"}})", "bad \"position\""},
        {R"({"name":"A",)", "not valid JSON"},
    };
    for (auto& c : atLoad) {
        try {
            Prefab::FromJson("prefabs/a.prefab", c.json);
            ADD_FAILURE() << c.json;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // rfind with position 0 can match only at the start, so a result of 0 means the
            // message begins with the asset's path.
            EXPECT_EQ(std::string(e.what()).rfind("prefabs/a.prefab: ", 0), 0u) << e.what();
        }
    }
    // All four templates load without complaint. The first two fail when copied, because their
    // references are resolved only then; the last two copy with something left out.
    std::string path = Bundle(
        "bad", {{"a.prefab", AssetKind::Prefab,
                 Bytes(R"({"name":"A","components":[{"type":"Holder","icon":"gone.png"}]})")},
                {"b.prefab", AssetKind::Prefab,
                 Bytes(R"({"name":"B","components":[{"type":"Holder","target":"X/Y"}]})")},
                {"c.prefab", AssetKind::Prefab,
                 Bytes(R"({"name":"C","components":[{"type":"Holder","count":"many"}]})")},
                {"d.prefab", AssetKind::Prefab,
                 Bytes(R"({"name":"D","components":[{"type":"NoSuchThing"},{"type":"Holder"}],
                                                 "children":[{"name":"E","components":[{"type":"Nope"}]}]})")}});
    auto ab = AssetBundle::LoadFromFile(path);
    struct Late {
        const char* asset;
        const char* reason;
    } atCopy[] = {
        {"a.prefab", "missing texture asset \"gone.png\" (icon)"},
        {"b.prefab", "no object \"X/Y\" in the template (target)"},
    };
    for (auto& c : atCopy) {
        auto prefab = ab->LoadAsset<Prefab>(c.asset);
        ASSERT_TRUE(prefab) << c.asset;
        size_t before = scene.objectCount();
        std::string error;
        EXPECT_FALSE(Instantiate(*prefab, nullptr, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(c.asset), std::string::npos) << error;
        // Objects from the abandoned copy may still be waiting for destruction, so the queue is
        // drained before the count is compared.
        scene.ProcessDestroyQueue();
        EXPECT_EQ(scene.objectCount(), before) << c.asset;
        EXPECT_EQ(Holder::awakes, 0);
    }
    EXPECT_TRUE(Logged("Instantiate: "));
    // A value of the wrong type, or a component this shell cannot make, is one error line; the
    // rest of the template loads and wakes.
    for (const char* asset : {"c.prefab", "d.prefab"}) {
        auto prefab = ab->LoadAsset<Prefab>(asset);
        ASSERT_TRUE(prefab) << asset;
        std::string error;
        Ref<GameObject> go = Instantiate(*prefab, nullptr, &error);
        ASSERT_TRUE(go) << asset << ": " << error;
        // In d.prefab the Holder is listed after the unknown type, so finding it shows that the
        // rest of the component list was still processed.
        EXPECT_NE(go->GetComponent<Holder>(), nullptr) << asset;
    }
    EXPECT_TRUE(Logged("c.prefab: root Holder: \"count\" is not an integer"));
    EXPECT_TRUE(Logged("d.prefab: root: unknown component type \"NoSuchThing\", left out"));
    EXPECT_TRUE(Logged("d.prefab: E: unknown component type \"Nope\", left out"));
    // One wake each from c.prefab and d.prefab; the failed copies of a.prefab and b.prefab added
    // none.
    EXPECT_EQ(Holder::awakes, 2);
}

TEST_F(InstantiateTest, ReferencesResolveThroughDependencyBundles) {
    std::string common = Bundle(
        "common", {{"atlas/common.atlas", AssetKind::Atlas,
                    Bytes(R"({"texture":"common.png","sprites":[{"name":"s","w":1,"h":1}]})")},
                   {"atlas/common.png", AssetKind::Texture, Png(2, 2, dir)}});
    std::string effect = Bundle(
        "effect",
        {{"effect/hit.prefab", AssetKind::Prefab,
          Bytes(
              R"({"name":"Hit","components":[{"type":"UIAtlas","atlas":"atlas/common.atlas"}]})")}});
    auto dep = AssetBundle::LoadFromFile(common);
    auto ab = AssetBundle::LoadFromFile(effect);
    // The effect bundle holds only the template, so the atlas path can be found only through this
    // list, which is set before the template is loaded.
    ab->SetDependencies({dep});
    auto prefab = ab->LoadAsset<Prefab>("hit.prefab");
    ASSERT_TRUE(prefab);
    auto atlas = prefab->GetAtlas();
    ASSERT_TRUE(atlas);
    EXPECT_NE(atlas->GetSprite("s"), nullptr);
    auto go = Instantiate(*prefab);
    ASSERT_TRUE(go);
    // The component written as "UIAtlas" in the template arrives as an AtlasReference, and it
    // shares the template's atlas instead of holding a duplicate.
    EXPECT_EQ(go->GetComponent<AtlasReference>()->atlas.get(), atlas.get());
    // Unload(true) of the template's bundle destroys the template; copies stay.
    ab->Unload(true);
    // The variable still exists, but a reference to a destroyed asset tests as false;
    // instantiating from it then yields an empty result.
    EXPECT_FALSE(prefab);
    EXPECT_TRUE(go);
    EXPECT_FALSE(Instantiate(prefab.get()));
}

}  // namespace
