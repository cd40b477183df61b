#pragma once
// Tweeners: one value moved from its start (read when the tween first runs) to an end value
// through a getter and a setter. The shortcuts (Shortcuts.h) build them on transforms; any
// other property (a widget's alpha...) is reached with Tweening::To and its own callbacks.

#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

namespace engine {

class Tweener : public Tween {
public:
    const char* TypeName() const override { return "Tweener"; }
    // Tweens from `value` (or from current + value when relative) to the current value;
    // the target takes the start value at once.
    virtual Tweener& From(bool relative = false) = 0;
    // Rounds every value to whole numbers.
    Tweener& SetSnapping(bool snap) {
        snapping_ = snap;
        return *this;
    }
    Tween& SetRelative(bool relative = true) override {
        if (!started_) relative_ = relative;
        return *this;
    }

protected:
    explicit Tweener(float duration) : Tween(duration, Ease::OutQuad) {}
    bool relative_ = false;
    bool snapping_ = false;
};

namespace tween_detail {
inline float Snap(float v) { return std::round(v); }
inline Vector2 Snap(Vector2 v) { return {std::round(v.x), std::round(v.y)}; }
inline Vector3 Snap(Vector3 v) { return {std::round(v.x), std::round(v.y), std::round(v.z)}; }
inline Color Snap(Color c) { return c; }
}  // namespace tween_detail

// float, Vector2, Vector3 or Color.
template <typename T>
class ValueTweener : public Tweener {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(T)>;
    ValueTweener(Getter get, Setter set, T end, float duration)
        : Tweener(duration), get_(std::move(get)), set_(std::move(set)), end_(end) {}

    Tweener& From(bool relative = false) override {
        if (started_ || fromApplied_) return *this;
        T current = get_();
        start_ = relative ? current + end_ : end_;
        end_ = current;
        fromApplied_ = true;
        set_(start_);
        return *this;
    }
    // Rotation tweens: the end is reached along the shorter way round on each axis.
    void SetShortestAngles(bool on) { shortestAngles_ = on; }
    T startValue() const { return start_; }
    T endValue() const { return end_; }

protected:
    void Startup() override {
        if (!get_) return;
        if (!fromApplied_) {
            start_ = get_();
            if (relative_) end_ = start_ + end_;
        }
        if constexpr (std::is_same_v<T, Vector3>) {
            if (shortestAngles_) {
                auto wrap = [](float a, float b) {
                    float d = std::fmod(b - a, 360.0f);
                    if (d > 180) d -= 360;
                    if (d < -180) d += 360;
                    return a + d;
                };
                end_ = {wrap(start_.x, end_.x), wrap(start_.y, end_.y), wrap(start_.z, end_.z)};
            }
        }
        change_ = end_ - start_;
    }
    void Release() override {
        Tweener::Release();
        get_ = nullptr;
        set_ = nullptr;
    }
    void ApplyLoop(int loop, float t, bool) override {
        if (!set_) return;
        T v = start_ + change_ * Eased(t);
        if (loopType_ == LoopType::Incremental) v = v + change_ * static_cast<float>(loop);
        if (snapping_) v = tween_detail::Snap(v);
        set_(v);
    }

private:
    Getter get_;
    Setter set_;
    T start_{};
    T end_;
    T change_{};
    bool fromApplied_ = false;
    bool shortestAngles_ = false;
};

enum class PathType { Linear = 0, CatmullRom = 1 };
// How a path is laid out in space; positions follow every axis in every mode, the mode only
// tells which plane a path lies in.
enum class PathMode { Ignore = 0, Full3D = 1, TopDown2D = 2, Sidescroller2D = 3 };

// Moves a point through waypoints at constant speed. The current value is the path's first
// point. Curved (CatmullRom) paths are measured with `resolution` samples per segment.
class PathTweener : public Tweener {
public:
    using Getter = std::function<Vector3()>;
    using Setter = std::function<void(Vector3)>;
    PathTweener(Getter get, Setter set, std::vector<Vector3> waypoints, float duration,
                PathType type, PathMode mode, int resolution);
    const char* TypeName() const override { return "Tweener"; }

    Tweener& From(bool relative = false) override { return *this; }
    // Closes the path back to its first point.
    PathTweener& SetOptions(bool closePath) {
        if (!started_) closed_ = closePath;
        return *this;
    }
    PathType pathType() const { return type_; }
    PathMode pathMode() const { return mode_; }
    int resolution() const { return resolution_; }
    // The point at `fraction` (0..1) of the path length; valid once the tween has started.
    Vector3 PointAt(float fraction) const;
    float length() const { return lengths_.empty() ? 0 : lengths_.back(); }
    const std::vector<Vector3>& points() const { return points_; }

protected:
    void Startup() override;
    void ApplyLoop(int loop, float t, bool) override;
    void Release() override {
        Tweener::Release();
        get_ = nullptr;
        set_ = nullptr;
    }

private:
    Vector3 Curve(size_t seg, float u) const;

    Getter get_;
    Setter set_;
    std::vector<Vector3> waypoints_;
    PathType type_;
    PathMode mode_;
    int resolution_;
    bool closed_ = false;
    std::vector<Vector3> points_;   // start point, then the waypoints
    std::vector<Vector3> samples_;  // the path measured: samples_[i] at lengths_[i]
    std::vector<float> lengths_;
};

}  // namespace engine
