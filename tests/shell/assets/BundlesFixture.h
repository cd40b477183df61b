#pragma once
// A packaged folder with an OS folder of bundles and the main bundle with its manifest, a
// scene with the bundle manager on a boot object, and captured log lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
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
        root = fs::temp_directory_path() /
               ("bundles-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        os = root / "packaged" / "Android";
        fs::create_directories(os);
        fs::create_directories(root / "data" / "Resources");
        engine::Application::streamingAssetsPath = (root / "packaged").string();
        engine::Application::persistentDataPath = (root / "persistent").string();
        engine::Application::dataPath = (root / "data").string();
        engine::Application::platform = engine::RuntimePlatform::LinuxPlayer;
        AppConst::Reset();
        AssetbundleManager::streamingAssetMode = true;
        AssetbundleManager::persistentMode = false;
        engine::Resources::UnloadAll();
        ResManager::_ins.reset();
        previous = engine::Log::SetCapture([this](engine::LogLevel, std::string_view text) {
            std::lock_guard lock(mu);
            logs.emplace_back(text);
        });
        scene.MakeCurrent();
        boot = engine::GameObject::Create("GameManager");
        mgr = boot->AddComponent<AssetbundleManager>();
    }
    void TearDown() override {
        scene.Clear();
        AssetbundleManager::Ins.reset();
        ResManager::_ins.reset();
        engine::Resources::UnloadAll();
        AppConst::Reset();
        engine::Log::SetCapture(previous);
        fs::remove_all(root);
    }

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
        for (auto& e : entries) Write(e.name, {{e.name + ".txt", engine::AssetKind::Text, Bytes(e.name)}});
        WriteManifest(entries);
    }
    void LoadManifestNow() {
        mgr->InitAssetbundlePath();
        mgr->LoadManifest();
        ASSERT_TRUE(mgr->manifest);
    }
    bool Logged(std::string_view part) {
        std::lock_guard lock(mu);
        for (auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    size_t LogCount() {
        std::lock_guard lock(mu);
        return logs.size();
    }

    fs::path root, os;
    std::mutex mu;
    std::vector<std::string> logs;
    engine::Log::Sink previous;
    engine::Scene scene;
    engine::FixedClock clock;
    engine::Player player{scene, &clock};
    engine::Ref<engine::GameObject> boot;
    AssetbundleManager* mgr = nullptr;
};

}  // namespace bundletest
