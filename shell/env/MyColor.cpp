/*
 * Converts integer channels to the engine's 0-1 floats; Make takes them as given, Make2
 * range-checks them first.
 */
#include "shell/env/MyColor.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

int Checked(unsigned v) {
    if (v > static_cast<unsigned>(std::numeric_limits<int32_t>::max()))
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    return static_cast<int>(v);
}

}  // namespace

// value_ is computed once, so assigning R, G, B or A later leaves Value() unchanged.
MyColor::MyColor(int r, int g, int b, int a) : R(r), G(g), B(b), A(a), value_(Make(r, g, b, a)) {}

engine::Color MyColor::Make(int R, int G, int B, int Alpha) {
    return {R / 255.0f, G / 255.0f, B / 255.0f, Alpha / 255.0f};
}

engine::Color MyColor::Make2(unsigned r, unsigned g, unsigned b, float alpha) {
    int ri = Checked(r), gi = Checked(g), bi = Checked(b);
    // Truncates: 0.5 gives 127.5, then 127, and ends as 127/255, about 0.498.
    int ai = static_cast<int>(alpha * 255.0f);
    return {ri / 255.0f, gi / 255.0f, bi / 255.0f, ai / 255.0f};
}
