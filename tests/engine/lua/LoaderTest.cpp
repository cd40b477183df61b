/*
 * Runs modules through a real state to check how a name given to require turns into a loose file
 * or a bundle asset, which source wins, and what a failure says. The fixture gives each test an
 * empty temporary folder and a fresh loader. A test writes its modules, sets up the loader with
 * search paths or bundles, and then calls Open, which builds a state around that loader. Scripts
 * assert the successful cases themselves, while ErrorOf turns a thrown lua::Error into text for
 * matching.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "LuaFixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Folders become a lower-case key joined to "lua" by underscores; the last part keeps its case and
// gets ".lua.bytes". So "UI.Panels.Main.lua" loses its ".lua", splits at the dots, and gives
// "lua_ui_panels" and "Main.lua.bytes". Dots and slashes separate alike, and a name without
// folders has the key "lua".
TEST(LoaderNaming, BundleKeyAndAssetName) {
    struct Case {
        const char* module;
        const char* key;
        const char* asset;
    } cases[] = {
        {"StartUp", "lua", "StartUp.lua.bytes"},
        {"StartUp.lua", "lua", "StartUp.lua.bytes"},
        {"ui/panels/Main", "lua_ui_panels", "Main.lua.bytes"},
        {"ui.panels.Main", "lua_ui_panels", "Main.lua.bytes"},
        {"UI.Panels.Main.lua", "lua_ui_panels", "Main.lua.bytes"},
        {"ui.Bag", "lua_ui", "Bag.lua.bytes"},
        {"Common/Net/MsgId", "lua_common_net", "MsgId.lua.bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lua::Loader::BundleKey(c.module), c.key) << c.module;
        EXPECT_EQ(lua::Loader::AssetName(c.module), c.asset) << c.module;
    }
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps the folders of different tests apart. Removing the folder first
        // clears what an interrupted run may have left; remove_all does not fail when nothing is
        // there.
        root = fs::temp_directory_path() /
               ("lua-loader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        loader = std::make_shared<lua::Loader>();
    }
    void TearDown() override {
        // The state goes before its script files. Resetting an empty pointer does nothing, so a
        // test may have dropped the state itself.
        state.reset();
        fs::remove_all(root);
    }
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // The temporary stream is destroyed at the end of the statement, which flushes the file
        // before a loader can read it. The string is written by its length, so bytecode with zero
        // bytes arrives whole.
        std::ofstream(file) << text;
    }
    // A second call replaces the state, and with it the table of modules already loaded.
    void Open() {
        state = lua::State::Create(loader);
        state->OpenCJson();
        state->Start();
    }
    // Gives the message of the lua::Error the code raised, or an empty string when it ran through.
    // Another exception type passes on and fails the test.
    std::string ErrorOf(const std::string& code) {
        try {
            state->DoString(code);
        } catch (const lua::Error& e) {
            return e.message();
        }
        return "";
    }
    fs::path root;
    std::shared_ptr<lua::Loader> loader;
    std::unique_ptr<lua::State> state;
};

TEST_F(LoaderTest, LooseFilesSearchFoldersInOrder) {
    Write(root / "dev/ui/Main.lua", "return 'dev'");
    Write(root / "res/ui/Main.lua", "return 'res'");
    Write(root / "res/StartUp.lua", "return 'start'");
    Write(root / "res/Broken.lua", "return (");
    // "res" is added before "dev", so its copy of ui/Main.lua wins although the other one was
    // written first.
    loader->AddSearchPath((root / "res").string());
    loader->AddSearchPath((root / "dev").string());
    Open();
    state->DoString(R"(
        assert(require("ui.Main") == "res")
        assert(require("StartUp") == "start")
    )");
    std::string err = ErrorOf("require 'ui.Missing'");
    EXPECT_THAT(err, HasSubstr("module 'ui.Missing' not found"));
    EXPECT_THAT(err, HasSubstr("no file '" + (root / "res/ui/Missing.lua").string() + "'"));
    EXPECT_THAT(err, HasSubstr("no file '" + (root / "dev/ui/Missing.lua").string() + "'"));
    // A file that is found but does not compile is reported as a loading error under its path
    // below the search folder, not as a missing module.
    EXPECT_THAT(ErrorOf("require 'Broken'"),
                HasSubstr("error loading module 'Broken' from Broken.lua"));
    EXPECT_THAT(ErrorOf("require '../../etc/passwd'"), HasSubstr("not a module path"));
}

// Preloaded modules come first, and a missing module's message lists the preload field before
// the folders, as LuaJIT's own loaders word it.
TEST_F(LoaderTest, PreloadedModulesComeFirstWithTheirMessage) {
    // The file has the same name as the preloaded module, so the assertion below proves precedence
    // and not just a fallback.
    Write(root / "res/Shadowed.lua", "return 'file'");
    loader->AddSearchPath((root / "res").string());
    Open();
    state->DoString(R"(
        package.preload["Shadowed"] = function(name) return "preloaded " .. name end
        assert(require("Shadowed") == "preloaded Shadowed")
        assert(#package.loaders == 2)
    )");
    EXPECT_THAT(ErrorOf("require 'ui.Missing'"),
                HasSubstr("module 'ui.Missing' not found:\n\tno field package.preload['ui.Missing']"
                          "\n\tno file '" +
                          (root / "res/ui/Missing.lua").string() + "'"));
    // This replaces the preload table for the rest of the state's life, so it has to be the last
    // check.
    EXPECT_THAT(ErrorOf("package.preload = 5; require 'Other'"),
                HasSubstr("'package.preload' must be a table"));
}

TEST_F(LoaderTest, BundleModeReadsOnlyRegisteredBundles) {
    // A loose file that would satisfy require("StartUp"); getting "bundle" below shows that the
    // search path is ignored in bundle mode.
    Write(root / "res/StartUp.lua", "return 'loose'");
    loader->AddSearchPath((root / "res").string());
    loader->SetBundleMode(true);
    // Keys as the manager registers them for lua.pakka3d, lua_ui.pakka3d, lua_ui_panels.pakka3d.
    loader->AddBundle(
        "lua", std::make_shared<lua::MemoryBundle>(std::map<std::string, std::string, std::less<>>{
                   {"StartUp.lua.bytes", "function main() return 'main' end; return 'bundle'"}}));
    loader->AddBundle(
        "lua_ui",
        std::make_shared<lua::MemoryBundle>(
            std::map<std::string, std::string, std::less<>>{{"Bag.lua.bytes", "return 'bag'"}}));
    loader->AddBundle(
        "lua_ui_panels",
        std::make_shared<lua::MemoryBundle>(std::map<std::string, std::string, std::less<>>{
            {"Main.lua.bytes", "return 'main panel'"},
            {"Crash.lua.bytes", "local function f() error('in bundle') end f()"}}));
    Open();
    state->DoString(R"(
        assert(require("StartUp") == "bundle")
        assert(require("ui.Bag") == "bag")
        assert(require("ui/panels/Main") == "main panel")
        assert(require("ui.panels.Main.lua") == "main panel")
    )");
    // The global main exists because the require above ran the StartUp chunk, which defines it
    // before returning "bundle".
    EXPECT_EQ(state->GetFunction("main").Call<std::string>(), "main");
    // Two different failures: here the folder's bundle is registered but lacks the asset, while
    // for 'fight.Skill' there is no bundle under the derived key.
    std::string err = ErrorOf("require 'ui.panels.Gone'");
    EXPECT_THAT(err, HasSubstr("module 'ui.panels.Gone' not found"));
    EXPECT_THAT(err, HasSubstr("no asset 'Gone.lua.bytes' in bundle 'lua_ui_panels'"));
    EXPECT_THAT(ErrorOf("require 'fight.Skill'"),
                HasSubstr("no bundle 'lua_fight' registered (asset 'Skill.lua.bytes')"));
    // Chunk names make tracebacks readable.
    try {
        state->Require("ui.panels.Crash");
        FAIL();
    } catch (const lua::Error& e) {
        EXPECT_THAT(e.message(), HasSubstr("ui/panels/Crash.lua:1: in bundle"));
    }
}

// LuaJIT does not verify bytecode: a damaged or hostile chunk corrupts memory. Modules load as
// source only, from loose files and from bundles alike, unless the content is trusted.
TEST_F(LoaderTest, BinaryChunksAreRefusedUnlessTheContentIsTrusted) {
    std::string bytecode;
    {
        // A plain state compiles the chunk, so the bytecode comes from the same LuaJIT that is
        // later asked to load it.
        lua_State* L = luaL_newstate();
        ASSERT_EQ(luaL_loadstring(L, "return 'compiled'"), 0);
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* out) {
                // lua_dump may hand over the chunk in several pieces, hence the append; returning
                // 0 tells it to go on.
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &bytecode);
        lua_close(L);
    }
    // Escape, "LJ" starts a LuaJIT dump. Without this check a failed dump could make the refusals
    // below pass for another reason.
    ASSERT_EQ(bytecode.substr(0, 3), "\x1bLJ");
    Write(root / "res/Compiled.lua", bytecode);
    loader->AddSearchPath((root / "res").string());
    for (bool bundles : {false, true}) {
        loader->SetBundleMode(bundles);
        loader->AddBundle(
            "lua",
            std::make_shared<lua::MemoryBundle>(
                std::map<std::string, std::string, std::less<>>{{"Compiled.lua.bytes", bytecode}}));
        for (bool trusted : {false, true}) {
            loader->SetTrustBytecode(trusted);
            // Each of the four combinations needs a new state, since require would otherwise
            // answer from the modules it has already loaded.
            Open();
            // The assert turns a wrong return value into an error too, so an empty result proves
            // both that the chunk loaded and that it ran properly.
            std::string err = ErrorOf("assert(require('Compiled') == 'compiled')");
            if (trusted) {
                EXPECT_EQ(err, "") << "bundles " << bundles;
            } else {
                EXPECT_THAT(err, HasSubstr("error loading module 'Compiled' from Compiled.lua"));
                EXPECT_THAT(err, HasSubstr("a precompiled (binary) chunk is refused"));
            }
            state.reset();
        }
    }
}

// A bundle that fails while reading (damaged content): require raises a Lua error naming the
// module, never a bare C++ exception through the Lua frames.
TEST_F(LoaderTest, ABundleThatFailsToReadRaisesALuaError) {
    struct Damaged : lua::ScriptBundle {
        bool ReadText(std::string_view, std::string&) override {
            throw std::runtime_error("inflate failed");
        }
    };
    loader->SetBundleMode(true);
    loader->AddBundle("lua_ui", std::make_shared<Damaged>());
    Open();
    // Catching it with pcall first shows that scripts can handle the failure. Rethrowing at level
    // 0 adds no position, so the message reaches the host unchanged. LuaJIT words a foreign
    // exception it catches as "C++ exception", which the last check rules out.
    std::string err = ErrorOf("local ok, e = pcall(require, 'ui.Bag') assert(not ok) error(e, 0)");
    EXPECT_THAT(err, HasSubstr("error reading module 'ui.Bag': inflate failed"));
    EXPECT_THAT(err, ::testing::Not(HasSubstr("C++ exception")));
}

}  // namespace
