/*
 * Supplies the ground the animation tests stand on: builders for effect JSON text and a two-sprite
 * atlas, and a gtest fixture that puts process-wide settings and caches into a known state. A test
 * usually feeds text from Frame and Action to a loader, or writes it with WriteResource, steps the
 * scene with Frames, and then looks at the captured messages. SetUp makes the player and the
 * folder, so Frames and WriteResource depend on it having run.
 */
#pragma once
// A scene on a fixed 1/60 s clock, a temporary built-in resources folder, a capture of error
// lines, and the animation statics reset around every test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/asset/Atlas.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Resources.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIRegistry.h"
#include "shell/anim/ActionPlayer.h"
#include "shell/anim/ActionQueue.h"
#include "shell/anim/AnimRegistry.h"
#include "shell/anim/AnimationManager.h"
#include "shell/anim/EffectData.h"
#include "shell/env/AppConst.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Wiring.h"
#include "shell/platform/Extension.h"

namespace animtest {

namespace fs = std::filesystem;
using namespace engine;

// A frame of effect JSON with the members every drawn frame needs.
inline std::string Frame(int n, const std::string& extra = "", const std::string& bitmap = "a") {
    // The extra members go in last, so a test can repeat a default such as scaleY and have the
    // later value count. Nothing is escaped: extra must already be valid JSON members without a
    // leading comma.
    return "{\"frame\":" + std::to_string(n) + ",\"bitmapName\":\"" + bitmap +
           "\",\"rotation\":0,\"scaleX\":1,\"scaleY\":1,\"position\":\"0,0\"" +
           (extra.empty() ? "" : "," + extra) + "}";
}
// An action object of `n` plain frames, frame `key` a key frame (-1: none).
inline std::string Action(int n, int key = -1) {
    std::string s = "{";
    // Action(2, 1) gives members f0 and f1, with isKeyFrame only in f1. A key of -1 never equals
    // i, and n of 0 gives an empty object.
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::string("\"f") + std::to_string(i) +
             "\":" + Frame(i, i == key ? "\"isKeyFrame\":1" : "");
    return s + "}";
}

inline Ref<Atlas> MakeAtlas(const std::string& name = "fx") {
    // Four bytes for each of 32 by 16 pixels, 2048 in all.
    std::vector<uint8_t> px(32 * 16 * 4, 255);
    Ref<Texture2D> tex(new Texture2D(32, 16));
    tex->SetPixels(32, 16, px);
    return Ref<Atlas>(new Atlas(name, tex, {{"a", 0, 0, 16, 16}, {"b", 16, 0, 8, 12}}));
}

class AnimFixture : public ::testing::Test {
protected:
    Scene scene;
    FixedClock clock{1.0 / 60.0};
    std::unique_ptr<Player> player;
    fs::path dir;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // Guards errors and warnings, which the log capture fills; the counting helpers take it too.
    std::mutex mu;
    Log::Sink previous;

    void SetUp() override {
        scene.MakeCurrent();
        Time::Reset();
        player = std::make_unique<Player>(scene, &clock);
        // The process id keeps test processes running side by side out of each other's folders.
        dir = fs::temp_directory_path() / ("anim_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Resources");
        Application::dataPath = dir.string();
        auto& reg = ComponentRegistry::Get();
        // The registry outlives a single test, so one known name stands for the whole set and
        // registration is not repeated.
        if (!reg.Has("UISprite")) ui::RegisterComponents(reg);
        if (!reg.Has("ActionQueue")) RegisterAnimComponents(reg);
        EffectData::ClearActionListCache();
        EffectData::fms_defalut = 30;
        AnimationManager::Instance()->dictEffectPool.clear();
        AnimationManager::Instance()->cardActionDataCache.clear();
        AppConst::DebugMode = false;
        AppConst::PlaySpeed = 1;
        GameConfig::isCheckResource = true;
        Extension::isLoadExAssect = true;
        Wiring::Get().effectAtlas = nullptr;
        // The lambda holds this fixture's address, so TearDown must put the previous sink back
        // before the fixture is destroyed.
        previous = Log::SetCapture([this](LogLevel level, std::string_view text) {
            std::lock_guard lock(mu);
            if (level == LogLevel::Error) errors.emplace_back(text);
            if (level == LogLevel::Warning) warnings.emplace_back(text);
        });
        Log::SetQuiet(true);
    }
    void TearDown() override {
        Log::SetCapture(previous);
        Log::SetQuiet(false);
        AnimationManager::Instance()->dictEffectPool.clear();
        EffectData::ClearActionListCache();
        AppConst::DebugMode = false;
        // The player was built on the scene and the clock, so it goes before the scene is emptied.
        player.reset();
        scene.Clear();
        Resources::UnloadAll();
        fs::remove_all(dir);
    }
    void WriteResource(const std::string& rel, const std::string& text) {
        fs::path p = dir / "Resources" / rel;
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // loader opens it.
        std::ofstream(p, std::ios::binary) << text;
    }
    GameObject* Object(const std::string& name, GameObject* parent = nullptr) {
        auto go = GameObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform(), false);
        return go.get();
    }
    void Frames(long n) { player->RunFrames(n); }
    size_t ErrorCount() {
        std::lock_guard lock(mu);
        return errors.size();
    }
    // Warnings holding `part`.
    size_t WarningsWith(std::string_view part) {
        std::lock_guard lock(mu);
        size_t n = 0;
        // Adds 1 for a warning that holds the part, however often it occurs in it.
        for (auto& w : warnings) n += w.find(part) != std::string::npos;
        return n;
    }
};

}  // namespace animtest
