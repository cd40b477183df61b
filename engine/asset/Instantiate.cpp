/*
 * Builds a new object tree in a scene from a parsed template or from a live object. Both paths
 * work in two passes: the first makes the objects and bare components, the second fills in the
 * fields, from JSON for a template or from the source components for a live object. An AwakeBatch
 * stays open over both passes. A standard exception thrown on the way ends as a null result and a
 * logged message. The Object* overload only chooses between the two paths.
 */
#include "engine/asset/Instantiate.h"

#include <set>

#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/PrefabData.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Assets};
}  // namespace

namespace engine {

namespace {

using detail::PrefabNode;

// One row per object made, parents before their children. The node pointer borrows from the
// prefab's data, so rows are good only while that prefab lives.
struct Built {
    const PrefabNode* node;
    GameObject* go;
    size_t parent;  // index in the build list; SIZE_MAX for the root
};

// The child path of built object `i`, for error messages only.
std::string PathOf(const std::vector<Built>& built, size_t i) {
    std::string path;
    // Walks up towards the root, putting each name in front: for Icon under Panel the path is
    // "Icon", then "Panel/Icon". The root's own name is left out, so the root gives "" and callers
    // print "root" instead.
    for (; i != SIZE_MAX && built[i].parent != SIZE_MAX; i = built[i].parent)
        path = path.empty() ? built[i].node->name : built[i].node->name + "/" + path;
    return path;
}

void BuildObjects(const PrefabNode& node, Transform* parent, Scene* scene, size_t parentIndex,
                  std::vector<Built>& out, Ref<GameObject>& root) {
    auto go = GameObject::Create(node.name, scene);
    // Set as soon as the first object exists, so the caller's catch can destroy a tree that is
    // only half built. The recursive calls find it filled and leave it alone.
    if (!root) root = go;
    Transform* t = go->transform();
    // Local values are written after parenting, so the template's numbers are what the transform
    // ends up with under its parent.
    if (parent) t->SetParent(parent, false);
    t->setLocalPosition(node.position);
    t->setLocalRotation(node.rotation);
    t->setLocalScale(node.scale);
    go->setLayer(node.layer);
    go->tag = node.tag;
    if (!node.active) go->SetActive(false);
    // Taken before the push, this is the object's own row. With A and B under the root and C under
    // A, the rows are root 0, A 1, C 2, B 3, and their parents SIZE_MAX, 0, 1, 0.
    size_t self = out.size();
    out.push_back({&node, go.get(), parentIndex});
    for (auto& c : node.children) BuildObjects(c, t, scene, self, out, root);
}

// The log line is written even when the caller passes no `error`. Success never touches the
// string, so test the returned Ref and not the text.
void Fail(std::string* error, const std::string& what) {
    kLog.Error("Instantiate: {}", what);
    if (error) *error = what;
}

void CopyObjects(const GameObject& src, Transform* parent, Scene* scene, bool isRoot,
                 std::vector<std::pair<const GameObject*, GameObject*>>& out, CopyContext& cx) {
    auto go = GameObject::Create(isRoot ? src.name() + "(Clone)" : src.name(), scene);
    Transform* t = go->transform();
    Transform* st = src.transform();
    if (parent) t->SetParent(parent, false);
    t->setLocalPosition(st->localPosition());
    t->setLocalRotation(st->localRotation());
    t->setLocalScale(st->localScale());
    go->setLayer(src.layer());
    go->tag = src.tag;
    if (!src.activeSelf()) go->SetActive(false);
    // Object and transform are both mapped, because a copied field may refer to either. The later
    // component pass skips transforms, so nothing else maps them.
    cx.map[&src] = go.get();
    cx.map[st] = t;
    out.emplace_back(&src, go.get());
    for (Transform* c : st->children()) CopyObjects(*c->gameObject(), t, scene, false, out, cx);
}

}  // namespace

Ref<GameObject> Instantiate(const Prefab& prefab, Transform* parent, std::string* error) {
    // A parent decides the scene; Scene::Current() counts only without a parent, or when the
    // parent has no object.
    Scene* scene =
        parent && parent->gameObject() ? parent->gameObject()->scene() : Scene::Current();
    if (!scene) {
        Fail(error, prefab.name() + ": no scene to instantiate into");
        return nullptr;
    }
    if (prefab.destroyed()) {
        Fail(error, prefab.name() + ": the template was destroyed");
        return nullptr;
    }
    auto& reg = ComponentRegistry::Get();
    Ref<GameObject> root;
    try {
        // Declared outside the inner try, so the cleanup in its catch runs while the batch is
        // still open. It closes before the root is returned.
        Scene::AwakeBatch batch(*scene);
        std::vector<Built> built;
        built.reserve(prefab.objectCount());
        // Carries a component from the first pass to the second: the entry that reads it, its
        // JSON, and its object's row for error paths.
        struct Made {
            Component* comp;
            const ComponentRegistry::Entry* entry;
            const PrefabNode::Comp* spec;
            size_t object;
        };
        std::vector<Made> made;
        try {
            BuildObjects(prefab.data().root, parent, scene, SIZE_MAX, built, root);
            // Only the root gets the suffix; children keep their template names.
            root->setName(prefab.rootName() + "(Clone)");
            // Every component exists before any reads its fields, so references by path to
            // objects and components later in the tree resolve.
            for (size_t i = 0; i < built.size(); ++i) {
                for (auto& c : built[i].node->components) {
                    auto* entry = reg.Find(c.type);
                    if (!entry) {
                        // Content made for a newer shell still loads, without what it cannot make.
                        std::string path = PathOf(built, i);
                        kLog.Error("{}: {}: unknown component type \"{}\", left out", prefab.name(),
                                   (path.empty() ? "root" : path), c.type);
                        continue;
                    }
                    Component* comp = entry->create();
                    built[i].go->Attach(comp);
                    if (!c.enabled) comp->setEnabled(false);
                    made.push_back({comp, entry, &c, i});
                }
            }
            detail::ReadState st;
            st.templateName = prefab.name();
            st.root = root.get();
            st.source = prefab.source();
            for (auto& m : made) {
                // Without a read function the component stays as create() made it, apart from its
                // enabled flag.
                if (!m.entry->read) continue;
                try {
                    m.entry->read(*m.comp, FieldReader(st, m.spec->json));
                } catch (const detail::FieldFailure& f) {
                    // Where it happened is worked out only now: paths cost on every copy.
                    std::string path = PathOf(built, m.object);
                    // Gives, for example, "Shop: Panel/Icon UILabel: " followed by the reader's
                    // own complaint.
                    std::string what = prefab.name() + ": " + (path.empty() ? "root" : path) + " " +
                                       m.spec->type + ": " + f.what();
                    // A bad value costs its component the fields after it, not the template.
                    if (!f.ofValue) throw AssetError(what);
                    kLog.Error(what);
                }
            }
        } catch (...) {
            // Destroyed inside the batch: none of the copy's components wakes.
            if (root) scene->DestroyImmediate(root.get());
            // The outer handler turns standard exceptions into a null result; anything else
            // travels on to the caller after this cleanup.
            throw;
        }
    } catch (const std::exception& e) {
        Fail(error, e.what());
        return nullptr;
    }
    return root;
}

Ref<GameObject> Instantiate(const GameObject& original, Transform* parent, std::string* error) {
    Scene* scene = original.scene();
    if (!scene || original.destroyed()) {
        Fail(error, original.name() + ": cannot copy a destroyed object");
        return nullptr;
    }
    auto& reg = ComponentRegistry::Get();
    // Kept for the whole run, so repeated copies warn once per type. The template path logs an
    // unknown type on every copy.
    static std::set<std::string> reported;
    Ref<GameObject> root;
    try {
        Scene::AwakeBatch batch(*scene);
        std::vector<std::pair<const GameObject*, GameObject*>> objects;
        CopyContext cx;
        try {
            CopyObjects(original, parent, scene, true, objects, cx);
            root = objects.front().second;
            std::vector<std::tuple<const ComponentRegistry::Entry*, const Component*, Component*>>
                pairs;
            for (auto& [src, dst] : objects) {
                for (auto& c : src->components()) {
                    // GameObject::Create already gave the copy a transform, and CopyObjects filled
                    // it in; a second one must not be attached here.
                    if (c->destroyed() || dynamic_cast<const Transform*>(c.get())) continue;
                    auto* entry = reg.Find(c->TypeName());
                    if (!entry) {
                        if (reported.insert(c->TypeName()).second)
                            kLog.Warning(
                                "Instantiate: component {} is not registered and is not copied",
                                c->TypeName());
                        continue;
                    }
                    Component* comp = entry->create();
                    dst->Attach(comp);
                    if (!c->enabled()) comp->setEnabled(false);
                    cx.map[c.get()] = comp;
                    pairs.emplace_back(entry, c.get(), comp);
                }
            }
            // Waits until the map holds every copied component: a field on the root may refer to a
            // component on a child, whose copy has to be found by then.
            for (auto& [entry, src, dst] : pairs)
                if (entry->copy) entry->copy(*dst, *src, cx);
        } catch (...) {
            if (root) scene->DestroyImmediate(root.get());
            throw;
        }
    } catch (const std::exception& e) {
        Fail(error, original.name() + ": " + e.what());
        return nullptr;
    }
    return root;
}

Ref<GameObject> Instantiate(Object* original, Transform* parent, std::string* error) {
    // Prefab::TypeName() also answers "GameObject", so the choice goes by dynamic_cast and not by
    // type name. A null pointer fails all three casts and reaches Fail.
    if (auto* p = dynamic_cast<Prefab*>(original)) return Instantiate(*p, parent, error);
    if (auto* g = dynamic_cast<GameObject*>(original)) return Instantiate(*g, parent, error);
    // A component stands for its whole object, children included; the caller gets the new
    // GameObject, not the matching component.
    if (auto* c = dynamic_cast<Component*>(original); c && c->gameObject())
        return Instantiate(*c->gameObject(), parent, error);
    Fail(error, std::string("cannot instantiate ") + (original ? original->TypeName() : "null"));
    return nullptr;
}

}  // namespace engine
