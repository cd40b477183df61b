#pragma once
// A colour built from 0-255 integer channels, as the scripts and the quality table give them.

#include "engine/core/Math.h"

class MyColor {
public:
    MyColor(int r, int g, int b, int a);

    int R, G, B, A;
    // The engine colour derived from the channels when the value was made.
    const engine::Color& Value() const { return value_; }

    static engine::Color Make(int R, int G, int B, int Alpha);
    // Channels above the signed 32-bit range raise std::overflow_error; alpha keeps the
    // integer part of alpha * 255.
    static engine::Color Make2(unsigned r, unsigned g, unsigned b, float alpha);

private:
    engine::Color value_;
};
