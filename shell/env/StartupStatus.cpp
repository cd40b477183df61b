/*
 * Keeps the first failure; later lines are ignored until Reset.
 */
#include "shell/env/StartupStatus.h"

void StartupStatus::Fail(const std::string& line) {
    if (failure_.empty()) failure_ = line;
}
