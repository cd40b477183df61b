// The client executable.

#include "app/shell/Launcher.h"

int main(int argc, char** argv) {
    ShellOptions opt;
    // Stops before any launch; -1, help printed, becomes status 0.
    if (int rc = ParseOptions(argc, argv, opt); rc != 0) return rc < 0 ? 0 : rc;
    return RunShell(opt, {});
}
