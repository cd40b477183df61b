#include "shell/update/UIProgressPanel.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

void UIProgressPanel::Show() {
    auto go = engine::GameObject::Create("UIProgressPanel");
    go->AddComponent<UIProgressPanel>();
}

void UIProgressPanel::SetProgress(const std::string& str) { infoText = str; }

void UIProgressPanel::SetProgress(int cur, int max, const std::string& info, bool isShowNum) {
    infoText = info;
}

void UIProgressPanel::SetVersion(const std::string& version) { versionText = version; }

void UIProgressPanel::IsShowURL(bool) {}

void UIProgressPanel::Close() { engine::Destroy(gameObject()); }
