/*
 * Drives a live UIManager against a temporary resource tree and checks panels, layers, atlases,
 * fonts and delays. The fixture writes small templates to disk, points Application::dataPath at
 * them, builds a UI_Root with its layer children and adds the manager last, because the manager
 * looks those objects up as it starts. Tests then open and close panels by name and compare the
 * results with the manager's two tables, stageWiseUIgoDict and funPanelObjDict. Deferred
 * destruction and delays only show after player.RunFrame(). Settings, the data path and the script
 * flags are global, so set-up and tear-down reset them around each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/Atlas.h"
#include "engine/asset/BundleWriter.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Resources.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/ui/UIFont.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRegistry.h"
#include "engine/ui/UIRoot.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/env/AppConst.h"
#include "shell/env/Logger.h"
#include "shell/script/ScriptRegistry.h"
#include "shell/ui/UIManager.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Builds the JSON of a panel template. The extra text lands inside the components array, right
// after the UIPanel entry, so it has to begin with a comma: passing `, {"type": "Reentrant"}`
// gives an array of two components. The name is pasted in unescaped, so it must not hold quotes or
// backslashes.
std::string Panel(const std::string& name, int layer = 0, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "active": true, "layer": )" + std::to_string(layer) +
           R"(, "components": [{"type": "UIPanel", "depth": 3})" + extra + "]}";
}

// A panel script that works the manager from inside its own steps.
class Reentrant : public Component {
public:
    const char* TypeName() const override { return "Reentrant"; }
    void Awake() override {
        // Runs inside the ShowUI call that is still creating this panel. It asks for layer 2 while
        // the test opens the panel on layer 3, so the final parent tells which of the two calls
        // placed it.
        if (openSelfOnAwake) UIManager::Instance()->ShowUI(panel, 2);
    }
    // Reached when the panel itself is switched off or destroyed, and also when a parent layer is
    // deactivated; the tests use both routes.
    void OnDisable() override {
        if (destroySelfOnDisable) UIManager::Instance()->Destory(panel);
        if (reopenOnDisable) UIManager::Instance()->ShowUI("B", 3);
    }
    // The flags are static because the component is created from a template by its type name,
    // which leaves a test no instance to configure before Awake runs. They outlive a test, so
    // SetUp clears them.
    static inline bool openSelfOnAwake = false, destroySelfOnDisable = false,
                       reopenOnDisable = false;
    // The name the script passes back to the manager. It must be set before openSelfOnAwake or
    // destroySelfOnDisable is turned on.
    static inline std::string panel;
};

class UIManagerTest : public ::testing::Test {
protected:
    // The order matters: settings and component types first, then the files, then the data path,
    // and the scene objects last, since the manager needs all of it once it is added. DebugMode is
    // on so that templates come from the loose files written here; the bundle test turns it off
    // again.
    void SetUp() override {
        AppConst::Reset();
        AppConst::DebugMode = true;
        // Templates name their components by string, so each type has to be registered before the
        // first template is instantiated.
        ui::RegisterComponents(ComponentRegistry::Get());
        RegisterScriptComponents(ComponentRegistry::Get());
        ComponentRegistry::Get().Register<Reentrant>("Reentrant");
        Reentrant::openSelfOnAwake = Reentrant::destroySelfOnDisable = Reentrant::reopenOnDisable =
            false;
        // The process id keeps test processes running side by side out of each other's directory.
        // Removing the tree first clears whatever an earlier process with the same id left behind.
        root = fs::temp_directory_path() / ("uimgr-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Resources/Prefabs/Fonts");
        fs::create_directories(root / "Resources/Atlas");
        fs::create_directories(root / "Resources/Textures");
        fs::copy_file(fs::path(SHELL_SOURCE_DIR) / "resources/Resources/Textures/white.png",
                      root / "Resources/Textures/white.png");
        // Kept so that TearDown can put the global path back.
        savedDataPath = Application::dataPath;
        Application::dataPath = root.string();
        // Done after the path has changed, so that a name such as Prefabs/A is read from this
        // test's directory and not served from an earlier load.
        Resources::UnloadAll();
        // Layer 9 differs from the render layer 5 that BuildRoot gives the layer objects. A test
        // can therefore tell whether an opened panel kept its template's layer or took its
        // parent's.
        Write("Prefabs/A.prefab", Panel("A", 9));
        Write("Prefabs/B.prefab", Panel("B"));
        Write("Prefabs/bag/Bag.prefab", Panel("Bag"));
        Write("Prefabs/Plain.prefab", R"({"name": "Plain"})");
        Write("Prefabs/R.prefab", Panel("R", 0, R"(, {"type": "Reentrant"})"));
        Write("Prefabs/Fonts/title.prefab",
              R"({"name": "title", "components": [{"type": "UIFont", "defaultSize": 30}]})");
        // Two atlases share the name x, one under Atlas and one at the root of Resources. Their
        // sprites are called dot and top, so the sprite that is found shows which file was loaded.
        Write(
            "Atlas/x.atlas",
            R"({"texture": "Textures/white", "sprites": [{"name": "dot", "x": 0, "y": 0, "w": 1, "h": 1}]})");
        Write(
            "x.atlas",
            R"({"texture": "Textures/white", "sprites": [{"name": "top", "x": 0, "y": 0, "w": 1, "h": 1}]})");
        BuildRoot({"Layer_Pop", "Layer_Top", "Layer_MainUI", "Layer_Bottom"});
    }
    // Scene objects go first, while the assets they use are still loaded; the files are deleted
    // last, after nothing points at the directory any more.
    void TearDown() override {
        scene.Clear();
        Resources::UnloadAll();
        Application::dataPath = savedDataPath;
        AppConst::Reset();
        fs::remove_all(root);
    }
    // Writes a file below Resources and creates missing parent directories, so names such as
    // bag/Bag work. The stream is a temporary, which closes and flushes the file at the end of the
    // statement, before anything reads it.
    void Write(const std::string& rel, const std::string& text) {
        fs::path p = root / "Resources" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // Builds a UI_Root with the given layer children. The list is a parameter so that a test can
    // leave a layer out.
    void BuildRoot(std::vector<std::string> layers) {
        uiRoot = GameObject::Create("UI_Root");
        uiRoot->AddComponent<UIRoot>();
        int renderLayer = 5;
        for (const auto& l : layers) {
            auto go = GameObject::Create(l);
            go->setLayer(renderLayer);
            go->transform()->SetParent(uiRoot->transform(), false);
        }
        // Added only once all the children are in place: the manager searches for the root and its
        // layers during AddComponent, so a layer attached later would not be in its list.
        mgr = uiRoot->AddComponent<UIManager>();
    }
    Transform* Layer(const char* name) { return uiRoot->transform()->Find(name); }
    // Returns the text of the log lines written while f runs, in order. The earlier capture is put
    // back afterwards, so calls can be nested.
    std::vector<std::string> Logged(const std::function<void()>& f) {
        std::vector<std::string> lines;
        auto prev = Log::SetCapture([&](LogLevel, std::string_view t) { lines.emplace_back(t); });
        f();
        Log::SetCapture(prev);
        return lines;
    }

    fs::path root;
    std::string savedDataPath;
    // The declaration order is needed: player is constructed from scene and clock, so both must
    // exist before it, and they are destroyed after it.
    Scene scene;
    FixedClock clock;
    Player player{scene, &clock};
    Ref<GameObject> uiRoot;
    UIManager* mgr = nullptr;
};

// The layer index is Pop 0, Top 1, MainUI 2 and Bottom 3. The plain numbers passed to ShowUI in
// the other tests rely on this order.
TEST_F(UIManagerTest, StartUpFindsRootAndLayersInLayerOrder) {
    EXPECT_EQ(UIManager::Instance(), mgr);
    EXPECT_EQ(mgr->uiRoot.get(), uiRoot->GetComponent<UIRoot>());
    const char* names[] = {"Layer_Pop", "Layer_Top", "Layer_MainUI", "Layer_Bottom"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mgr->GetLayer(i), Layer(names[i]));
    EXPECT_EQ(mgr->GetPopLayer(), Layer("Layer_Pop"));
    EXPECT_EQ(mgr->GetTopLayer(), Layer("Layer_Top"));
    EXPECT_EQ(mgr->GetMainUILayer(), Layer("Layer_MainUI"));
    EXPECT_EQ(mgr->GetBottomLayer(), Layer("Layer_Bottom"));
}

// A name maps to one object. The second call asks for layer 3, but the panel stays under Layer_Top
// and is not listed as a function panel either, so the layer of the first opening decides both.
TEST_F(UIManagerTest, SecondShowUIReturnsTheSameObjectWhereverItWasOpened) {
    GameObject* a = mgr->ShowUI("A", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->transform()->parent(), Layer("Layer_Top"));
    EXPECT_EQ(a->layer(), 5);  // the layer object's render layer
    EXPECT_EQ(a->transform()->localScale().x, 1);
    EXPECT_EQ(mgr->ShowUI("A", 3), a);
    EXPECT_EQ(a->transform()->parent(), Layer("Layer_Top"));
    EXPECT_TRUE(mgr->GetAllFunPanelNames().empty());
    EXPECT_EQ(mgr->GetUI("A"), a);
    EXPECT_EQ(mgr->stageWiseUIgoDict.size(), 1u);
}

// Function panels are the ones opened on layer 3, so bag/Bag on layer 2 is not listed. CloseUI
// without the destroy flag only deactivates the panel and returns it; its name stays in the
// unfiltered list.
TEST_F(UIManagerTest, FunctionPanelNamesWithAndWithoutTheActiveFilter) {
    GameObject* a = mgr->ShowUI("A", 3);
    GameObject* b = mgr->ShowUI("B", 3);
    mgr->ShowUI("bag/Bag", 2);
    EXPECT_EQ(mgr->CloseUI("A"), a);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(mgr->GetAllFunPanelNames(false), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(mgr->GetAllFunPanelNames(true), (std::vector<std::string>{"B"}));
    // Only the panel's own flag counts, not its hierarchy's.
    Layer("Layer_Bottom")->gameObject()->SetActive(false);
    EXPECT_EQ(mgr->GetAllFunPanelNames(true), (std::vector<std::string>{"B"}));
    Layer("Layer_Bottom")->gameObject()->SetActive(true);
    // Showing a closed panel again switches it back on where it already is; the requested layer 0
    // does not move it.
    EXPECT_EQ(mgr->ShowUI("A", 0), a);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(a->transform()->parent(), Layer("Layer_Bottom"));
    EXPECT_EQ(b->transform()->parent(), Layer("Layer_Bottom"));
}

// The table entry goes at once, while the object itself lives until the end of the frame. That is
// why GetUI is checked before RunFrame and the reference after it.
TEST_F(UIManagerTest, DestroyRemovesFromBothTablesAndAFreshShowCreatesAgain) {
    Ref<GameObject> a = mgr->ShowUI("A", 3);
    EXPECT_EQ(mgr->CloseUI("A", true), nullptr);
    EXPECT_FALSE(mgr->GetUI("A"));
    EXPECT_TRUE(mgr->GetAllFunPanelNames().empty());
    player.RunFrame();
    EXPECT_FALSE(a);  // destroyed at the end of the frame
    // A reference to a destroyed object tests false, yet it still keeps the memory alive, so its
    // transform can be read.
    EXPECT_EQ(a->transform()->parent(), nullptr);
    GameObject* again = mgr->ShowUI("A", 3);
    ASSERT_NE(again, nullptr);
    // Comparing addresses is meaningful here only because `a` still holds the old object;
    // otherwise the new one could be given the same address.
    EXPECT_NE(again, a.get());
    // HideUI(name, true) and Destory do the same.
    mgr->HideUI("A", true);
    EXPECT_FALSE(mgr->GetUI("A"));
    mgr->ShowUI("B", 2);
    mgr->Destory("B");
    EXPECT_TRUE(mgr->stageWiseUIgoDict.empty());
}

// Destroying the object directly does not tell the manager, so its entry then refers to a dead
// object. ShowUI answers with null and a log line, CloseUI throws and leaves the entry alone, and
// DestoryAllPanel is what frees the name for use again.
TEST_F(UIManagerTest, APanelDestroyedElsewhereKeepsItsEntryUntilDestroyAll) {
    GameObject* a = mgr->ShowUI("A", 3);
    DestroyImmediate(a);
    std::vector<std::string> lines = Logged([&] {
        EXPECT_EQ(mgr->ShowUI("A", 3), nullptr);  // not made again
    });
    ASSERT_EQ(lines.size(), 1u) << "nil, and a line saying why";
    EXPECT_NE(lines[0].find("the panel A was destroyed by other code"), std::string::npos)
        << lines[0];
    EXPECT_EQ(mgr->stageWiseUIgoDict.count("A"), 1u);
    EXPECT_THROW(mgr->CloseUI("A"), std::runtime_error);
    EXPECT_EQ(mgr->stageWiseUIgoDict.count("A"), 1u);
    mgr->DestoryAllPanel();
    EXPECT_TRUE(mgr->stageWiseUIgoDict.empty());
    EXPECT_TRUE(mgr->funPanelObjDict.empty());
    EXPECT_NE(mgr->ShowUI("A", 3), nullptr);
}

// Objects made by AddUI and MakeUI belong to the caller. Without a parent the template's render
// layer 9 is kept, and under a layer object the child takes that object's 5. DestoryAllPanel
// destroys only what the tables hold, so of the four objects just the one from ShowUI dies.
TEST_F(UIManagerTest, AddUIAndMakeUIElemntStayOutOfTheTables) {
    Ref<GameObject> loose = mgr->AddUI("A", nullptr);
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->transform()->parent(), nullptr);
    EXPECT_EQ(loose->layer(), 9);
    Ref<GameObject> child = mgr->AddUI("B", Layer("Layer_MainUI"));
    EXPECT_EQ(child->transform()->parent(), Layer("Layer_MainUI"));
    EXPECT_EQ(child->layer(), 5);
    Ref<GameObject> made = mgr->MakeUI("B");
    EXPECT_EQ(made->transform()->parent(), nullptr);
    Ref<GameObject> shown = mgr->ShowUI("A", 0);
    mgr->DestoryAllPanel();
    player.RunFrame();
    EXPECT_TRUE(loose);
    EXPECT_TRUE(child);
    EXPECT_TRUE(made);
    EXPECT_FALSE(shown);
}

TEST_F(UIManagerTest, AddToTopSetsThePanelDepthFromTheTopLayersChildren) {
    mgr->ShowUI("A", 1);
    mgr->ShowUI("B", 1);
    UIPanel* p = mgr->AddToTop<UIPanel>("bag/Bag");
    ASSERT_NE(p, nullptr);
    // A and B are already under Layer_Top, so Bag is its third child and is expected at depth 1004
    // in place of the 3 written in its template.
    EXPECT_EQ(p->depth(), 1004);
    EXPECT_EQ(p->gameObject()->transform()->parent(), Layer("Layer_Top"));
    EXPECT_EQ(mgr->GetUI<UIPanel>("bag/Bag"), p);
    EXPECT_TRUE(mgr->GetAllFunPanelNames().empty());
}

// OpenUI returns the component instead of the object. Called without a layer it uses the bottom
// one, which makes the panel a function panel. Unlike ShowUI, it leaves the template's render
// layer 9 in place.
TEST_F(UIManagerTest, TypedOpenerAddsTheComponentAndKeepsTheRenderLayer) {
    UIRoot* r = mgr->OpenUI<UIRoot>("A");  // any component type; added when missing
    ASSERT_NE(r, nullptr);
    GameObject* go = r->gameObject();
    EXPECT_EQ(go->transform()->parent(), Layer("Layer_Bottom"));
    EXPECT_EQ(go->layer(), 9);
    EXPECT_EQ(mgr->GetAllFunPanelNames(), (std::vector<std::string>{"A"}));
    // The panel is already open, so the same component comes back although another layer is asked
    // for.
    EXPECT_EQ(mgr->OpenUI<UIRoot>("A", UIManager::layerPop), r);
    EXPECT_EQ(mgr->GetUI<UIFont>("A"), nullptr);

    // Parents the widget under the given transform but records nothing, which is why GetUI finds
    // no B afterwards. The render layer stays at the template's 0.
    UIPanel* w = mgr->MakeUIWidget<UIPanel>("B", Layer("Layer_Pop"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->gameObject()->transform()->parent(), Layer("Layer_Pop"));
    EXPECT_EQ(w->gameObject()->layer(), 0);
    EXPECT_FALSE(mgr->GetUI("B"));
    // The Plain template lists no components, so the UIPanel found on the object must have been
    // added by the call.
    GameObject* plain = mgr->MakeUIObject<UIPanel>("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain->GetComponent<UIPanel>(), nullptr);
}

// Each failing call has to leave the tables as they were, so they are checked again after each
// group. A missing template gives null, an index outside 0 to 3 throws, and an unknown name gives
// a log line.
TEST_F(UIManagerTest, BadInputNeverChangesTheTables) {
    // A missing template.
    EXPECT_EQ(mgr->ShowUI("Nope", 2), nullptr);
    EXPECT_FALSE(mgr->AddUI("Nope", Layer("Layer_Top")));
    EXPECT_EQ(mgr->OpenUI<UIPanel>("Nope"), nullptr);
    EXPECT_TRUE(mgr->stageWiseUIgoDict.empty());
    // A layer index outside 0..3.
    for (int bad : {-1, 4, 100}) EXPECT_THROW(mgr->ShowUI("A", bad), std::out_of_range);
    EXPECT_THROW(mgr->GetLayer(4), std::out_of_range);
    EXPECT_TRUE(mgr->stageWiseUIgoDict.empty());
    // The rejected calls must not leave a half-made panel under a layer either.
    EXPECT_EQ(Layer("Layer_Top")->childCount(), 0);
    // An unknown name.
    std::vector<std::string> lines = Logged([&] {
        EXPECT_EQ(mgr->CloseUI("Ghost"), nullptr);
        mgr->HideUI("Ghost", false);
        mgr->Destory("Ghost");
    });
    // Three calls, one each to CloseUI, HideUI and Destory, and the same line from each.
    EXPECT_EQ(lines, std::vector<std::string>(3, "do not find this ui,name = Ghost"));
}

// Layers are found by name, not by position. With Layer_MainUI left out, slot 2 is null and
// Layer_Bottom still answers to index 3, so opening a panel there works.
TEST_F(UIManagerTest, MissingLayerChildLogsThroughTheSwitchableLogger) {
    scene.Clear();
    BuildRoot({"Layer_Pop", "Layer_Top", "Layer_Bottom"});
    EXPECT_EQ(mgr->GetLayer(2), nullptr);
    // The message goes through a logger that can be switched off, so it is turned on just for this
    // call.
    Logger::enable = true;
    std::vector<std::string> lines = Logged([&] { EXPECT_EQ(mgr->ShowUI("A", 2), nullptr); });
    Logger::enable = false;
    EXPECT_EQ(lines, std::vector<std::string>{"[Error] not find layer,layerIndex=2"});
    EXPECT_TRUE(mgr->stageWiseUIgoDict.empty());
    EXPECT_NE(mgr->ShowUI("A", 3), nullptr);
}

TEST_F(UIManagerTest, SceneWithoutUIRootFailsTheStartUpAfterSettingTheInstance) {
    scene.Clear();
    // Cleared so that the check below can only pass if the new manager sets the instance itself.
    UIManager::_instance = nullptr;
    auto holder = GameObject::Create("Holder");
    // The failed start-up is reported as one log line naming UI_Root; AddComponent still returns
    // the manager, whose layer slots stay null.
    std::vector<std::string> lines = Logged([&] { mgr = holder->AddComponent<UIManager>(); });
    EXPECT_EQ(UIManager::Instance(), mgr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("UI_Root"), std::string::npos);
    EXPECT_EQ(mgr->GetLayer(0), nullptr);
}

TEST_F(UIManagerTest, PanelScriptsThatChangeTheTablesFromTheirOwnStepsKeepThemWhole) {
    // Opening the same name while it is being made gives nothing: one object, one entry each.
    Reentrant::openSelfOnAwake = true;
    Reentrant::panel = "R";
    std::vector<std::string> lines;
    GameObject* r = nullptr;
    // The outer call starts making R, R's Awake calls ShowUI for R again, and that inner call logs
    // a line and gives up. The outer call then finishes, so R ends up under Layer_Bottom as it
    // asked, not on the inner call's layer 2.
    lines = Logged([&] { r = mgr->ShowUI("R", 3); });
    Reentrant::openSelfOnAwake = false;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(lines,
              std::vector<std::string>{"UIManager: R is opened again while it is being made"});
    EXPECT_EQ(mgr->stageWiseUIgoDict.size(), 1u);
    EXPECT_EQ(mgr->GetUI("R"), r);
    EXPECT_EQ(r->transform()->parent(), Layer("Layer_Bottom"));
    EXPECT_EQ(mgr->GetAllFunPanelNames(), std::vector<std::string>{"R"});
    mgr->DestoryAllPanel();

    // Destroying itself while being closed and destroyed.
    Reentrant::destroySelfOnDisable = true;
    ASSERT_NE(mgr->ShowUI("R", 3), nullptr);
    // Closing switches R off, its OnDisable calls Destory for the same name, and the outer call
    // then carries on with its own removal. Both tables must end up empty, whichever of the two
    // removes the entry.
    EXPECT_EQ(mgr->CloseUI("R", true), nullptr);
    EXPECT_TRUE(mgr->stageWiseUIgoDict.empty());
    EXPECT_TRUE(mgr->funPanelObjDict.empty());
    Reentrant::destroySelfOnDisable = false;

    // Opening another panel while every panel is destroyed: the new one stays open.
    Reentrant::reopenOnDisable = true;
    ASSERT_NE(mgr->ShowUI("R", 3), nullptr);
    Layer("Layer_Bottom")->gameObject()->SetActive(false);  // R's OnDisable opens B
    // Turned off before DestoryAllPanel, so that disabling R once more does not call ShowUI for B
    // again.
    Reentrant::reopenOnDisable = false;
    Layer("Layer_Bottom")->gameObject()->SetActive(true);
    mgr->DestoryAllPanel();
    player.RunFrame();
    EXPECT_TRUE(mgr->stageWiseUIgoDict.empty());
}

// GetUIAtlas looks below Atlas by default and takes the name as a path from the Resources root
// when its second argument is false. A missing atlas is null, while a missing font throws.
TEST_F(UIManagerTest, AtlasesAndFontsFromTheBuiltInResources) {
    Ref<Atlas> x = mgr->GetUIAtlas("x");
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->GetSprite("dot"));
    Ref<Atlas> plain = mgr->GetUIAtlas("x", false);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->GetSprite("top"));
    EXPECT_FALSE(mgr->GetUIAtlas("missing"));
    EXPECT_FALSE(mgr->GetUIAtlas("Prefabs/A", false));  // a template without an atlas

    UIFont* f = mgr->GetUIFont("title");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->defaultSize, 30);
    // A second request returns the same font object, so callers may compare pointers.
    EXPECT_EQ(mgr->GetUIFont("title"), f);
    EXPECT_THROW(mgr->GetUIFont("missing"), std::runtime_error);
    EXPECT_TRUE(mgr->GetTextureByDefault("white"));
}

// An atlas names its texture beside itself, as bundles do ("sheet.png" next to Atlas/sheet), or
// from the root; an atlas that cannot be had is nil with one error line per path saying why.
TEST_F(UIManagerTest, AtlasesFindTheirTexturesBesideThemAndFailuresSayWhy) {
    fs::copy_file(root / "Resources/Textures/white.png", root / "Resources/Atlas/sheet.png");
    // The closing part of an atlas file, including the final brace. Each Write below supplies the
    // opening brace and the texture name.
    const char* kSprite = R"("sprites": [{"name": "dot", "x": 0, "y": 0, "w": 1, "h": 1}]})";
    Write("Atlas/sheet.atlas", std::string(R"({"texture": "sheet.png", )") + kSprite);
    Write("Atlas/noext.atlas", std::string(R"({"texture": "sheet", )") + kSprite);
    Write("Atlas/root.atlas", std::string(R"({"texture": "Textures/white.png", )") + kSprite);
    Write("Atlas/lost.atlas", std::string(R"({"texture": "lost.png", )") + kSprite);
    struct Case {
        const char* name;
        bool def;
        const char* error;  // nullptr: an atlas
    } cases[] = {
        {"Atlas/sheet", false, nullptr},
        {"sheet", true, nullptr},
        {"noext", true, nullptr},
        {"root", true, nullptr},
        {"missing", true, "UIManager.GetUIAtlas: no atlas Resources/Atlas/missing"},
        {"lost", true, "Atlas/lost: atlas texture \"lost.png\" not found"},
        {"Prefabs/A", false, "the template Resources/Prefabs/A names no atlas"},
        {"Textures/white", false, "Resources/Textures/white is a texture, not a atlas"},
    };
    // A row without an error text must load silently and hold the 4 pixel wide picture, which
    // sheet.png is a copy of. The other rows must give null and exactly one matching line.
    for (const Case& c : cases) {
        Ref<Atlas> atlas;
        std::vector<std::string> lines = Logged([&] { atlas = mgr->GetUIAtlas(c.name, c.def); });
        if (!c.error) {
            ASSERT_TRUE(atlas) << c.name << ": " << (lines.empty() ? "" : lines[0]);
            EXPECT_TRUE(atlas->GetSprite("dot")) << c.name;
            ASSERT_TRUE(atlas->texture()) << c.name;
            EXPECT_EQ(atlas->texture()->width(), 4) << c.name;
            EXPECT_TRUE(lines.empty()) << c.name << ": " << lines[0];
            continue;
        }
        EXPECT_FALSE(atlas) << c.name;
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(c.error), std::string::npos) << lines[0];
        // Asking again for the same failing path still gives null but logs nothing, so a repeated
        // request does not flood the log.
        lines = Logged([&] { atlas = mgr->GetUIAtlas(c.name, c.def); });
        EXPECT_FALSE(atlas) << c.name;
        EXPECT_TRUE(lines.empty()) << c.name << ": said once";
    }
}

// The clock advances 1/60 s per frame. After 5 frames, about 0.083 s, only the 0.05 s delay is
// due. The first one waits 0.1 plus 0.05, so 0.15 s, and has fired by frame 10 at about 0.167 s.
TEST_F(UIManagerTest, DelaysFireAfterTheirGameTimeUnlessRemoved) {
    std::vector<std::string> fired;
    auto objA = GameObject::Create("objA");
    mgr->Delay(
        0.1f, [&] { fired.push_back("plain"); }, 0.05f);
    mgr->Delay(
        0.05f, [&](Object* o) { fired.push_back(o ? o->name() : "null"); }, objA.get());
    Ref<DelayHandle> removed = mgr->Delay(0.05f, [&] { fired.push_back("removed"); });
    mgr->Delay(0.01f, std::function<void()>());  // no callback: nothing to call
    mgr->RemoveDelay(removed.get());
    // Removing a null handle has to be harmless.
    mgr->RemoveDelay(nullptr);
    for (int i = 0; i < 5; ++i) player.RunFrame();  // 5/60 s
    EXPECT_EQ(fired, std::vector<std::string>{"objA"});
    for (int i = 0; i < 5; ++i) player.RunFrame();  // 10/60 s > 0.15 s
    EXPECT_EQ(fired, (std::vector<std::string>{"objA", "plain"}));
    EXPECT_TRUE(removed->finished());

    // The manager's destruction stops what is pending.
    mgr->Delay(0.01f, [&] { fired.push_back("late"); });
    DestroyImmediate(mgr);
    for (int i = 0; i < 3; ++i) player.RunFrame();
    EXPECT_EQ(fired.size(), 2u);
}

// With DebugMode off, the bundle name comes from the panel's path in lower case with underscores
// for slashes: shop/Deep is read from the bundle prefabs_shop_deep, as the asset
// assets/prefabs/shop/deep.prefab.
TEST_F(UIManagerTest, BundleModeTakesTemplatesAndFontsFromTheBundlesNamedByTheirPaths) {
    AppConst::DebugMode = false;
    fs::path bundles = root / "Android";
    fs::create_directories(bundles);
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::string err;
    ASSERT_TRUE(WriteBundle(
        (bundles / "prefabs_bag").string(),
        {{"assets/prefabs/bag.prefab", AssetKind::Prefab, bytes(Panel("Bag", 5))}}, &err))
        << err;
    ASSERT_TRUE(WriteBundle(
        (bundles / "prefabs_shop_deep").string(),
        {{"assets/prefabs/shop/deep.prefab", AssetKind::Prefab, bytes(Panel("Deep"))}}, &err))
        << err;
    ASSERT_TRUE(WriteBundle(
        (bundles / "prefabs_fonts_title").string(),
        {{"assets/prefabs/fonts/title.prefab", AssetKind::Prefab,
          bytes(R"({"name": "title", "components": [{"type": "UIFont", "defaultSize": 28}]})")}},
        &err))
        << err;
    // The bundle manager is wired up by hand: the global instance, the directory and a manifest
    // that lists the three bundles without dependencies.
    auto boot = GameObject::Create("GameManager");
    auto* abm = boot->AddComponent<AssetbundleManager>();
    AssetbundleManager::Ins = abm;
    abm->assetbundleRootPath = bundles.string();
    abm->manifest = MakeRef<AssetBundleManifest>(std::vector<AssetBundleManifest::Entry>{
        {"prefabs_bag", {}}, {"prefabs_shop_deep", {}}, {"prefabs_fonts_title", {}}});

    GameObject* bag = mgr->ShowUI("Bag", 1);
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->layer(), 5);
    EXPECT_NE(mgr->ShowUI("shop/Deep", 3), nullptr);
    EXPECT_EQ(mgr->GetAllFunPanelNames(), std::vector<std::string>{"shop/Deep"});
    EXPECT_EQ(mgr->ShowUI("Missing", 1), nullptr);
    UIFont* font = mgr->GetUIFont("title");
    ASSERT_NE(font, nullptr);
    // The loose title font written by SetUp has size 30, so 28 proves that the font came from the
    // bundle.
    EXPECT_EQ(font->defaultSize, 28);
    EXPECT_TRUE(abm->IsLoadedAB("prefabs_fonts_title"));  // font bundles stay loaded
    EXPECT_THROW(mgr->GetUIFont("missing"), std::runtime_error);
    // The instance is global and would otherwise still refer to this test's manager in later
    // tests.
    AssetbundleManager::Ins.reset();
}

}  // namespace
