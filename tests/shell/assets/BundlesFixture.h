#pragma once
// A packaged folder with an OS folder of bundles and the main bundle with its manifest, a
// scene with the bundle manager on a boot object, and captured log lines; the statics and
// folders of testsupport::ShellState.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/BundleWriter.h"
#include "engine/asset/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/render/Image.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/ResManager.h"
#include "shell/env/AppConst.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ShellState.h"

namespace bundletest {

namespace fs = std::filesystem;

inline std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

inline std::vector<uint8_t> Png(int w, int h, const fs::path& scratch) {
    engine::Bitmap bmp(w, h);
    fs::path f = scratch / "tmp.png";
    EXPECT_TRUE(engine::WritePng(f.string(), bmp));
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BundlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(os);
        fs::create_directories(state.data / "Resources");
        scene.MakeCurrent();
        boot = engine::GameObject::Create("GameManager");
        mgr = boot->AddComponent<AssetbundleManager>();
    }
    void TearDown() override { scene.Clear(); }

    void Write(const std::string& key, const std::vector<engine::BundleAsset>& assets) {
        std::string error;
        ASSERT_TRUE(engine::WriteBundle((os / key).string(), assets, &error)) << error;
    }
    // The main bundle "Android" with a manifest of (name, deps) in build order.
    void WriteManifest(const std::vector<engine::AssetBundleManifest::Entry>& entries) {
        engine::AssetBundleManifest m(entries);
        Write("Android", {{"assetbundlemanifest", engine::AssetKind::Manifest, Bytes(m.ToJson())}});
    }
    // Bundle files and their manifest in one go; each bundle holds one text asset "<key>.txt".
    void Layout(const std::vector<engine::AssetBundleManifest::Entry>& entries) {
        for (auto& e : entries)
            Write(e.name, {{e.name + ".txt", engine::AssetKind::Text, Bytes(e.name)}});
        WriteManifest(entries);
    }
    void LoadManifestNow() {
        mgr->InitAssetbundlePath();
        mgr->LoadManifest();
        ASSERT_TRUE(mgr->manifest);
    }
    bool Logged(std::string_view part) { return log.Logged(part); }
    size_t LogCount() { return log.Count(); }

    testsupport::ShellState state;
    testsupport::LogCapture log;
    fs::path root = state.root, os = state.packaged / "Android";
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player{scene, &clock};
    engine::Ref<engine::GameObject> boot;
    AssetbundleManager* mgr = nullptr;
};

}  // namespace bundletest
