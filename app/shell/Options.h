#pragma once
// Command line of the client executable.

#include <string>
#include <vector>

struct ShellOptions {
    std::string packaged;  // folder, or an APK-like ZIP with assets/
    std::string data;      // persistent folder
    std::string platform = "desktop";
    bool debug = false;
    bool headless = false;
    long frames = -1;
    double seconds = -1;
    bool fast = false;
    std::vector<std::string> screenshots;  // FILE[@FRAME] each
    std::string size = "720x1280";
    std::vector<std::string> sets;
    bool control = false;
    std::string logFile;
    bool watch = false;
    std::string debugger;  // [HOST:]PORT of the script debugger (empty: the setting's)
    bool debuggerWait = false;
    std::string frameStats;       // per-frame times to this file ("-": the summary only)
    bool drawEveryFrame = false;  // headless: rasterise every frame, not only screenshots
    std::string profile;          // a trace of the frames to this file (Chrome trace JSON)
    std::string profileFrames;    // "A-B": the frames it records (all when empty)
};

// Returns 0 to go on, or the process exit status (help printed: 0; bad usage: 2).
int ParseOptions(int argc, char** argv, ShellOptions& out);
