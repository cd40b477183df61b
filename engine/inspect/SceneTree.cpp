/*
 * Walks a scene depth first and writes it as JSON: Node describes one object and hands over to
 * AddChildren, which calls Node for each live child until the depth or the object limit stops it.
 * One TreeCount is passed by reference through the whole walk, so the limit covers everything
 * written, not each branch. ComponentJson reads script variables through the Lua stack and leaves
 * that stack as it found it. Values live in the caller's allocator, which must outlast them;
 * DumpText avoids this by returning plain text.
 */
#include "engine/inspect/SceneTree.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/inspect/BoundCalls.h"
#include "engine/lua/LuaValue.h"
#include "engine/lua/Reflect.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UITools.h"
#include "engine/ui/UIWidget.h"

namespace engine::inspect {

namespace {

using rapidjson::Value;

// Rounds to hundredths: 12.3456 becomes 1234.56, then 1235, then 12.35. Widening to double first
// keeps float noise out of the printed digits.
double Pixels(float v) { return std::round(static_cast<double>(v) * 100) / 100; }

using detail::ReadField;

// Whether a class of `c`'s own is bound (not only one of its bases).
bool BoundExactly(const Component& c, const lua::ClassInfo* info) {
    // typeid gives the object's run-time class, so this is false when `info` was resolved to a
    // base of it.
    return info && lua::FindDynamic(typeid(c)) == info;
}

// Adds nothing for an object without a widget, else both "rect" and "visible". The box encloses
// all four corners, so a rotated widget gets its upright bounds.
void AddRect(const GameObject& go, Value& out, JsonAllocator& alloc) {
    const UIWidget* w = go.GetComponent<UIWidget>();
    if (!w) return;
    Vector3 corners[4];
    w->worldCorners(corners);
    // The extremes start inverted so that the first corner replaces them.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vector3& c : corners) {
        Vector2 p = UICamera::WorldToScreen(c);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // Geometry no screen holds (NaN, far off) is no rectangle: the renderers skip it too.
    bool placed = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) &&
                  std::isfinite(y1) && std::fabs(x0) <= kMaxQuadCoordinate &&
                  std::fabs(x1) <= kMaxQuadCoordinate && std::fabs(y0) <= kMaxQuadCoordinate &&
                  std::fabs(y1) <= kMaxQuadCoordinate;
    // Returning here also means the casts to int below see only finite values within
    // kMaxQuadCoordinate; converting a float that int cannot hold is undefined.
    if (!placed) {
        out.AddMember("rect", Value(rapidjson::kNullType), alloc);
        out.AddMember("visible", false, alloc);
        return;
    }
    Value rect(rapidjson::kObjectType);
    rect.AddMember("x", Pixels(x0), alloc);
    rect.AddMember("y", Pixels(y0), alloc);
    // Taken from the unrounded edges, so x plus width can differ from the rounded right edge by a
    // hundredth: edges 0.004 and 1.008 give x 0 and width 1.
    rect.AddMember("width", Pixels(x1 - x0), alloc);
    rect.AddMember("height", Pixels(y1 - y0), alloc);
    out.AddMember("rect", rect, alloc);

    bool visible = w->isActiveAndEnabled() && w->finalAlpha() > 0;
    const UIPanel* panel = w->panel();
    if (visible && panel) visible = panel->isActiveAndEnabled();
    if (visible) {
        // In whole pixels, as the draw list clips.
        IntRect r{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), 0, 0};
        // Needs r.x set first. Edges 10.4 and 20.2 give x 10 and width 21 - 10 = 11, so partly
        // covered pixels count.
        r.w = static_cast<int>(std::ceil(x1)) - r.x;
        r.h = static_cast<int>(std::ceil(y1)) - r.y;
        IntRect shown = r.Intersect(IntRect{0, 0, Screen::width, Screen::height});
        if (panel)
            if (auto clip = UIDrawList::ScreenClip(panel, Screen::width, Screen::height))
                shown = shown.Intersect(*clip);
        visible = !shown.empty();
    }
    out.AddMember("visible", visible, alloc);
}

