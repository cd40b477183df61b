#pragma once
// Easing curves under the names (and numbering) the scripts use. Evaluate maps the linear
// progress t in [0, 1] to the eased progress; every curve gives 0 at 0 and 1 at 1.

namespace engine {

enum class Ease {
    Unset = 0,
    Linear = 1,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};
constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;
const char* EaseName(Ease e);

constexpr float kDefaultOvershoot = 1.70158f;

// `overshoot` is the Back curves' overshoot and the Elastic curves' amplitude; `period`
// (0: the default) is the Elastic curves' period.
float EaseEvaluate(Ease e, float t, float overshoot = kDefaultOvershoot, float period = 0);

}  // namespace engine
