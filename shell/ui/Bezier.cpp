/*
 * Evaluates a cubic from cached coefficients, which are rebuilt when a point differs from the copy
 * kept beside them.
 */
#include "shell/ui/Bezier.h"

using engine::Vector3;

void Bezier::SetConstant() {
    // The order matters: b_ needs c_, and a_ needs both.
    c_ = ((p0 + p1) - p0) * 3.0f;
    b_ = ((p3 + p2) - (p0 + p1)) * 3.0f - c_;
    a_ = p3 - p0 - c_ - b_;
}

Vector3 Bezier::GetPointAtTime(float t) {
    if (p0 != b0_ || p1 != b1_ || p2 != b2_ || p3 != b3_) {
        SetConstant();
        b0_ = p0, b1_ = p1, b2_ = p2, b3_ = p3;
    }
    float t2 = t * t;
    float t3 = t2 * t;
    return p0 + a_ * t3 + b_ * t2 + c_ * t;
}

std::vector<Vector3> Bezier::CreatePath(Vector3 begin, Vector3 end, Vector3 c1, Vector3 c2,
                                        int num) {
    std::vector<Vector3> path;
    if (num <= 0) return path;
    Bezier curve(begin, c1, c2, end);
    path.reserve(static_cast<size_t>(num));
    // With num = 4 the parameters are 0.25, 0.5, 0.75 and 1.
    for (int i = 0; i < num; ++i)
        path.push_back(curve.GetPointAtTime(static_cast<float>(i + 1) / num));
    return path;
}
