// EffectData, AnimationAction, ActionPlayer, ActionQueue, AnimationManager, CardActionData and
// CardActionMonobehavior for the scripts. Lists are live views (engine/lua/ListView.h); frame
// dictionaries and the effect pool have views of their own. A malformed effect file raises a Lua
// error naming the file, the action and the frame.

#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/lua/Binder.h"
#include "engine/lua/ListView.h"
#include "shell/anim/ActionPlayer.h"
#include "shell/anim/ActionQueue.h"
#include "shell/anim/AnimRegistry.h"
#include "shell/anim/AnimationManager.h"
#include "shell/anim/CardActionData.h"
#include "shell/anim/EffectData.h"
#include "shell/anim/ParticleHelper.h"
#include "shell/bind/Bind.h"

using engine::GameObject;

namespace {

// A position argument: a Vector2, or a Vector3 whose z is dropped.
struct Pos {
    // A type of its own gives Stack something to specialize, so plain Vector2 arguments elsewhere
    // are read as before.
    engine::Vector2 v;
};

}  // namespace

namespace lua {
// Lets a bound function declare a Pos parameter. match says whether the value at i fits and get
// converts it, so the two must agree on the accepted types; a type added to one has to be added to
// the other.
template <>
struct Stack<Pos> {
    // A position takes one argument place however many numbers it holds, so the arguments after it
    // keep their index.
    static constexpr int slots = 1;
    static bool match(lua_State* L, int i, bool r) {
        return Stack<engine::Vector2>::match(L, i, r) || Stack<engine::Vector3>::match(L, i, r);
    }
    static Pos get(lua_State* L, int i) {
        // Vector2 is tried first, and whatever is not one is read as a Vector3: (3, 4, 5) becomes
        // (3, 4).
        if (Stack<engine::Vector2>::match(L, i, true)) return {Stack<engine::Vector2>::get(L, i)};
        engine::Vector3 v = Stack<engine::Vector3>::get(L, i);
        return {{v.x, v.y}};
    }
};
}  // namespace lua

