/*
 * Turns the command line into a ShellOptions by binding each switch to one of its fields, so
 * parsing writes straight into the caller's struct and a switch that is absent leaves the field's
 * default. The text formats inside values, such as WxH or A-B, are not checked here; the launch
 * parses them and reports bad ones itself.
 */
#include "app/shell/Options.h"

#include <CLI/CLI.hpp>

int ParseOptions(int argc, char** argv, ShellOptions& o) {
    CLI::App app{"client shell: runs the game's scripts and content"};
    app.add_option("--packaged", o.packaged, "packaged folder, or an APK-like ZIP with assets/");
    app.add_option("--data", o.data, "persistent (writable) folder");
    // The only option whose value is checked against a list while parsing, so the launch can treat
    // whatever is not android as desktop.
    app.add_option("--platform", o.platform, "desktop or android")
        ->check(CLI::IsMember({"desktop", "android"}));
    app.add_flag("--debug", o.debug, "development mode: loose Lua files, built-in resources");
    app.add_flag("--headless", o.headless, "no window and no sound card");
    app.add_option("--frames", o.frames, "quit after N frames");
    app.add_option("--seconds", o.seconds, "quit after S real seconds");
    app.add_flag("--fast", o.fast, "no frame cap; fixed 1/60 s steps");
    app.add_option("--screenshot", o.screenshots,
                   "FILE[@FRAME]: write a PNG of that frame (repeatable)");
    app.add_option("--size", o.size, "WxH of the screen in pixels");
    app.add_option("--set", o.sets, "key=value setting (repeatable)");
    app.add_flag(
        "--control", o.control,
        "read 'ObjectName Method text' lines and '@' lines (focus, pause, tap, drag, key, text, "
        "screenshot) from stdin");
    app.add_flag("--watch", o.watch,
                 "debug mode: restart the scripts when a watched script or content file changes");
    app.add_option("--log-file", o.logFile, "also write the log to this file");
    app.add_option("--debugger", o.debugger,
                   "[HOST:]PORT: serve the Debug Adapter Protocol for the scripts (loopback "
                   "unless HOST is given; port 0 picks a free one)");
    app.add_flag("--debugger-wait", o.debuggerWait,
                 "with --debugger: hold the scripts' start until a client sent configurationDone");
    app.add_option("--frame-stats", o.frameStats,
                   "FILE: each frame's wall-clock work and interval in ms to FILE (\"-\": none), "
                   "percentiles logged at the end");
    app.add_flag("--draw-every-frame", o.drawEveryFrame,
                 "headless: rasterise every frame (by default only the frames of screenshots)");
    app.add_option("--profile", o.profile,
                   "FILE: a trace of each frame's phases, downloads and sampled script stacks "
                   "(Chrome trace-event JSON; read it with shell-prof, Perfetto or a browser)");
    app.add_option("--profile-frames", o.profileFrames,
                   "A-B: the frames --profile records (A-: from frame A on; default all)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e) == 0 ? -1 : 2;
    } catch (const CLI::ParseError& e) {
        // Prints the parser's message; its own exit code is dropped so that every usage error
        // gives 2.
        app.exit(e);
        return 2;
    }
    return 0;
}
