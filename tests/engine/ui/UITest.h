#pragma once
// A scene with a UI root whose units are screen pixels (manual height = screen height), and
// helpers that make textures, atlases and widgets in code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asset/Atlas.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/Input.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"
#include "engine/ui/UIWidget.h"

namespace uitest {

using namespace engine;

inline Ref<Texture2D> SolidTexture(int w, int h, Color32 c) {
    Ref<Texture2D> t(new Texture2D(w, h));
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    t->SetPixels(w, h, std::move(px));
    return t;
}

class UIFixture : public ::testing::Test {
protected:
    static constexpr int kW = 200, kH = 200;
    Scene scene;
    GameObject* root = nullptr;
    UIPanel* rootPanel = nullptr;

    void SetUp() override {
        scene.MakeCurrent();
        Time::Reset();
        Screen::width = kW;
        Screen::height = kH;
        Input::Reset();
        auto go = GameObject::Create("UI_Root");
        root = go.get();
        root->AddComponent<UIRoot>()->manualHeight = kH;
        rootPanel = root->AddComponent<UIPanel>();
    }
    void TearDown() override {
        Input::Reset();
        scene.Clear();
    }

    GameObject* Child(GameObject* parent, const std::string& name, Vector3 pos = {}) {
        auto go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        go->transform()->setLocalPosition(pos);
        return go.get();
    }
    UIPanel* Panel(const std::string& name, int depth, GameObject* parent = nullptr) {
        GameObject* go = Child(parent ? parent : root, name);
        auto* p = go->AddComponent<UIPanel>();
        p->setDepth(depth);
        return p;
    }
    // A solid-colour texture widget of w x h at `pos`, with a collider when asked.
    UITexture* Quad(GameObject* parent, const std::string& name, Vector3 pos, int w, int h,
                    int depth, Color32 c, bool collider = false) {
        GameObject* go = Child(parent, name, pos);
        auto* t = go->AddComponent<UITexture>();
        t->mainTexture = SolidTexture(4, 4, c);
        t->SetDimensions(w, h);
        t->setDepth(depth);
        if (collider) go->AddComponent<BoxCollider>();
        return t;
    }
    // Screen pixel (origin top-left) of a UI point (origin centre, y up).
    static Vector2 Px(float x, float y) { return {kW / 2.0f + x, kH / 2.0f - y}; }

    // Pointer helpers: each event is routed at once, on fresh hit areas.
    void Down(Vector2 px, int id = 0) { Send(PointerEvent::Kind::Down, px, id); }
    void Move(Vector2 px, int id = 0) { Send(PointerEvent::Kind::Move, px, id); }
    void Up(Vector2 px, int id = 0) { Send(PointerEvent::Kind::Up, px, id); }
    void Click(Vector2 px) {
        Down(px);
        Up(px);
    }
    void Send(PointerEvent::Kind k, Vector2 px, int id) {
        UICamera::Invalidate();
        UICamera::ProcessPointer({k, id, px});
    }
};

}  // namespace uitest
