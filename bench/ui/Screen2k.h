/*
 * Constructing a Screen2k makes its scene current, sets the global screen size, and fills the
 * scene from the top down: root, panels, then widgets dealt round the panels in turn. One
 * fixed-seed generator supplies the widget positions and then the pointer positions, so an extra
 * draw in the widget loop would also move the points.
 */
#pragma once
// The busy benchmark screen: 2,000 widgets (sprites, textures and 200 labels) over 20 clipped
// panels at 1080 x 1920, and 10,000 pointer positions over it. Shared by the UI benchmarks.
#include <random>
#include <string>
#include <vector>

#include "engine/asset/Atlas.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/ui/BoxCollider.h"
#include "engine/ui/UILabel.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/UISprite.h"
#include "engine/ui/UITexture.h"

namespace engine::bench {

constexpr int kW = 1080, kH = 1920, kPanels = 20, kWidgets = 2000, kLabels = 200, kEvents = 10000;

struct Screen2k {
    Scene scene;
    std::vector<Vector2> points;
    Screen2k() {
        scene.MakeCurrent();
        Screen::width = kW;
        Screen::height = kH;
        auto root = GameObject::Create("UI_Root");
        root->AddComponent<UIRoot>()->manualHeight = 1280;
        std::vector<uint8_t> px(64 * 64 * 4, 200);
        Ref<Texture2D> tex(new Texture2D(64, 64));
        tex->SetPixels(64, 64, px);
        Ref<Atlas> atlas(
            new Atlas("a", tex, {{"s", 0, 0, 32, 32, 6, 6, 6, 6}, {"t", 32, 0, 32, 32}}));
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(-330, 330), y(-600, 600);
        std::vector<GameObject*> panels;
        for (int p = 0; p < kPanels; ++p) {
            auto go = GameObject::Create("panel" + std::to_string(p));
            go->transform()->SetParent(root->transform(), false);
            auto* panel = go->AddComponent<UIPanel>();
            // 7 and 20 share no factor, so the panels get the depths 0 to 19 once each, in the
            // order 0, 7, 14, 1, 8 and so on; creation order therefore differs from depth order.
            panel->setDepth((p * 7) % kPanels);
            panel->clipping = UIPanel::Clipping::SoftClip;
            panel->setBaseClipRegion({0, 0, 600, 1000});
            panels.push_back(go.get());
        }
        for (int i = 0; i < kWidgets; ++i) {
            auto go = GameObject::Create("w" + std::to_string(i));
            go->transform()->SetParent(panels[i % kPanels]->transform(), false);
            // Positions spread over 660 by 1200 units, more than the 600 by 1000 clip region, so
            // clipping has real work to do.
            go->transform()->setLocalPosition({x(rng), y(rng), 0});
            UIWidget* w;
            // Of 2,000 indices, 200 are multiples of 10 and become labels, 600 of the remaining
            // multiples of 3 become textures, and 1,200 become sprites. Because panels are chosen
            // by i % 20, the labels all land on panels 0 and 10, the colour-tagged text on the
            // first and the plain text on the second.
            if (i % 10 == 0) {
                auto* l = go->AddComponent<UILabel>();
                l->setText(i % 20 == 0 ? "[ffcc00]金币[-] 12345" : "Level 42");
                l->setFontSize(24);
                w = l;
            } else if (i % 3 == 0) {
                auto* t = go->AddComponent<UITexture>();
                t->mainTexture = tex;
                w = t;
            } else {
                auto* s = go->AddComponent<UISprite>();
                s->atlas = atlas;
                s->spriteName = i % 2 ? "s" : "t";
                s->type = i % 2 ? UISprite::Type::Sliced : UISprite::Type::Simple;
                w = s;
            }
            w->SetDimensions(60 + i % 50, 40 + i % 30);
            // Depths run from 0 to 36 while a panel holds 100 widgets, so equal depths within a
            // panel are common.
            w->setDepth(i % 37);
            go->AddComponent<BoxCollider>();
        }
        std::uniform_real_distribution<float> px_(0, kW), py(0, kH);
        for (int i = 0; i < kEvents; ++i) points.push_back({px_(rng), py(rng)});
    }
};

}  // namespace engine::bench
