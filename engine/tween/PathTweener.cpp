/*
 * Moves a value along a path by distance travelled, so uneven waypoint spacing does not change the
 * speed. Startup joins the start value and the waypoints into points_, then walks Curve to fill
 * samples_ and the running lengths_. For each update ApplyLoop eases the progress and asks
 * PointAt, which searches those lengths, for the position. The table must be filled first, or
 * PointAt returns a default vector.
 */
#include "engine/tween/Tweener.h"

#include <algorithm>

namespace engine {

PathTweener::PathTweener(Getter get, Setter set, std::vector<Vector3> waypoints, float duration,
                         PathType type, PathMode mode, int resolution)
    : Tweener(duration),
      get_(std::move(get)),
      set_(std::move(set)),
      waypoints_(std::move(waypoints)),
      type_(type),
      mode_(mode),
      resolution_(std::max(1, resolution)) {}

Vector3 PathTweener::Curve(size_t seg, float u) const {
    const Vector3& p1 = points_[seg];
    const Vector3& p2 = points_[seg + 1];
    if (type_ == PathType::Linear) return Vector3::Lerp(p1, p2, u);
    // Catmull-Rom through the points; the ends repeat the end points (or wrap when closed).
    size_t n = points_.size();
    // When closed, the last point is a copy of the first, so the neighbour before the first is
    // points_[n - 2].
    Vector3 p0 = seg > 0 ? points_[seg - 1] : (closed_ ? points_[n - 2] : p1);
    Vector3 p3 = seg + 2 < n ? points_[seg + 2] : (closed_ ? points_[1] : p2);
    float u2 = u * u, u3 = u2 * u;
    return (p1 * 2.0f + (p2 - p0) * u + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * u2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * u3) *
           0.5f;
}

void PathTweener::Startup() {
    if (!get_) return;
    points_.clear();
    points_.push_back(get_());
    // Relative waypoints are offsets from the start value, not from the previous waypoint.
    for (const Vector3& w : waypoints_) points_.push_back(relative_ ? points_[0] + w : w);
    if (closed_ && points_.size() > 1) points_.push_back(points_[0]);
    samples_.clear();
    lengths_.clear();
    samples_.push_back(points_[0]);
    lengths_.push_back(0);
    // One step is exact for a straight segment.
    int steps = type_ == PathType::Linear ? 1 : resolution_;
    for (size_t seg = 0; seg + 1 < points_.size(); ++seg) {
        for (int i = 1; i <= steps; ++i) {
            Vector3 p = Curve(seg, static_cast<float>(i) / steps);
            lengths_.push_back(lengths_.back() + Vector3::Distance(samples_.back(), p));
            samples_.push_back(p);
        }
    }
}

Vector3 PathTweener::PointAt(float fraction) const {
    if (samples_.empty()) return {};
    float total = lengths_.back();
    if (total <= 0) return samples_.back();
    float d = std::clamp(fraction, 0.0f, 1.0f) * total;
    // Finds the first length greater than d. With lengths 0, 2, 6 and d = 3, i is 2 and u is 0.25.
    // i is at least 1, because lengths_[0] is 0.
    size_t i = std::upper_bound(lengths_.begin(), lengths_.end(), d) - lengths_.begin();
    if (i >= lengths_.size()) return samples_.back();
    float span = lengths_[i] - lengths_[i - 1];
    float u = span > 0 ? (d - lengths_[i - 1]) / span : 1;
    return Vector3::Lerp(samples_[i - 1], samples_[i], u);
}

void PathTweener::ApplyLoop(int loop, float t, bool) {
    if (!set_) return;
    Vector3 p = PointAt(Eased(t));
    if (loopType_ == LoopType::Incremental && !points_.empty())
        p += (points_.back() - points_.front()) * static_cast<float>(loop);
    if (snapping_) p = tween_detail::Snap(p);
    set_(p);
}

}  // namespace engine