// An object left out and everything below it (a loop: the tree may be deeper than the stack).
size_t Subtree(const GameObject& go) {
    size_t n = 0;
    std::vector<const Transform*> todo{go.transform()};
    while (!todo.empty()) {
        const Transform* t = todo.back();
        todo.pop_back();
        // Nothing below a destroyed object is pushed, so its descendants go uncounted, just as
        // AddChildren never writes them.
        if (t->gameObject()->destroyed()) continue;
        ++n;
        todo.insert(todo.end(), t->children().begin(), t->children().end());
    }
    return n;
}

void AddChildren(lua_State* L, const GameObject& go, const TreeOptions& options, int level,
                 JsonAllocator& alloc, TreeCount& count, Value& out);

Value Node(lua_State* L, const GameObject& go, const TreeOptions& options, int level,
           JsonAllocator& alloc, TreeCount& count) {
    // Counted before the children are walked, so their limit checks already include this object.
    ++count.objects;
    Value v(rapidjson::kObjectType);
    v.AddMember("name", TextJson(go.name(), kNameBytes, alloc), alloc);
    v.AddMember("path", TextJson(UITools::GetPath(go), kNameBytes, alloc), alloc);
    v.AddMember("activeSelf", go.activeSelf(), alloc);
    v.AddMember("activeInHierarchy", go.activeInHierarchy(), alloc);
    v.AddMember("layer", go.layer(), alloc);
    if (!go.tag.empty()) v.AddMember("tag", TextJson(go.tag, kNameBytes, alloc), alloc);
    if (go.destroyQueued()) v.AddMember("destroyQueued", true, alloc);
    AddRect(go, v, alloc);
    Value components(rapidjson::kArrayType);
    for (const auto& c : go.components())
        if (c && !c->destroyed()) components.PushBack(ComponentJson(L, *c, options, alloc), alloc);
    v.AddMember("components", components, alloc);
    AddChildren(L, go, options, level, alloc, count, v);
    return v;
}

void AddChildren(lua_State* L, const GameObject& go, const TreeOptions& options, int level,
                 JsonAllocator& alloc, TreeCount& count, Value& out) {
    const auto& kids = go.transform()->children();
    size_t live = 0;
    for (const Transform* t : kids)
        if (!t->gameObject()->destroyed()) ++live;
    // Written even when the children are not, so a reader can tell that a level was cut by depth;
    // such objects are not added to `omitted`.
    out.AddMember("childCount", static_cast<uint64_t>(live), alloc);
    int depth = std::min(options.depth, TreeOptions::kMaxDepth);
    // `level` is 0 for the object asked for: with depth 1 its children are written, and they stop
    // here at level 1.
    if (level >= depth || live == 0) return;
    Value children(rapidjson::kArrayType);
    for (const Transform* t : kids) {
        const GameObject& child = *t->gameObject();
        if (child.destroyed()) continue;
        // With maxObjects 3 and a root holding five leaves, the root and two leaves are written
        // and three are omitted. Earlier siblings use up the limit with their whole subtrees
        // first. Subtree ignores options.depth, so `omitted` may include levels that depth would
        // have cut.
        if (count.objects >= options.maxObjects) {
            count.omitted += Subtree(child);
            continue;
        }
        children.PushBack(Node(L, child, options, level + 1, alloc, count), alloc);
    }
    out.AddMember("children", children, alloc);
}

}  // namespace

