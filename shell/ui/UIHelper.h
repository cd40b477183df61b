#pragma once
// Static lookups for the scripts: the first component of a kind on an object or on a named
// descendant. A lookup "by name" looks on the object itself when `name` is empty, otherwise on
// the descendant at the path `name` ("a/b", as Transform::Find takes it); a path that finds
// nothing is an error to the caller (std::invalid_argument naming the path), except for
// GetLuaTable, which gives none.

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/lua/LuaHandles.h"

namespace engine {
class UIWidget;
class UITexture;
class UILabel;
class UIInput;
class UIPanel;
class UIScrollView;
class UISprite;
class BoxCollider;
class PathTweener;
}  // namespace engine
class SimpleButton;
class LuaBaseGUI;
class UILuaScroller;
class LuaLoopScrollItem;
class NetMessage;

class UIHelper {
public:
    // The object at `name` below `t` (t itself for an empty name); throws when nothing is there.
    static engine::Transform* Locate(engine::Transform* t, const std::string& name);
    template <typename T>
    static T* Lookup(engine::Transform* t, const std::string& name) {
        return Locate(t, name)->gameObject()->GetComponent<T>();
    }

    static engine::UIWidget* GetUIWidget(engine::Transform* t, const std::string& name);
    static engine::UITexture* GetTexture(engine::Transform* t, const std::string& name);
    static engine::UILabel* GetLabel(engine::Transform* t, const std::string& name);
    static SimpleButton* GetSimpleBtn(engine::Transform* t, const std::string& name);
    static engine::UIInput* GetUIInput(engine::Transform* t, const std::string& name);
    static engine::UIPanel* GetPanel(engine::Transform* t, const std::string& name);
    static LuaBaseGUI* GetLuaBaseGUI(engine::Transform* t, const std::string& name);
    static engine::UIScrollView* GetScrollView(engine::Transform* t, const std::string& name);
    static UILuaScroller* GetLuaScroller(engine::Transform* t, const std::string& name);
    static LuaLoopScrollItem* GetLuaLoopScrollItem(engine::Transform* t, const std::string& name);
    static engine::UISprite* GetSprite(engine::Transform* t, const std::string& name);
    static engine::BoxCollider* GetBoxCollider(engine::Transform* t, const std::string& name);
    static engine::UISprite* GetSpriteInGo(engine::GameObject* go, const std::string& name);
    static engine::BoxCollider* GetBoxColliderInGo(engine::GameObject* go, const std::string& name);
    static engine::UITexture* GetTextureInGo(engine::GameObject* go);
    static engine::UITexture* GetTextureInTransform(engine::Transform* rect);
    static engine::UILabel* GetLabelInGo(engine::GameObject* go);
    static engine::UILabel* GetLabelInTransform(engine::Transform* rect);
    // The child at `name` is required here (an empty name is the object itself).
    static engine::UITexture* FindTextureInGo(engine::GameObject* go, const std::string& name);
    static engine::UITexture* FindTextureInTransform(engine::Transform* t, const std::string& name);
    static engine::UILabel* FindLabelInGo(engine::GameObject* go, const std::string& name);
    static engine::UILabel* FindLabelInTransform(engine::Transform* t, const std::string& name);

    // The Lua instance of the LuaBaseGUI on the object or the named child; empty when either
    // is missing.
    static lua::Table GetLuaTable(engine::Transform* t, const std::string& name);
    static UILuaScroller* AddLuaScroller(engine::Transform* t);
    static LuaLoopScrollItem* AddLuaLoopScrollItem(engine::Transform* t);
    // A copy of `go`; under `parentTransform` (world placement kept, then local scale 1 and
    // local position 0) when one is given.
    static engine::Ref<engine::GameObject> Instantiate(engine::Object* go,
                                                       engine::Transform* parentTransform);
    // A string read from the message body, decompressed.
    static std::string UncompressString(NetMessage& msg);
    // The target's local position along `path` (linear, full 3D) over `duration` seconds.
    static engine::PathTweener* DOLocalPath(engine::Transform* target,
                                            std::vector<engine::Vector3> path, float duration,
                                            int resolution);
};
