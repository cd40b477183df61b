#include "shell/update/UITip.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

void UITip::Show(const std::string& desc, const std::string& btnDesc,
                 std::function<void()> action) {
    auto go = engine::GameObject::Create("Tip");
    UITip* tip = go->AddComponent<UITip>();
    tip->desc = desc;
    tip->btnDesc = btnDesc;
    btnAction = std::move(action);
    _ins = tip;
    engine::Log::Info("tip: " + desc);
}
