// Steps that change the tree while an activation change walks it: the walk must still bring
// every component in step exactly once, never visit what left, and survive its own object
// going away.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

using namespace engine;

namespace {

std::vector<std::string> gLog;

// Logs A(wake), E(nable), D(isable), X (destroy) and remembers whether it is enabled.
struct Tracked : Component {
    std::string tag;
    bool on = false;
    explicit Tracked(std::string t) : tag(std::move(t)) {}
    void Awake() override { gLog.push_back(tag + ".A"); }
    void OnEnable() override {
        EXPECT_FALSE(on) << tag << " enabled twice";
        on = true;
        gLog.push_back(tag + ".E");
    }
    void OnDisable() override {
        EXPECT_TRUE(on) << tag << " disabled twice";
        on = false;
        gLog.push_back(tag + ".D");
    }
    void OnDestroy() override { gLog.push_back(tag + ".X"); }
};

// Runs `act` from its own OnDisable (or OnEnable).
struct Hook : Component {
    std::function<void()> onDisable, onEnable;
    void OnEnable() override {
        if (onEnable) onEnable();
    }
    void OnDisable() override {
        if (onDisable) onDisable();
    }
};

// P holds A, B, C; each holds Tracked "x1", "x2" (x = a, b, c), with the hook between them on
// the object the case names. Only the scene holds A and B, so destroying them frees them.
struct Tree {
    Scene scene;
    Ref<GameObject> p, c, r;
    GameObject *a = nullptr, *b = nullptr;
    Hook* hook = nullptr;
    Tree(char hookOn) {
        scene.MakeCurrent();
        p = GameObject::Create("P");
        r = GameObject::Create("R");  // an active root elsewhere
        GameObject* objs[3];
        for (int i = 0; i < 3; ++i) {
            char n = static_cast<char>('a' + i);
            Ref<GameObject> go = GameObject::Create(std::string(1, n));
            go->transform()->SetParent(p->transform());
            go->AddComponent<Tracked>(std::string(1, n) + "1");
            if (n == hookOn) hook = go->AddComponent<Hook>();
            go->AddComponent<Tracked>(std::string(1, n) + "2");
            objs[i] = go.get();
        }
        a = objs[0], b = objs[1], c = objs[2];
        gLog.clear();
    }
    Tracked* Find(GameObject* go, const std::string& tag) {
        for (auto& comp : go->components())
            if (auto* t = dynamic_cast<Tracked*>(comp.get()); t && t->tag == tag) return t;
        return nullptr;
    }
    // Every live component (all hang under P or R) is enabled exactly when it is active and
    // enabled.
    void ExpectInStep() {
        for (GameObject* go : {p.get(), r.get()})
            for (auto* t : go->GetComponentsInChildren<Tracked>(true))
                EXPECT_EQ(t->on, t->isActiveAndEnabled()) << t->tag;
    }
};

using Strings = std::vector<std::string>;

TEST(ActivationWalkTest, StepsThatChangeTheTreeDuringDeactivation) {
    struct Case {
        const char* name;
        char hookOn;
        std::function<void(Tree&)> act;  // run from the hook's OnDisable
        Strings want;
    };
    const Case cases[] = {
        {"destroys a later sibling",
         'a',
         [](Tree& t) { DestroyImmediate(t.b); },
         {"a1.D", "b1.D", "b2.D", "b1.X", "b2.X", "a2.D", "c1.D", "c2.D"}},
        // The children list closes up behind the walk: C must not be skipped.
        {"destroys an earlier sibling",
         'b',
         [](Tree& t) { DestroyImmediate(t.a); },
         {"a1.D", "a2.D", "b1.D", "a1.X", "a2.X", "b2.D", "c1.D", "c2.D"}},
        {"destroys its own object",
         'a',
         [](Tree& t) { DestroyImmediate(t.a); },
         {"a1.D", "a2.D", "a1.X", "a2.X", "b1.D", "b2.D", "c1.D", "c2.D"}},
        {"removes a later component",
         'a',
         [](Tree& t) { DestroyImmediate(t.Find(t.a, "a2")); },
         {"a1.D", "a2.D", "a2.X", "b1.D", "b2.D", "c1.D", "c2.D"}},
        // The component list closes up behind the walk: a2 must not be skipped.
        {"removes an earlier component",
         'a',
         [](Tree& t) { DestroyImmediate(t.Find(t.a, "a1")); },
         {"a1.D", "a1.X", "a2.D", "b1.D", "b2.D", "c1.D", "c2.D"}},
        {"adds a child",
         'a',
         [](Tree& t) {
             Ref<GameObject> n = GameObject::Create("n");
             n->AddComponent<Tracked>("n");
             n->transform()->SetParent(t.a->transform());
         },
         {"a1.D", "n.A", "n.E", "n.D", "a2.D", "b1.D", "b2.D", "c1.D", "c2.D"}},
        // B now hangs under an active root: it stays enabled.
        {"moves a later sibling away",
         'a',
         [](Tree& t) { t.b->transform()->SetParent(t.r->transform()); },
         {"a1.D", "a2.D", "c1.D", "c2.D"}},
        {"reorders the siblings",
         'b',
         [](Tree& t) { t.c->transform()->SetAsFirstSibling(); },
         {"a1.D", "a2.D", "b1.D", "b2.D", "c1.D", "c2.D"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tree t(k.hookOn);
        t.hook->onDisable = [&] { k.act(t); };
        t.p->SetActive(false);
        EXPECT_EQ(gLog, k.want);
        t.ExpectInStep();
        t.hook->onDisable = nullptr;
        if (!t.hook->destroyed()) {
            t.p->SetActive(true);
            t.ExpectInStep();
        }
    }
}

TEST(ActivationWalkTest, StepsThatChangeTheTreeDuringActivation) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> act;  // run from the hook's OnEnable on A
        Strings want;
    };
    const Case cases[] = {
        {"adds a component",
         [](Tree& t) { t.a->AddComponent<Tracked>("late"); },
         {"a1.E", "late.A", "late.E", "a2.E", "b1.E", "b2.E", "c1.E", "c2.E"}},
        {"removes an earlier component",
         [](Tree& t) { DestroyImmediate(t.Find(t.a, "a1")); },
         {"a1.E", "a1.D", "a1.X", "a2.E", "b1.E", "b2.E", "c1.E", "c2.E"}},
        {"destroys a later sibling",
         [](Tree& t) { DestroyImmediate(t.b); },
         {"a1.E", "b1.X", "b2.X", "a2.E", "c1.E", "c2.E"}},
        // Deactivates its parent from inside the activation: everything ends disabled.
        {"deactivates the parent", [](Tree& t) { t.p->SetActive(false); }, {"a1.E", "a1.D"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tree t('a');
        t.p->SetActive(false);
        gLog.clear();
        t.hook->onEnable = [&] { k.act(t); };
        t.p->SetActive(true);
        EXPECT_EQ(gLog, k.want);
        t.ExpectInStep();
    }
}

}  // namespace
