/*
 * Exposes the tweening library to Lua. Scripts start tweens from the global Tween table or from
 * shortcut methods on Transform, and get back an object whose setters return it again, so calls
 * can be chained. Script functions are wrapped before the engine stores them: an error inside one
 * is logged and swallowed, and a value getter then yields a default. Optional arguments are bound
 * as a ladder of overloads, which leaves the defaults to the engine.
 */
#include <functional>
#include <string>
#include <vector>

#include "engine/bind/SceneBind.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/lua/Binder.h"
#include "engine/tween/Tweening.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

namespace engine::lua_bind {

namespace {

using Fn = std::function<void()>;

// A script callback's error is logged and the tween carries on, as a frame's error would be.
Fn Guard(Fn f) {
    // An empty function stays empty, so the tween can see that no callback is set; a wrapper
    // around it would throw std::bad_function_call when called.
    if (!f) return {};
    return [f = std::move(f)] {
        try {
            f();
        } catch (const std::exception& e) {
            kLog.Errorf("tween callback: %s", e.what());
        }
    };
}
// A getter has to return something, so a missing function or a script error yields a
// value-initialized T, which is 0 for a float. Unlike Guard, this wraps an empty function too and
// tests it at each call.
template <typename T>
std::function<T()> GuardGet(std::function<T()> f) {
    return [f = std::move(f)]() -> T {
        try {
            return f ? f() : T{};
        } catch (const std::exception& e) {
            kLog.Errorf("tween getter: %s", e.what());
            return T{};
        }
    };
}
// If the script's setter fails, that one value is lost and the error logged; the wrapper stays in
// place and calls the setter again for the next value.
template <typename T>
std::function<void(T)> GuardSet(std::function<void(T)> f) {
    return [f = std::move(f)](T v) {
        try {
            if (f) f(v);
        } catch (const std::exception& e) {
            kLog.Errorf("tween setter: %s", e.what());
        }
    };
}

// A path is a Lua array of Vector3 (1-based); other entries are skipped.
std::vector<Vector3> PathOf(const lua::Table& t) {
    std::vector<Vector3> out;
    size_t n = t.Length();
    out.reserve(n);
    // Lua indices run from 1 to n inclusive. For {v1, "x", v2} the length is 3, entry 2 gives an
    // empty optional, and the result is v1, v2 in that order, so there can be fewer points than
    // table entries.
    for (size_t i = 1; i <= n; ++i)
        if (auto v = t.Get<std::optional<Vector3>>(static_cast<int>(i))) out.push_back(*v);
    return out;
}

// Lets the compiler upcast each concrete tweener pointer to Tweener*, so the bindings return the
// one type bound to the Lua class Tweener whatever the engine call gives back.
Tweener* AsTweener(Tweener* t) { return t; }

void BindTweenClasses(lua_State* L) {
    // Named TweenBase in Lua because BindTweenEntry uses the name Tween for its table of static
    // calls. Setters return Tween& so scripts can write t:SetEase(e):SetLoops(2). The longer
    // SetUpdate form accepts an int in front of the flag and ignores it.
    lua::Class<Tween, Object>(L, "TweenBase")
        .method(
            "SetEase", [](Tween& t, Ease e) -> Tween& { return t.SetEase(e); },
            [](Tween& t, Ease e, float o) -> Tween& { return t.SetEase(e, o); },
            [](Tween& t, Ease e, float o, float p) -> Tween& { return t.SetEase(e, o, p); })
        .method(
            "SetLoops", [](Tween& t, int n) -> Tween& { return t.SetLoops(n); },
            [](Tween& t, int n, LoopType l) -> Tween& { return t.SetLoops(n, l); })
        .method("SetDelay", &Tween::SetDelay)
        .method(
            "SetAutoKill", [](Tween& t) -> Tween& { return t.SetAutoKill(true); },
            [](Tween& t, bool b) -> Tween& { return t.SetAutoKill(b); })
        .method(
            "SetUpdate", [](Tween& t, bool ignore) -> Tween& { return t.SetUpdate(ignore); },
            [](Tween& t, int, bool ignore) -> Tween& { return t.SetUpdate(ignore); })
        .method("SetTarget", &Tween::SetTarget)
        .method("SetId", [](Tween& t, const std::string& id) -> Tween& { return t.SetId(id); })
        .method(
            "SetRelative", [](Tween& t) -> Tween& { return t.SetRelative(true); },
            [](Tween& t, bool r) -> Tween& { return t.SetRelative(r); })
        .method("OnStart", [](Tween& t, Fn f) -> Tween& { return t.OnStart(Guard(std::move(f))); })
        .method("OnPlay", [](Tween& t, Fn f) -> Tween& { return t.OnStart(Guard(std::move(f))); })
        .method("OnUpdate",
                [](Tween& t, Fn f) -> Tween& { return t.OnUpdate(Guard(std::move(f))); })
        .method("OnStepComplete",
                [](Tween& t, Fn f) -> Tween& { return t.OnStepComplete(Guard(std::move(f))); })
        .method("OnComplete",
                [](Tween& t, Fn f) -> Tween& { return t.OnComplete(Guard(std::move(f))); })
        .method("OnKill", [](Tween& t, Fn f) -> Tween& { return t.OnKill(Guard(std::move(f))); })
        .method(
            "Kill", [](Tween& t) { t.Kill(); }, [](Tween& t, bool complete) { t.Kill(complete); })
        .method("Complete", &Tween::Complete)
        .method("Pause",
                [](Tween& t) -> Tween& {
                    // Returns t explicitly, so Pause can stand in the middle of a chain like the
                    // setters; Play does the same.
                    t.Pause();
                    return t;
                })
        .method("Play",
                [](Tween& t) -> Tween& {
                    t.Play();
                    return t;
                })
        .method("TogglePause", &Tween::TogglePause)
        .method(
            "Restart", [](Tween& t) { t.Restart(); }, [](Tween& t, bool d) { t.Restart(d); })
        .method(
            "Rewind", [](Tween& t) { t.Rewind(); }, [](Tween& t, bool d) { t.Rewind(d); })
        .method(
            "Goto", [](Tween& t, float s) { t.Goto(s); },
            [](Tween& t, float s, bool play) { t.Goto(s, play); })
        .method("IsActive", &Tween::IsActive)
        .method("IsPlaying", &Tween::IsPlaying)
        .method("IsComplete", &Tween::IsComplete)
        .method(
            "Duration", [](Tween& t) { return t.Duration(); },
            [](Tween& t, bool loops) { return t.Duration(loops); })
        .method(
            "Elapsed", [](Tween& t) { return t.Elapsed(); },
            [](Tween& t, bool loops) { return t.Elapsed(loops); })
        .method(
            "ElapsedPercentage", [](Tween& t) { return t.ElapsedPercentage(); },
            [](Tween& t, bool loops) { return t.ElapsedPercentage(loops); })
        .method("CompletedLoops", &Tween::CompletedLoops)
        .method("Loops", &Tween::Loops)
        .var(
            "id", [](const Tween& t) { return t.id(); },
            [](Tween& t, const std::string& id) { t.SetId(id); })
        .var("target", [](const Tween& t) { return t.target(); });

    // From and SetSnapping are bound here and not on TweenBase, so a Sequence, which derives from
    // Tween directly, does not offer them.
    lua::Class<Tweener, Tween>(L, "Tweener")
        .method(
            "From", [](Tweener& t) -> Tweener& { return t.From(); },
            [](Tweener& t, bool relative) -> Tweener& { return t.From(relative); })
        .method("SetSnapping", &Tweener::SetSnapping);
    // Value tweeners reach scripts as Tweener.
    const lua::ClassInfo* tweener = &lua::InfoOf<Tweener>();
    // A tween's Lua class is found from its C++ runtime type. These types have no class bound for
    // them here, so each is mapped to Tweener; a ValueTweener of a further value type needs its
    // own line to be seen as one.
    lua::RegisterDynamic(typeid(ValueTweener<float>), tweener);
    lua::RegisterDynamic(typeid(ValueTweener<Vector2>), tweener);
    lua::RegisterDynamic(typeid(ValueTweener<Vector3>), tweener);
    lua::RegisterDynamic(typeid(ValueTweener<Color>), tweener);
    lua::RegisterDynamic(typeid(ShakeTweener), tweener);

    // SetOptions returns PathTweener& and not the base type, so path methods remain available on
    // the result. DOPath and DOLocalPath return their tweener without AsTweener for the same
    // reason.
    lua::Class<PathTweener, Tweener>(L, "PathTweener")
        .method("SetOptions",
                [](PathTweener& t, bool closed) -> PathTweener& { return t.SetOptions(closed); })
        .var("pathLength", [](const PathTweener& t) { return t.length(); })
        .method("PathGetPoint", [](PathTweener& t, float f) { return t.PointAt(f); });

    // Each building call returns the sequence, so a whole timeline can be written as one chain.
    // Callbacks go through Guard, so a script error in one is logged and does not reach the
    // sequence.
    lua::Class<Sequence, Tween>(L, "Sequence")
        .method("Append", [](Sequence& s, Tween* t) -> Sequence& { return s.Append(t); })
        .method("Prepend", [](Sequence& s, Tween* t) -> Sequence& { return s.Prepend(t); })
        .method("Join", [](Sequence& s, Tween* t) -> Sequence& { return s.Join(t); })
        .method("Insert",
                [](Sequence& s, float at, Tween* t) -> Sequence& { return s.Insert(at, t); })
        .method("AppendInterval", &Sequence::AppendInterval)
        .method("PrependInterval", &Sequence::PrependInterval)
        .method(
            "AppendCallback",
            [](Sequence& s, Fn f) -> Sequence& { return s.AppendCallback(Guard(std::move(f))); })
        .method(
            "PrependCallback",
            [](Sequence& s, Fn f) -> Sequence& { return s.PrependCallback(Guard(std::move(f))); })
        .method("InsertCallback", [](Sequence& s, float at, Fn f) -> Sequence& {
            return s.InsertCallback(at, Guard(std::move(f)));
        });
}

void BindTweenEnums(lua_State* L) {
    // The bindings take the C++ Ease enum as argument type, so these numbers and that enum must
    // change together. After Unset and Linear each family takes three values in the order In, Out,
    // InOut: family k, counted from 0 at Sine, starts at 2 + 3k, so Bounce with k = 9 starts at
    // 29.
    lua::Enum(L, "Ease",
              {{"Unset", 0},       {"Linear", 1},        {"InSine", 2},      {"OutSine", 3},
               {"InOutSine", 4},   {"InQuad", 5},        {"OutQuad", 6},     {"InOutQuad", 7},
               {"InCubic", 8},     {"OutCubic", 9},      {"InOutCubic", 10}, {"InQuart", 11},
               {"OutQuart", 12},   {"InOutQuart", 13},   {"InQuint", 14},    {"OutQuint", 15},
               {"InOutQuint", 16}, {"InExpo", 17},       {"OutExpo", 18},    {"InOutExpo", 19},
               {"InCirc", 20},     {"OutCirc", 21},      {"InOutCirc", 22},  {"InElastic", 23},
               {"OutElastic", 24}, {"InOutElastic", 25}, {"InBack", 26},     {"OutBack", 27},
               {"InOutBack", 28},  {"InBounce", 29},     {"OutBounce", 30},  {"InOutBounce", 31}});
    // The same duty holds for this table and the ones below: scripts pass the bare number, so Yoyo
    // = 1 must match the C++ enum.
    lua::Enum(L, "LoopType", {{"Restart", 0}, {"Yoyo", 1}, {"Incremental", 2}});
    lua::Enum(L, "PathType", {{"Linear", 0}, {"CatmullRom", 1}});
    lua::Enum(L, "PathMode",
              {{"Ignore", 0}, {"Full3D", 1}, {"TopDown2D", 2}, {"Sidescroller2D", 3}});
    lua::Enum(L, "RotateMode",
              {{"Fast", 0}, {"FastBeyond360", 1}, {"WorldAxisAdd", 2}, {"LocalAxisAdd", 3}});
}

void BindTweenEntry(lua_State* L) {
    // An empty type that gives the binder something to hang the global Tween table on; it is
    // distinct from the engine's Tween, whose bound name is TweenBase.
    struct TweenApi {};
    // Lua functions carry no signature, so in To the end value is what tells the overloads apart:
    // a number picks float, a Vector3 picks the Vector3 form. Kill is split in a similar way, by
    // target for an object and by id for a string. A negative timeScale is stored as 0.
    lua::Class<TweenApi>(L, "Tween")
        .staticMethod("Sequence", [] { return Tweening::NewSequence(); })
        .staticMethod(
            "To",
            [](std::function<float()> g, std::function<void(float)> s, float end, float d) {
                return AsTweener(
                    Tweening::To<float>(GuardGet(std::move(g)), GuardSet(std::move(s)), end, d));
            },
            [](std::function<Vector3()> g, std::function<void(Vector3)> s, Vector3 end, float d) {
                return AsTweener(
                    Tweening::To<Vector3>(GuardGet(std::move(g)), GuardSet(std::move(s)), end, d));
            },
            [](std::function<Vector2()> g, std::function<void(Vector2)> s, Vector2 end, float d) {
                return AsTweener(
                    Tweening::To<Vector2>(GuardGet(std::move(g)), GuardSet(std::move(s)), end, d));
            },
            [](std::function<Color()> g, std::function<void(Color)> s, Color end, float d) {
                return AsTweener(
                    Tweening::To<Color>(GuardGet(std::move(g)), GuardSet(std::move(s)), end, d));
            })
        .staticMethod(
            "ToAlpha",
            [](std::function<Color()> g, std::function<void(Color)> s, float end, float d) {
                // The end is a single number although getter and setter work on a whole Color, so
                // a script hands over its colour functions and names just the target alpha.
                return AsTweener(
                    Tweening::ToAlpha(GuardGet(std::move(g)), GuardSet(std::move(s)), end, d));
            })
        .staticMethod(
            "DelayedCall",
            [](float delay, Fn f) { return Tweening::DelayedCall(delay, Guard(std::move(f))); },
            [](float delay, Fn f, bool ignoreTimeScale) {
                return Tweening::DelayedCall(delay, Guard(std::move(f)), ignoreTimeScale);
            })
        .staticMethod(
            "Kill", [](Object* target) { return Tweening::Kill(target); },
            [](Object* target, bool complete) { return Tweening::Kill(target, complete); },
            [](const std::string& id) { return TweenManager::Instance().KillById(id); },
            [](const std::string& id, bool c) { return TweenManager::Instance().KillById(id, c); })
        .staticMethod(
            "KillAll", [] { return Tweening::KillAll(); },
            [](bool complete) { return Tweening::KillAll(complete); })
        .staticMethod("Complete", [](Object* target) { return Tweening::Complete(target); })
        .staticMethod("Pause", [](Object* target) { return Tweening::Pause(target); })
        .staticMethod("Play", [](Object* target) { return Tweening::Play(target); })
        .staticMethod("IsTweening", [](Object* target) { return Tweening::IsTweening(target); })
        .staticMethod("TotalPlayingTweens", [] { return TweenManager::Instance().activeCount(); })
        .staticVar(
            "timeScale", [] { return TweenManager::Instance().timeScale; },
            [](float s) { TweenManager::Instance().timeScale = s < 0 ? 0 : s; });
}

// transform:DOLocalMove(...) and friends, as the tweening library adds them to Transform.
void BindShortcuts(lua_State* L) {
    using T = Transform;
    // Builds the pair of overloads for one axis, without and with the snap flag. axis and local
    // are captured by value, because the bound lambdas are called long after this function has
    // returned.
    auto axisMove = [](int axis, bool local) {
        return std::make_tuple(
            [axis, local](T& t, float v, float d) {
                return AsTweener(DOMoveAxis(&t, axis, v, d, local));
            },
            [axis, local](T& t, float v, float d, bool snap) {
                return AsTweener(DOMoveAxis(&t, axis, v, d, local, snap));
            });
    };
    // Opens the class with the type and name BindTransform uses, so that the shortcuts join the
    // other Transform methods. It is kept in a variable since the loops further down add more
    // methods to it.
    lua::Class<T, Component> cls(L, "Transform");
    // The single-axis scale shortcuts pass 0, 1 and 2 for x, y and z. Path calls first run the Lua
    // table through PathOf, so entries that are not a Vector3 are gone before the engine sees the
    // path.
    cls.method(
           "DOMove", [](T& t, Vector3 v, float d) { return AsTweener(DOMove(&t, v, d)); },
           [](T& t, Vector3 v, float d, bool snap) { return AsTweener(DOMove(&t, v, d, snap)); })
        .method(
            "DOLocalMove",
            [](T& t, Vector3 v, float d) { return AsTweener(DOLocalMove(&t, v, d)); },
            [](T& t, Vector3 v, float d, bool snap) {
                return AsTweener(DOLocalMove(&t, v, d, snap));
            })
        .method(
            "DOScale", [](T& t, Vector3 v, float d) { return AsTweener(DOScale(&t, v, d)); },
            [](T& t, float s, float d) {
                // One number means uniform scale: 2 becomes {2, 2, 2}.
                return AsTweener(DOScale(&t, {s, s, s}, d));
            })
        .method("DOScaleX",
                [](T& t, float v, float d) { return AsTweener(DOScaleAxis(&t, 0, v, d)); })
        .method("DOScaleY",
                [](T& t, float v, float d) { return AsTweener(DOScaleAxis(&t, 1, v, d)); })
        .method("DOScaleZ",
                [](T& t, float v, float d) { return AsTweener(DOScaleAxis(&t, 2, v, d)); })
        .method(
            "DORotate", [](T& t, Vector3 e, float d) { return AsTweener(DORotate(&t, e, d)); },
            [](T& t, Vector3 e, float d, RotateMode m) { return AsTweener(DORotate(&t, e, d, m)); })
        .method(
            "DOLocalRotate",
            [](T& t, Vector3 e, float d) { return AsTweener(DOLocalRotate(&t, e, d)); },
            [](T& t, Vector3 e, float d, RotateMode m) {
                return AsTweener(DOLocalRotate(&t, e, d, m));
            })
        .method(
            "DOPath", [](T& t, lua::Table p, float d) { return DOPath(&t, PathOf(p), d); },
            [](T& t, lua::Table p, float d, PathType ty) { return DOPath(&t, PathOf(p), d, ty); },
            [](T& t, lua::Table p, float d, PathType ty, PathMode m) {
                return DOPath(&t, PathOf(p), d, ty, m);
            },
            [](T& t, lua::Table p, float d, PathType ty, PathMode m, int res) {
                return DOPath(&t, PathOf(p), d, ty, m, res);
            })
        .method(
            "DOLocalPath",
            [](T& t, lua::Table p, float d) { return DOLocalPath(&t, PathOf(p), d); },
            [](T& t, lua::Table p, float d, PathType ty) {
                return DOLocalPath(&t, PathOf(p), d, ty);
            },
            [](T& t, lua::Table p, float d, PathType ty, PathMode m) {
                return DOLocalPath(&t, PathOf(p), d, ty, m);
            },
            [](T& t, lua::Table p, float d, PathType ty, PathMode m, int res) {
                return DOLocalPath(&t, PathOf(p), d, ty, m, res);
            })
        .method(
            "DOKill", [](T& t) { return DOKill(&t); }, [](T& t, bool c) { return DOKill(&t, c); })
        .method("DOComplete", [](T& t) { return Tweening::Complete(&t); })
        .method("DOPause", [](T& t) { return Tweening::Pause(&t); })
        .method("DOPlay", [](T& t) { return Tweening::Play(&t); });
    // Punches and shakes; a number strength shakes every axis (position: x and y).
    struct Channel {
        const char* punch;
        const char* shake;
        TransformChannel ch;
        // True keeps z still when the strength is a single number; a Vector3 strength is used as
        // given.
        bool flat;
    };
    const Channel channels[] = {
        {"DOPunchPosition", "DOShakePosition", TransformChannel::LocalPosition, true},
        {"DOPunchScale", "DOShakeScale", TransformChannel::LocalScale, false},
        {"DOPunchRotation", "DOShakeRotation", TransformChannel::LocalRotation, false},
    };
    for (const Channel& c : channels) {
        // Copied to locals so the lambdas capture plain values; the channels array dies when this
        // function returns, while the bound methods live on.
        TransformChannel ch = c.ch;
        bool flat = c.flat;
        // vec(0.5) is {0.5, 0.5, 0} for position and {0.5, 0.5, 0.5} for scale and rotation.
        auto vec = [flat](float s) { return Vector3{s, s, flat ? 0.0f : s}; };
        cls.method(
            c.punch, [ch](T& t, Vector3 p, float d) { return AsTweener(DOPunch(&t, ch, p, d)); },
            [ch](T& t, Vector3 p, float d, int v) { return AsTweener(DOPunch(&t, ch, p, d, v)); },
            [ch](T& t, Vector3 p, float d, int v, float e) {
                return AsTweener(DOPunch(&t, ch, p, d, v, e));
            });
        // From two arguments on, each count has a number form, widened by vec, and a Vector3 form
        // passed on unchanged. Without a strength vec(1) is used, which for position is {1, 1, 0}.
        cls.method(
            c.shake, [ch, vec](T& t, float d) { return AsTweener(DOShake(&t, ch, d, vec(1))); },
            [ch, vec](T& t, float d, float s) { return AsTweener(DOShake(&t, ch, d, vec(s))); },
            [ch](T& t, float d, Vector3 s) { return AsTweener(DOShake(&t, ch, d, s)); },
            [ch, vec](T& t, float d, float s, int v) {
                return AsTweener(DOShake(&t, ch, d, vec(s), v));
            },
            [ch](T& t, float d, Vector3 s, int v) { return AsTweener(DOShake(&t, ch, d, s, v)); },
            [ch, vec](T& t, float d, float s, int v, float r) {
                return AsTweener(DOShake(&t, ch, d, vec(s), v, r));
            },
            [ch](T& t, float d, Vector3 s, int v, float r) {
                return AsTweener(DOShake(&t, ch, d, s, v, r));
            },
            // Position: (..., snapping, fadeOut); scale and rotation: (..., fadeOut).
            [ch, vec](T& t, float d, float s, int v, float r, bool b) {
                // For position the fade argument is true whatever b is, and b goes to SetSnapping
                // instead. For scale with b false, the expression is false || false, so the shake
                // does not fade and snapping is left untouched.
                auto* tw =
                    DOShake(&t, ch, d, vec(s), v, r, ch == TransformChannel::LocalPosition || b);
                if (ch == TransformChannel::LocalPosition) tw->SetSnapping(b);
                return AsTweener(tw);
            },
            [ch](T& t, float d, Vector3 s, int v, float r, bool b) {
                auto* tw = DOShake(&t, ch, d, s, v, r, ch == TransformChannel::LocalPosition || b);
                if (ch == TransformChannel::LocalPosition) tw->SetSnapping(b);
                return AsTweener(tw);
            },
            [ch, vec](T& t, float d, float s, int v, float r, bool snap, bool fade) {
                // With two flags nothing has to be inferred from the channel: the first is
                // snapping and the second fade-out, and SetSnapping is called for scale and
                // rotation too.
                auto* tw = DOShake(&t, ch, d, vec(s), v, r, fade);
                tw->SetSnapping(snap);
                return AsTweener(tw);
            },
            [ch](T& t, float d, Vector3 s, int v, float r, bool snap, bool fade) {
                auto* tw = DOShake(&t, ch, d, s, v, r, fade);
                tw->SetSnapping(snap);
                return AsTweener(tw);
            });
    }
    // The row is the axis; column 0 holds the world form and column 1 the local one, matching the
    // loop variables below.
    const char* names[3][2] = {
        {"DOMoveX", "DOLocalMoveX"}, {"DOMoveY", "DOLocalMoveY"}, {"DOMoveZ", "DOLocalMoveZ"}};
    for (int axis = 0; axis < 3; ++axis)
        for (int local = 0; local < 2; ++local) {
            // a is the overload without snap and b the one with it. With axis 1 and local 1 this
            // binds DOLocalMoveY; the two loops bind six methods in all.
            auto [a, b] = axisMove(axis, local == 1);
            cls.method(names[axis][local], a, b);
        }
}

}  // namespace

// Also usable without BindScene: a state then gets Transform with the shortcuts alone, without
// position, parent and the other members that BindTransform adds.
void BindTween(lua_State* L) {
    BindTweenClasses(L);
    BindTweenEnums(L);
    BindTweenEntry(L);
    BindShortcuts(L);
}

}  // namespace engine::lua_bind
