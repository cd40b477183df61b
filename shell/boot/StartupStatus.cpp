/*
 * Keeps the first non-empty failure line; later ones are ignored.
 */
#include "shell/boot/StartupStatus.h"

void StartupStatus::Fail(const std::string& line) {
    if (failure_.empty()) failure_ = line;
}
