#include "tests/support/ProcessState.h"

#include <algorithm>
#include <vector>

namespace testsupport {

namespace {

struct Step {
    ResetOrder order;
    void (*reset)();
};

// Built on first use: the steps register from static objects of other sources.
std::vector<Step>& Steps() {
    static std::vector<Step> steps;
    return steps;
}

}  // namespace

ResetStep::ResetStep(ResetOrder order, void (*reset)()) {
    auto& steps = Steps();
    steps.push_back({order, reset});
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.order < b.order; });
}

void ResetProcessState() {
    for (const Step& s : Steps()) s.reset();
}

}  // namespace testsupport
