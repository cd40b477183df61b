/*
 * Empties every handler slot when the listener is destroyed, and finds or adds an object's
 * listener, so that repeated Get calls share one set of slots.
 */
#include "engine/ui/UIEventListener.h"

namespace engine {

void UIEventListener::OnDestroy() {
    onClick = onDoubleClick = onDragStart = onDragEnd = onSubmit = nullptr;
    onPress = onHover = onSelect = nullptr;
    onDrag = nullptr;
    onDrop = nullptr;
    onScroll = nullptr;
    onKey = nullptr;
}

UIEventListener* UIEventListener::Get(GameObject* go) {
    if (!go || go->destroyed()) return nullptr;
    if (auto* l = go->GetComponent<UIEventListener>()) return l;
    return go->AddComponent<UIEventListener>();
}

}  // namespace engine
