#pragma once
// The UI part of the start scene: "UI_Root" with the toolkit's root (its manual height fitted
// to the screen), the four layer objects and the panel manager.

#include "engine/core/GameObject.h"

namespace StartScene {

constexpr int kUILayer = 5;  // the render layer of UI objects, as the templates set it

engine::Ref<engine::GameObject> BuildUIRoot(int screenWidth, int screenHeight);

}  // namespace StartScene
