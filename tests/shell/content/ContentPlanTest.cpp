/*
 * Builds small source trees in a temporary folder, each with a pack.toml, and runs LoadConfig
 * followed by Plan on them. Good sources are checked for bundle names, build order and asset
 * lists; bad ones must end in a PackError whose text names both the pack file and the problem. The
 * mapping from file extension to asset kind is tested on its own, without touching the disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/content/ContentPlan.h"

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    // Binary mode writes the bytes unchanged, which matters for the source with raw non-ASCII
    // bytes.
    std::ofstream(p, std::ios::binary) << s;
}

class ContentPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests running side by side out of each other's
        // folders. A folder left by an earlier process with the same id is removed before use.
        tmp = fs::temp_directory_path() /
              ("content-plan-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(tmp);
        fs::create_directories(tmp);
    }
    void TearDown() override { fs::remove_all(tmp); }
    fs::path tmp;
};

// The three modes, dependencies before their dependents, the main file first, scripts' chunk
// names, and hidden files and folders left out.
TEST_F(ContentPlanTest, BundlesComeInBuildOrderWithTheirAssetNames) {
    fs::path src = tmp / "src";
    Put(src / "ui" / "b.prefab", "{}");
    Put(src / "ui" / "a.png", "png");
    Put(src / "ui" / ".swap", "editor");
    Put(src / "fx" / "Hit.json", "{}");
    Put(src / "fx" / ".cache" / "x.json", "{}");
    Put(src / "lua" / "Main.lua", "return 1");
    Put(src / "lua" / "game" / "Flow.lua", "return 2");
    // A bundle name is lowercased and its slash becomes an underscore: 'UI/Main' gives ui_main.
    // Mode 'each' makes one bundle per file, so fx/Hit.json gives fx_hit plus the suffix .ab. Mode
    // 'lua' makes one per folder, here lua.pakka3d for the top and lua_game.pakka3d for game.
    Put(src / "pack.toml",
        "version = '10001'\n"
        "[[bundle]]\nname = 'UI/Main'\nfolder = 'ui'\nmain = 'b.prefab'\ndeps = ['lua.pakka3d']\n"
        "[[bundle]]\nfolder = 'fx'\nmode = 'each'\nsuffix = '.ab'\n"
        "[[bundle]]\nfolder = 'lua'\nmode = 'lua'\n");
    pack::Config config = pack::LoadConfig(src);
    EXPECT_EQ(config.version, "10001");
    auto plan = pack::Plan(src, config);

    // lua.pakka3d moves to the front because ui_main depends on it; the others keep the order of
    // pack.toml. Within ui_main the main file b.prefab comes ahead of a.png, against name order.
    struct Want {
        const char* bundle;
        std::vector<std::string> assets;
    } want[] = {
        {"lua.pakka3d", {"assets/lua/main.lua.bytes"}},
        {"ui_main", {"assets/ui/b.prefab", "assets/ui/a.png"}},
        {"fx_hit.ab", {"assets/fx/hit.json"}},
        {"lua_game.pakka3d", {"assets/lua/game/flow.lua.bytes"}},
    };
    // An assert and not an expect, because the code below indexes plan by position up to 3.
    ASSERT_EQ(plan.size(), std::size(want));
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].name, want[i].bundle) << i;
        std::vector<std::string> names;
        for (auto& a : plan[i].assets) names.push_back(a.name);
        EXPECT_EQ(names, want[i].assets) << want[i].bundle;
    }
    EXPECT_EQ(plan[1].deps, std::vector<std::string>{"lua.pakka3d"});
    // Chunk names keep the case and the .lua ending of the source path, while asset names are
    // lowercased and gain .bytes.
    EXPECT_EQ(plan[0].assets[0].chunk, "@Main.lua");
    EXPECT_EQ(plan[3].assets[0].chunk, "@game/Flow.lua");
    EXPECT_EQ(plan[1].assets[1].kind, engine::AssetKind::Texture);
    EXPECT_EQ(plan[1].assets[1].file, src / "ui" / "a.png");
}

TEST_F(ContentPlanTest, BadSourcesNameThePackFileAndTheProblem) {
    // Each reason is a piece of the expected message. 'a' and 'A' clash because names are compared
    // after lowercasing, and a cycle is spelled out until it returns to its first bundle. The two
    // cases of malformed text also expect the line number after the file name.
    struct Case {
        const char* label;
        const char* toml;
        const char* reason;
    } cases[] = {
        {"cycle",
         "[[bundle]]\nname='a'\nfolder='x'\ndeps=['b']\n[[bundle]]\nname='b'\nfolder='x'\ndeps=['c'"
         "]\n"
         "[[bundle]]\nname='c'\nfolder='x'\ndeps=['a']\n",
         "dependency cycle: a -> b -> c -> a"},
        {"unknown dep", "[[bundle]]\nname='a'\nfolder='x'\ndeps=['zz']\n",
         "depends on unknown bundle zz"},
        {"missing folder", "[[bundle]]\nname='a'\nfolder='nope'\n", "does not exist"},
        {"dot-dot folder", "[[bundle]]\nname='a'\nfolder='../x'\n", "unsafe name \"../x\""},
        {"absolute folder", "[[bundle]]\nname='a'\nfolder='/etc'\n", "unsafe name \"/etc\""},
        {"dot-dot name", "[[bundle]]\nname='../a'\nfolder='x'\n", "unsafe name \"../a\""},
        {"twice", "[[bundle]]\nname='a'\nfolder='x'\n[[bundle]]\nname='A'\nfolder='x'\n",
         "bundle a is made twice"},
        {"bad mode", "[[bundle]]\nname='a'\nfolder='x'\nmode='all'\n", "mode must be"},
        {"no name", "[[bundle]]\nfolder='x'\n", "name is missing"},
        {"bad version", "version='1.0'\n[[bundle]]\nname='a'\nfolder='x'\n",
         "version must be a decimal number"},
        {"no bundles", "os='Android'\n", "no [[bundle]] tables"},
        {"syntax", "[[bundle]\n", "pack.toml:1:"},
        {"non-ASCII outside a string", "os='Android'\n[[bundle]]\nname=\xC3\xA9\n",
         "pack.toml:3: a non-ASCII character outside a string"},
        {"main missing", "[[bundle]]\nname='a'\nfolder='x'\nmain='nothing.prefab'\n",
         "main file nothing.prefab"},
    };
    for (auto& c : cases) {
        fs::path src = tmp / "bad";
        // The tree is rebuilt for every case, so the only sources are x/a.txt and this case's
        // pack.toml.
        fs::remove_all(src);
        Put(src / "x" / "a.txt", "a");
        Put(src / "pack.toml", c.toml);
        try {
            // Either call may throw, depending on the fault; the line after it is reached only
            // when both accepted the source. Another exception type is not caught here and fails
            // the test.
            pack::Plan(src, pack::LoadConfig(src));
            ADD_FAILURE() << c.label;
        } catch (const pack::PackError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(c.reason), std::string::npos) << c.label << ": " << what;
            EXPECT_NE(what.find((src / "pack.toml").string()), std::string::npos)
                << c.label << ": " << what;
        }
    }
}

TEST(ContentKinds, ByExtensionWhateverItsCase) {
    using K = engine::AssetKind;
    // Only the extension counts, in either case, as with .PNG and .WAV; scripts and JSON both fall
    // under Text.
    struct Case {
        const char* file;
        K kind;
    } cases[] = {{"a/B.PNG", K::Texture}, {"x.jpeg", K::Texture}, {"x.prefab", K::Prefab},
                 {"x.atlas", K::Atlas},   {"x.ogg", K::Audio},    {"x.WAV", K::Audio},
                 {"x.ttf", K::Font},      {"x.lua", K::Text},     {"x.json", K::Text}};
    for (auto& c : cases) EXPECT_EQ(pack::KindOfFile(c.file), c.kind) << c.file;
}

}  // namespace
