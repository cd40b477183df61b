#pragma once
// A cubic curve for movement paths. p1 and p2 are tangents: offsets from p0 and p3, so the
// control points are p0 + p1 and p3 + p2. The points are public and may change at any time; the
// polynomial coefficients follow them lazily, recomputed on the first evaluation after a change.

#include <vector>

#include "engine/core/Math.h"

class Bezier {
public:
    engine::Vector3 p0;
    engine::Vector3 p1;
    engine::Vector3 p2;
    engine::Vector3 p3;

    Bezier(engine::Vector3 v0, engine::Vector3 v1, engine::Vector3 v2, engine::Vector3 v3)
        : p0(v0), p1(v1), p2(v2), p3(v3) {}

    // The point at parameter t; t is not clamped, so values outside 0..1 extrapolate.
    engine::Vector3 GetPointAtTime(float t);

    // `num` points of the curve from `begin` to `end` (tangents c1 and c2), at t = (i + 1) / num:
    // the start point is left out and the last point is `end`. No points for num <= 0.
    static std::vector<engine::Vector3> CreatePath(engine::Vector3 begin, engine::Vector3 end,
                                                   engine::Vector3 c1, engine::Vector3 c2, int num);

private:
    void SetConstant();

    engine::Vector3 b0_{}, b1_{}, b2_{}, b3_{};  // the points the coefficients were made from
    engine::Vector3 a_{}, b_{}, c_{};
};
