#include "engine/ui/UIEventListener.h"

namespace engine {

UIEventListener* UIEventListener::Get(GameObject* go) {
    if (!go || go->destroyed()) return nullptr;
    if (auto* l = go->GetComponent<UIEventListener>()) return l;
    return go->AddComponent<UIEventListener>();
}

}  // namespace engine