Value ComponentJson(lua_State* L, const Component& c, const ValueLimits& limits,
                    JsonAllocator& alloc) {
    Value v(rapidjson::kObjectType);
    const lua::ClassInfo* info = lua::ResolveDynamic(&c);
    const lua::ClassInfo* stop = &lua::InfoOf<Component>();
    // The order matters: `info` is tested before it is dereferenced, and L before it is asked
    // about the class. A class resolved only to Component itself counts as unbound.
    bool bound = L && info && info != stop && info->fromObject && lua::IsBoundIn(L, info);
    bool exact = bound && BoundExactly(c, info);
    v.AddMember("class", Value(exact ? info->name.c_str() : c.TypeName(), alloc), alloc);
    if (!bound) {
        // Without a Lua state nothing is known about binding, so the member is left out rather
        // than false.
        if (L) v.AddMember("bound", false, alloc);
        return v;
    }
    if (!exact) v.AddMember("boundAs", Value(info->name.c_str(), alloc), alloc);
    v.AddMember("enabled", c.enabled(), alloc);
    int top = lua_gettop(L);
    lua_checkstack(L, 8);
    // A failed push and a nil both yield an empty "fields"; resetting to `top` drops whichever was
    // left on the stack.
    if (detail::PushBoundProtected(L, const_cast<Component*>(&c), info) != 0 || lua_isnil(L, -1)) {
        v.AddMember("fields", Value(rapidjson::kObjectType), alloc);
        lua_settop(L, top);
        return v;
    }
    // An absolute index, since the pushes in the loop would shift a relative one.
    int self = lua_gettop(L);
    Value fields(rapidjson::kObjectType);
    Value errors(rapidjson::kObjectType);
    for (const lua::BoundVariable& var : lua::BoundVariables(L, info, stop)) {
        lua_pushcfunction(L, ReadField);
        lua_pushvalue(L, self);
        lua_pushlstring(L, var.name.data(), var.name.size());
        Value name(var.name.c_str(), alloc);
        // Success and failure each leave exactly one value, the result or the error, so index -1
        // is right in both branches.
        if (lua_pcall(L, 2, 1, 0) == 0) {
            fields.AddMember(name, ValueToJson(L, -1, limits, alloc), alloc);
        } else {
            size_t n = 0;
            // Null for an error object that is neither string nor number, such as a table; the
            // text is then just "error".
            const char* why = lua_tolstring(L, -1, &n);
            errors.AddMember(
                name,
                why ? TextJson({why, n}, limits.maxStringBytes, alloc) : Value("error", alloc),
                alloc);
        }
        // Drops the result but keeps the object for the next variable.
        lua_settop(L, self);
    }
    lua_settop(L, top);
    v.AddMember("fields", fields, alloc);
    if (!errors.ObjectEmpty()) v.AddMember("errors", errors, alloc);
    return v;
}

Value ObjectTree(lua_State* L, const GameObject& go, const TreeOptions& options,
                 JsonAllocator& alloc, TreeCount& count) {
    // `count` is not reset, so a caller reusing one across calls adds up its totals and spends the
    // same maxObjects.
    return Node(L, go, options, 0, alloc, count);
}

Value SceneTree(lua_State* L, const Scene& scene, const GameObject* root,
                const TreeOptions& options, JsonAllocator& alloc, TreeCount* counted) {
    Value v(rapidjson::kObjectType);
    Value screen(rapidjson::kObjectType);
    screen.AddMember("width", Screen::width, alloc);
    screen.AddMember("height", Screen::height, alloc);
    v.AddMember("screen", screen, alloc);
    v.AddMember("scripts", L != nullptr, alloc);
    TreeCount count;
    Value objects(rapidjson::kArrayType);
    if (root) {
        // A root asked for by the caller is written without checking the limit, which then applies
        // to what is below it.
        objects.PushBack(Node(L, *root, options, 0, alloc, count), alloc);
    } else {
        for (const GameObject* go : scene.roots()) {
            if (go->destroyed()) continue;
            if (count.objects >= options.maxObjects) {
                count.omitted += Subtree(*go);
                continue;
            }
            objects.PushBack(Node(L, *go, options, 0, alloc, count), alloc);
        }
    }
    v.AddMember("objects", objects, alloc);
    // The totals are final only after the walk, so they are added last.
    v.AddMember("count", static_cast<uint64_t>(count.objects), alloc);
    v.AddMember("omitted", static_cast<uint64_t>(count.omitted), alloc);
    if (counted) *counted = count;
    return v;
}

// An empty path means the whole scene. On failure only `error` is set; `text` and `count` stay
// untouched.
bool DumpText(lua_State* L, std::string_view path, std::string& text, std::string& error,
              const TreeOptions& options, TreeCount* count) {
    Scene* scene = Scene::Current();
    if (!scene) {
        error = "no scene";
        return false;
    }
    const GameObject* root = nullptr;
    if (!path.empty()) {
        root = scene->FindObject(path, false);
        if (!root) {
            error = "no object " + std::string(path);
            return false;
        }
    }
    // The JSON tree dies with this allocator on return; only the text leaves the function.
    JsonAllocator alloc;
    text = JsonText(SceneTree(L, *scene, root, options, alloc, count), true);
    return true;
}

}  // namespace engine::inspect
