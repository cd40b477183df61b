/*
 * Shares one fixture among the tween tests. The manager is a singleton, so SetUp and TearDown both
 * clear it, and autoDrive is off only while a test runs; otherwise tweens or settings would leak
 * into the next test.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/tween/Tweening.h"

// A scene, a tween manager stepped by hand, and a log of callbacks.
class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        scene.MakeCurrent();
        auto& m = engine::TweenManager::Instance();
        m.Clear();
        m.autoDrive = false;
        m.timeScale = 1;
    }
    void TearDown() override {
        engine::TweenManager::Instance().Clear();
        engine::TweenManager::Instance().autoDrive = true;
        scene.Clear();
    }
    // Steps the manager `n` times by `dt` (scaled and unscaled alike).
    void Step(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) engine::TweenManager::Instance().Update(dt, dt);
    }
    engine::Transform* NewTransform(const char* name = "T") {
        return engine::GameObject::Create(name)->transform();
    }
    // The callback holds a bare pointer to the fixture, so it must not run after the test; the
    // Clear in TearDown comes before log goes away.
    std::function<void()> Note(std::string what) {
        return [this, what] { log.push_back(what); };
    }
    engine::Scene scene;
    std::vector<std::string> log;
};

inline void ExpectNear(engine::Vector3 a, engine::Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
