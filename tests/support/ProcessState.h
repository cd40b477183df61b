#pragma once
// The one reset of the process-wide state for tests: singletons, caches, callbacks and the static
// hooks the boot sets. Each library that keeps such state has a step in tests/support/reset/,
// linked into every test and benchmark program that links the library (cmake/Shell.cmake); the
// test main runs the steps before and after every test, and ShellState runs them too. A new
// static, cache or hook gets its line in its library's step.

namespace testsupport {

// Steps run in ascending order: the boot's services first (they hold everything else), then the
// shell's settings and constants (later steps read them), the other shell statics and hooks,
// the engine's caches, and the engine core's clock and switches last.
enum class ResetOrder { Boot = 10, ShellEnv = 20, Shell = 30, Engine = 40, EngineCore = 50 };

// Registers one step (a static object of a reset/ source).
struct ResetStep {
    ResetStep(ResetOrder order, void (*reset)());
};

// Runs every linked step.
void ResetProcessState();

}  // namespace testsupport