namespace {

// Frame number -> frame, live over the action's dictionary.
struct FrameDictView {
    // Shared with the action, so the view stays usable after the action is gone or has been given
    // another dictionary. Changes made through one view show in every other view of the same
    // dictionary.
    std::shared_ptr<FrameDict> dict;
    int Count() const { return static_cast<int>(dict->size()); }
    // A missing key throws instead of giving null, and a null frame stored under a key counts as
    // missing too. Scripts that aren't sure of a key can use TryGetValue.
    FramePtr get_Item(int frame) const {
        FramePtr f = dict->Get(frame);
        if (!f) throw std::out_of_range("The given key was not present in the dictionary.");
        return f;
    }
    // Makes no check for an existing key, unlike Add, which refuses one that is already taken.
    void set_Item(int frame, FramePtr f) { dict->Set(frame, std::move(f)); }
    // The dictionary reports a duplicate by returning false, which becomes an exception here so
    // that a script can't overlook it.
    void Add(int frame, FramePtr f) {
        if (!dict->Add(frame, std::move(f)))
            throw std::invalid_argument("An item with the same key has already been added.");
    }
    bool Remove(int frame) { return dict->Remove(frame); }
    bool ContainsKey(int frame) const { return dict->Find(frame) != nullptr; }
    // Gives the flag and the frame together: a missing key comes back as false with a null frame,
    // where get_Item would throw.
    std::tuple<bool, FramePtr> TryGetValue(int frame) const {
        FramePtr f = dict->Get(frame);
        return {f != nullptr, f};
    }
    void Clear() { dict->Clear(); }
    // Frames in file order (1-based), for ipairs.
    std::vector<FramePtr> ToTable() const {
        // The frame numbers are dropped: frames 1, 5 and 9 land at positions 1, 2 and 3 of the Lua
        // table. Keys walks the dictionary in the same order, so the two results match up by
        // position. The list is a snapshot, but the frames in it are the dictionary's own.
        std::vector<FramePtr> out;
        for (const auto& [n, f] : *dict) out.push_back(f);
        return out;
    }
    // A copy of the numbers, so a script can go through it and remove frames from the dictionary
    // on the way.
    std::vector<int> Keys() const {
        std::vector<int> out;
        for (const auto& [n, f] : *dict) out.push_back(n);
        return out;
    }
};

// Pool key -> pooled effects, oldest first.
struct EffectPoolView {
    // Borrowed, not owned: the manager must outlive any view of it that a script keeps.
    AnimationManager* mgr;
    // Counts keys, not effects: two keys with three pooled effects each give 2.
    int Count() const { return static_cast<int>(mgr->dictEffectPool.size()); }
    bool ContainsKey(const std::string& key) const { return mgr->dictEffectPool.count(key) > 0; }
    std::vector<engine::Ref<ActionQueue>> get_Item(const std::string& key) const {
        // find and not operator[], which would add an empty entry for an unknown key and so change
        // Count and ContainsKey.
        auto it = mgr->dictEffectPool.find(key);
        if (it == mgr->dictEffectPool.end())
            throw std::out_of_range("The given key was not present in the dictionary.");
        // Copied out of the pool: adding to or removing from this list leaves the pool as it was,
        // though the effects in it are the pooled ones.
        return {it->second.begin(), it->second.end()};
    }
    // Drops the whole list under the key, not a single effect; false means there was no such key.
    bool Remove(const std::string& key) { return mgr->dictEffectPool.erase(key) > 0; }
    void Clear() { mgr->dictEffectPool.clear(); }
    std::vector<std::string> Keys() const {
        std::vector<std::string> out;
        for (const auto& [k, q] : mgr->dictEffectPool) out.push_back(k);
        return out;
    }
};

using Cb = std::function<void(GameObject*)>;
using EffectPtr = std::shared_ptr<EffectData>;

// An action without a dictionary gives an empty optional and not a view, because the methods of
// FrameDictView use their pointer without testing it.
std::optional<FrameDictView> DictOf(const AnimationAction& a) {
    if (!a.frameDict) return std::nullopt;
    return FrameDictView{a.frameDict};
}

// Plain fields are bound by member pointer. Fields that hold a container go through functions that
// hand out views, so that an edit in Lua reaches the C++ object and not a copy of it.
void BindRecords(lua_State* L) {
    lua::Class<AnimationFrameData>(L, "AnimationFrameData")
        .ctor<>()
        .var("frame", &AnimationFrameData::frame)
        .var("isKeyFrame", &AnimationFrameData::isKeyFrame)
        .var("bitmapName", &AnimationFrameData::bitmapName)
        .var("scaleX", &AnimationFrameData::scaleX)
        .var("scaleY", &AnimationFrameData::scaleY)
        .var("rotation", &AnimationFrameData::rotation)
        .var("position", &AnimationFrameData::position)
        .var("alpha", &AnimationFrameData::alpha)
        .var("hasAlpha", &AnimationFrameData::hasAlpha)
        .var("isEmpty", &AnimationFrameData::isEmpty)
        .var("flipX", &AnimationFrameData::flipX);
    lua::BindListView<FramePtr>(L, "List.AnimationFrameData");
    lua::BindListView<ActionPtr>(L, "List.AnimationAction");
    lua::BindListView<engine::Ref<ActionPlayer>>(L, "List.ActionPlayer");

    lua::Class<FrameDictView>(L, "Dictionary.AnimationFrameData")
        .method("get_Item", &FrameDictView::get_Item)
        .method("set_Item", &FrameDictView::set_Item)
        .method("Add", &FrameDictView::Add)
        .method("Remove", &FrameDictView::Remove)
        .method("ContainsKey", &FrameDictView::ContainsKey)
        .method("TryGetValue", &FrameDictView::TryGetValue)
        .method("Clear", &FrameDictView::Clear)
        .method("ToTable", &FrameDictView::ToTable)
        .method("Keys", &FrameDictView::Keys)
        .var("Count", &FrameDictView::Count);
    // Adds item indexing to the class registered just above. The index is the frame number, not a
    // position: an action whose only frames are 5 and 9 has nothing at 1.
    lua::detail::AddItemIndexing(L, &lua::InfoOf<FrameDictView>());

    // The listFrame view holds the action through shared_from_this, so it keeps the action alive,
    // and the action must itself be owned by a shared_ptr. Assigning differs between the two
    // containers: frameDict shares the dictionary of the view it is given, so both actions then
    // see each other's edits, while listFrame takes over only the items.
    lua::Class<AnimationAction>(L, "AnimationAction")
        .ctor<>()
        .method("GetKeyFrameCount", &AnimationAction::GetKeyFrameCount)
        .method("getKeyFrameIndex", &AnimationAction::getKeyFrameIndex)
        .var("actionName", &AnimationAction::actionName)
        .var("actionIndex", &AnimationAction::actionIndex)
        .var("totalFrame", &AnimationAction::totalFrame)
        .var(
            "frameDict", [](const AnimationAction& a) { return DictOf(a); },
            [](AnimationAction& a, FrameDictView* v) {
                // A view shares its dictionary; nil removes it.
                a.frameDict = v ? v->dict : nullptr;
            })
        .var(
            "listFrame",
            [](AnimationAction& a) { return lua::ViewOf(a.shared_from_this(), a.listFrame); },
            [](AnimationAction& a, lua::ListArg<FramePtr> v) { a.listFrame = v.Items(); })
        .var("isReplaceByTexture", &AnimationAction::isReplaceByTexture)
        .var("replaceTexturePath", &AnimationAction::replaceTexturePath);

    // Scripts have to give both strings, as no constructor without arguments is bound.
    lua::Class<ReplacePair>(L, "ReplacePair")
        .ctorFn([](const std::string& k, const std::string& v) {
            return std::make_shared<ReplacePair>(ReplacePair{k, v});
        })
        .var("Key", &ReplacePair::Key)
        .var("Value", &ReplacePair::Value);
    lua::BindListView<ReplacePair>(L, "List.ReplacePair");
}

void BindEffectData(lua_State* L) {
    using E = EffectData;
    // Default arguments are lost when a C++ function is bound by its address, so the Make
    // functions have one overload per argument count, and the defaults declared in EffectData fill
    // in the rest. MakeFightEffect("hit", true, 5) passes on three values and leaves the last two
    // to C++. A new optional parameter needs a further overload here.
    lua::Class<E>(L, "EffectData")
        .ctor<>()
        .staticMethod("getFrameTime", &E::getFrameTime)
        .method("replaceImage", &E::replaceImage)
        .method("handleReplaceCache", &E::handleReplaceCache)
        .method("getTotalKeyFrameNum", &E::getTotalKeyFrameNum)
        .staticMethod(
            "MakeFightEffect",
            [](const std::string& n, bool d) { return E::MakeFightEffect(n, d); },
            [](const std::string& n, bool d, int p) { return E::MakeFightEffect(n, d, p); },
            [](const std::string& n, bool d, int p, int f) {
                return E::MakeFightEffect(n, d, p, f);
            },
            [](const std::string& n, bool d, int p, int f, bool l) {
                return E::MakeFightEffect(n, d, p, f, l);
            })
        .staticMethod(
            "MakeWarcraftEffect",
            [](const std::string& n, bool d) { return E::MakeWarcraftEffect(n, d); },
            [](const std::string& n, bool d, int p) { return E::MakeWarcraftEffect(n, d, p); },
            [](const std::string& n, bool d, int p, int f) {
                return E::MakeWarcraftEffect(n, d, p, f);
            },
            [](const std::string& n, bool d, int p, int f, bool l) {
                return E::MakeWarcraftEffect(n, d, p, f, l);
            })
        .staticMethod(
            "MakeUIEffect", [](const std::string& p) { return E::MakeUIEffect(p); },
            [](const std::string& p, int d) { return E::MakeUIEffect(p, d); },
            [](const std::string& p, int d, int f) { return E::MakeUIEffect(p, d, f); },
            [](const std::string& p, int d, int f, bool l) { return E::MakeUIEffect(p, d, f, l); })
        .staticMethod("MakeEffect", &E::MakeEffect)
        .staticMethod("ClearActionListCache", &E::ClearActionListCache)
        .staticMethod("getKeyFrameCount",
                      [](EffectPtr e) { return e ? E::getKeyFrameCount(*e) : 0; })
        .staticMethod("loadEffectKeyFrameCount",
                      [](EffectPtr e) {
                          // A nil effect would be dereferenced on the next line, so it is turned
                          // into an exception first. getKeyFrameCount above takes nil and answers
                          // 0.
                          if (!e) throw std::invalid_argument("no effect data");
                          return E::loadEffectKeyFrameCount(*e);
                      })
        .staticMethod(
            "ResetActions",
            [](EffectPtr e, const std::string& text) {
                // Each ResetActions form makes this test for itself, since all of them dereference
                // e.
                if (!e) throw std::invalid_argument("no effect data");
                // The view points into `text`, which lasts only for this call.
                E::ResetActions(*e, std::optional<std::string_view>(text));
                // Hands back the same object that came in, already changed, so a script can go on
                // using the result of the call.
                return e;
            },
            [](EffectPtr e, ActionQueue* q) {
                if (!e) throw std::invalid_argument("no effect data");
                // nil: no text, so only a cached list can be taken.
                if (q) E::ResetActions(*e, *q);
                else E::ResetActions(*e, std::optional<std::string_view>());
                return e;
            },
            [](EffectPtr e) {
                // The text left out is nil: the cached list, or the data unloaded.
                if (!e) throw std::invalid_argument("no effect data");
                // An empty optional is not the same as an empty string: ResetActions(e) says there
                // is no text, while ResetActions(e, "") passes a text of length zero.
                E::ResetActions(*e, std::optional<std::string_view>());
                return e;
            })
        .var("effectName", &E::effectName)
        .var("effectJson", &E::effectJson)
        .var("atlas", &E::atlas)
        .var("fms", &E::fms)
        .var("isLoop", &E::isLoop)
        .var("depth", &E::depth)
        .var(
            "actionList",
            [](const E& e) -> std::optional<lua::ListView<ActionPtr>> {
                // No list reads as nil, which a script can tell apart from a list with nothing in
                // it.
                if (!e.actionList) return std::nullopt;
                // The view shares ownership of the list, so it may outlive the effect, and an edit
                // made through it reaches every effect that holds the same list.
                return lua::ListView<ActionPtr>{e.actionList};
            },
            [](E& e, lua::ListArg<ActionPtr> v) {
                // A view shares its list, as the parse cache does; a table makes a new one.
                if (v.nil) e.actionList = nullptr;
                else if (v.shared) e.actionList = v.shared;
                else e.actionList = std::make_shared<ActionList>(std::move(v.items));
            })
        .var("maxKeyFrameCount", &E::maxKeyFrameCount)
        .var(
            "replaceCache", [](E& e) { return lua::ViewOf(e.shared_from_this(), e.replaceCache); },
            [](E& e, lua::ListArg<ReplacePair> v) { e.replaceCache = v.Items(); })
        .var("offX", &E::offX)
        .var("offY", &E::offY)
        .staticVar(
            "Fms_defalut", [] { return E::Fms_defalut(); }, [](int v) { E::setFms_defalut(v); });
}

// Both classes name engine::Component as their base, which BindAnim registers before it comes
// here.
void BindPlayers(lua_State* L) {
    using P = ActionPlayer;
    // Each callback field holds one function. Assigning replaces the earlier one, so a script that
    // wants both has to read the old function first and call it from the new one. framesPerSecond,
    // loop and justAction are written through their setter methods, not straight into a field.
    lua::Class<P, engine::Component>(L, "ActionPlayer")
        .method(
            "Reset",
            [](P& p, ActionPtr a, engine::Atlas* at, int d) { p.Reset(std::move(a), at, d); },
            [](P& p, ActionPtr a, engine::Atlas* at, int d, bool loop) {
                // Only this form sets loop; the shorter one leaves it to the default of Reset.
                p.Reset(std::move(a), at, d, loop);
            })
        .method("resetDepth", &P::resetDepth)
        .method("Play", &P::Play)
        .method("Stop", &P::Stop)
        .var(
            "onComplete", [](const P& p) { return p.onComplete; },
            [](P& p, decltype(P::onComplete) f) { p.onComplete = std::move(f); })
        .var(
            "OnKeyFrame", [](const P& p) { return p.OnKeyFrame; },
            [](P& p, decltype(P::OnKeyFrame) f) { p.OnKeyFrame = std::move(f); })
        .var(
            "onEnterFrame", [](const P& p) { return p.onEnterFrame; },
            [](P& p, decltype(P::onEnterFrame) f) { p.onEnterFrame = std::move(f); })
        .var("action", &P::action)
        .var("currentFrame", &P::currentFrame)
        .var("isLoop", &P::isLoop)
        .var("mActive", &P::mActive)
        .var("depth", &P::depth)
        .var("sprite", &P::sprite)
        .var("atlas", &P::atlas)
        .var("uiTexture", &P::uiTexture)
        .var("isPlaying", &P::isPlaying)
        .var("framesPerSecond", &P::framesPerSecond, &P::setFramesPerSecond)
        .var("frames", &P::frames)
        .var("loop", &P::loop, &P::setLoop)
        .var("justAction", &P::justAction, &P::setJustAction);

    using Q = ActionQueue;
    // The two lists are read as views tied to the queue, so adding an entry in Lua changes the
    // queue itself. Assigning a list copies its items in, and later changes to the assigned list
    // don't reach the queue.
    lua::Class<Q, engine::Component>(L, "ActionQueue")
        .method(
            "InitData",
            [](Q& q, Cb f, Cb k, EffectPtr e) {
                // The callbacks and the data arrive by value and are moved on, which saves a
                // second copy. The last parameter is left to the default of InitData.
                q.InitData(std::move(f), std::move(k), std::move(e));
            },
            [](Q& q, Cb f, Cb k, EffectPtr e, bool c) {
                q.InitData(std::move(f), std::move(k), std::move(e), c);
            })
        .method("SetKeyFrameCallback", &Q::SetKeyFrameCallback)
        .method("SetOnEnterFrameCallback", &Q::SetOnEnterFrameCallback)
        .method("resetDepth", &Q::resetDepth)
        .method(
            "Restart", [](Q& q, Cb f, Cb k) { q.Restart(std::move(f), std::move(k)); },
            [](Q& q, Cb f, Cb k, bool c) { q.Restart(std::move(f), std::move(k), c); })
        .method("ToPool", &Q::ToPool)
        .method("DoDestroy", &Q::DoDestroy)
        .var("effectData", &Q::effectData)
        .var("preSetAtlas", &Q::preSetAtlas)
        .var("atlas", &Q::atlas)
        .var(
            "listPlayer", [](Q& q) { return lua::ViewOf(&q, q.listPlayer); },
            [](Q& q, lua::ListArg<engine::Ref<P>> v) { q.listPlayer = v.Items(); })
        .var(
            "listAnimationAction", [](Q& q) { return lua::ViewOf(&q, q.listAnimationAction); },
            [](Q& q, lua::ListArg<ActionPtr> v) { q.listAnimationAction = v.Items(); })
        .var("maxKeyFrame", &Q::maxKeyFrame);
}

void BindManager(lua_State* L) {
    lua::Class<EffectPoolView>(L, "Dictionary.EffectPool")
        .method("get_Item", &EffectPoolView::get_Item)
        .method("ContainsKey", &EffectPoolView::ContainsKey)
        .method("Remove", &EffectPoolView::Remove)
        .method("Clear", &EffectPoolView::Clear)
        .method("Keys", &EffectPoolView::Keys)
        .var("Count", &EffectPoolView::Count);

    // Counts as numbers: none comes near 2^53.
    using PS = EffectPoolStats;
    // Makes a getter for one counter: count(&PS::alive) gives a function that reads alive from the
    // statistics object it is handed. The member pointer is captured by value because the getter
    // outlives this function.
    auto count = [](long PS::*field) {
        return [field](const PS& s) { return static_cast<double>(s.*field); };
    };
    lua::Class<PS>(L, "EffectPoolStats")
        .var("created", count(&PS::created))
        .var("alive", count(&PS::alive))
        .var("pooled", count(&PS::pooled))
        .var("reused", count(&PS::reused))
        .var("missed", count(&PS::missed))
        .var("prewarmed", count(&PS::prewarmed));

    using M = AnimationManager;
    using Q = engine::Ref<ActionQueue>;
    // The full form that the five PlayEffect overloads end in. It captures nothing, so copying it
    // into each of them with [=] is harmless, and it unwraps the position in one place.
    auto playEffect = [](M& m, const std::string& path, GameObject* parent, Pos pos, Cb f, Cb k,
                         int depth, int fms, bool loop, bool clear) {
        return m.PlayEffect(path, parent, pos.v, std::move(f), std::move(k), depth, fms, loop,
                            clear);
    };
    // PutEffectToPool gets a plain pointer from Lua and wraps it in a Ref, which is what the
    // manager takes; nil thus arrives there as a null Ref.
    lua::Class<M>(L, "AnimationManager")
        .ctor<>()
        .method("ClearEffectPool", &M::ClearEffectPool)
        .method("PutEffectToPool", [](M& m, ActionQueue* q) { m.PutEffectToPool(Q(q)); })
        .method("GetEffectGo", &M::GetEffectGo)
        .method(
            "PlayEffect",
            [=](M& m, const std::string& p, GameObject* g, Pos v, Cb f, Cb k) {
                // The defaults are written out here: depth 30, fms 30, no loop, clear on. They are
                // repeated in the overloads below as far as those leave arguments out, so a
                // changed default has to be changed in each of them.
                return playEffect(m, p, g, v, f, k, 30, 30, false, true);
            },
            [=](M& m, const std::string& p, GameObject* g, Pos v, Cb f, Cb k, int d) {
                // A sixth argument of 50 gives depth 50, with fms 30, no loop and clear still
                // filled in.
                return playEffect(m, p, g, v, f, k, d, 30, false, true);
            },
            [=](M& m, const std::string& p, GameObject* g, Pos v, Cb f, Cb k, int d, int fms) {
                // Arguments can be left out only from the end: to set fms to 24 a script has to
                // give the depth as well.
                return playEffect(m, p, g, v, f, k, d, fms, false, true);
            },
            [=](M& m, const std::string& p, GameObject* g, Pos v, Cb f, Cb k, int d, int fms,
                bool l) { return playEffect(m, p, g, v, f, k, d, fms, l, true); },
            [=](M& m, const std::string& p, GameObject* g, Pos v, Cb f, Cb k, int d, int fms,
                bool l, bool c) { return playEffect(m, p, g, v, f, k, d, fms, l, c); })
        .method(
            "PlayByData",
            [](M& m, EffectPtr e, Cb f, Cb k, GameObject* g, Pos v) {
                // Unlike PlayEffect, the flag left out here takes the default declared by
                // PlayByData itself. The position has already lost any z when it was read as a
                // Pos.
                return m.PlayByData(e, f, k, g, v.v);
            },
            [](M& m, EffectPtr e, Cb f, Cb k, GameObject* g, Pos v, bool c) {
                return m.PlayByData(e, f, k, g, v.v, c);
            })
        .method(
            "Play",
            [](M& m, EffectPtr e, Cb f, Cb k, GameObject* g, Pos v) {
                // Play follows the same pattern as PlayByData: five arguments, with the flag as an
                // optional sixth.
                return m.Play(e, f, k, g, v.v);
            },
            [](M& m, EffectPtr e, Cb f, Cb k, GameObject* g, Pos v, bool c) {
                return m.Play(e, f, k, g, v.v, c);
            })
        .method("playGodArmEffect", [](M& m, EffectPtr e, GameObject* g,
                                       Pos v) { return m.playGodArmEffect(e, g, v.v); })
        .method("GetCardActionData", &M::GetCardActionData)
        .method(
            "Prewarm", [](M& m, const std::string& path, int n) { return m.Prewarm(path, n); },
            [](M& m, EffectPtr e, int n) { return m.Prewarm(e, n); })
        .method("GetPoolStats", &M::GetPoolStats)
        .var(
            "dictEffectPool", [](M& m) { return EffectPoolView{&m}; },
            [](M& m, EffectPoolView* v) {
                // Only the manager's own pool exists: nil empties it, another manager's pool is
                // copied.
                if (!v) m.dictEffectPool.clear();
                else if (v->mgr != &m) m.dictEffectPool = v->mgr->dictEffectPool;
            })
        .staticVar("Instance", [] { return M::Instance(); });

    // A record that scripts create and fill in themselves. The two callbacks go through a getter
    // and a setter function, as those of ActionPlayer do.
    lua::Class<CardActionData>(L, "CardActionData")
        .ctor<>()
        .var("actionData", &CardActionData::actionData)
        .var("loop", &CardActionData::loop)
        .var(
            "onFinish", [](const CardActionData& c) { return c.onFinish; },
            [](CardActionData& c, decltype(CardActionData::onFinish) f) {
                // Replaces the function set before; the record holds one finish callback, not a
                // list.
                c.onFinish = std::move(f);
            })
        .var(
            "onKeyFrame", [](const CardActionData& c) { return c.onKeyFrame; },
            [](CardActionData& c, decltype(CardActionData::onKeyFrame) f) {
                c.onKeyFrame = std::move(f);
            })
        .var("fms", &CardActionData::fms);

    // listAnimation is read as a live view tied to the component, so a script can add actions to
    // it in place.
    lua::Class<CardActionMonobehavior, engine::Component>(L, "CardActionMonobehavior")
        .method("GetAnimationAction", &CardActionMonobehavior::GetAnimationAction)
        .var(
            "listAnimation",
            [](CardActionMonobehavior& c) { return lua::ViewOf(&c, c.listAnimation); },
            [](CardActionMonobehavior& c, lua::ListArg<ActionPtr> v) {
                // Copies the items in, so the component doesn't share the list it was given. The
                // actions themselves are shared, since the items are pointers.
                c.listAnimation = v.Items();
            });
}

}  // namespace

namespace bind {

void BindAnim(lua_State* L) {
    // The component types are addable by name (GameObject:AddComponent) and readable from
    // effect and card templates.
    auto& registry = engine::ComponentRegistry::Get();
    // The registry is shared by the whole process, while this function runs for each Lua state it
    // is given, so the component types are registered only the first time. "ActionQueue" stands
    // for the whole group: it must remain one of the names RegisterAnimComponents adds, or the
    // test never holds.
    if (!registry.Has("ActionQueue")) RegisterAnimComponents(registry);
    // Comes before the calls below because ActionPlayer, ActionQueue and CardActionMonobehavior
    // are bound as derived from it.
    lua::Class<engine::Component, engine::Object>(L, "Component");
    // Goes first of the four because it registers the list views of actions, players and replace
    // pairs that the other functions hand out.
    BindRecords(L);
    BindEffectData(L);
    BindPlayers(L);
    BindManager(L);
}

}  // namespace bind
