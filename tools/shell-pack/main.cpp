// shell-pack SOURCE OUT: packs a content source tree (see docs/content.md).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "tools/shell-pack/Packer.h"

int main(int argc, char** argv) {
    CLI::App app{"Packs a content source tree into bundles, the manifest, the file list and the packaged folder"};
    std::string source, out;
    pack::Options options;
    bool quiet = false;
    app.add_option("SOURCE", source, "content source tree with pack.toml")->required();
    app.add_option("OUT", out, "output folder")->required();
    app.add_option("--apk", options.apk, "also write OUT/NAME, an APK-like archive with assets/");
    app.add_option("--jobs", options.jobs, "bundle writers in parallel (default: up to 4)");
    app.add_flag("--quiet", quiet, "no progress line");
    app.add_flag("--force", options.force, "replace content already packed under the same version number");
    CLI11_PARSE(app, argc, argv);

    bool tty = isatty(STDERR_FILENO);
    if (!quiet)
        options.progress = [tty](const std::string& line) {
            // One line rewritten in place on a terminal, plain lines otherwise.
            if (tty) std::fprintf(stderr, "\rshell-pack: %-60s", line.c_str());
            else std::fprintf(stderr, "shell-pack: %s\n", line.c_str());
        };
    try {
        auto r = pack::Pack(source, out, options);
        if (!quiet && tty) std::fputc('\n', stderr);
        std::printf("shell-pack: %zu bundles, %zu assets -> %s\n", r.bundles, r.assets, out.c_str());
        std::printf("shell-pack: serve %s/server at the content URL (content.url=%s)\n", out.c_str(),
                    r.contentUrl.c_str());
        return 0;
    } catch (const std::exception& e) {
        if (!quiet && tty) std::fputc('\n', stderr);
        std::fprintf(stderr, "shell-pack: %s\n", e.what());
        return 1;
    }
}
