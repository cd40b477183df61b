// shell-pack SOURCE OUT: packs a content source tree (see docs/content.md).
// shell-pack --keygen PREFIX: makes an Ed25519 key pair for signed content (docs/update.md).

#include <CLI/CLI.hpp>

#include <unistd.h>
#include <cstdio>
#include <iostream>

#include "tools/shell-pack/Packer.h"
#include "tools/shell-pack/Signing.h"

// Parses the command line and runs one of two jobs: making a key pair, which returns before any
// packing, or packing SOURCE into OUT and then signing the result if a key was given. Progress and
// errors go to stderr, the closing summary to stdout. Exceptions from either job become one
// message and exit code 1.
int main(int argc, char** argv) {
    CLI::App app{
        "Packs a content source tree into bundles, the manifest, the file list and the packaged "
        "folder"};
    std::string source, out;
    pack::Options options;
    bool quiet = false;
    std::string keygen, signKey;
    app.add_option("SOURCE", source, "content source tree with pack.toml");
    app.add_option("OUT", out, "output folder");
    app.add_option("--keygen", keygen,
                   "write an Ed25519 key pair PREFIX.key and PREFIX.pub, then stop");
    app.add_option("--sign", signKey,
                   "sign the version and file list with this private key "
                   "(OUT/Android/release.txt, OUT/Android/fileList.txt.sig) and put its public "
                   "key in the packaged folder");
    app.add_option("--apk", options.apk, "also write OUT/NAME, an APK-like archive with assets/");
    app.add_option("--jobs", options.jobs, "bundle writers in parallel (default: up to 4)");
    app.add_flag("--quiet", quiet, "no progress line");
    app.add_flag("--force", options.force,
                 "replace content already packed under the same version number");
    // Returns from main by itself on a bad option or a help request.
    CLI11_PARSE(app, argc, argv);
    if (!keygen.empty()) {
        try {
            pack::WriteKeyPair(keygen);
            std::printf("shell-pack: keys %s.key (keep it secret) and %s.pub\n", keygen.c_str(),
                        keygen.c_str());
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "shell-pack: %s\n", e.what());
            return 1;
        }
    }
    // Checked by hand because --keygen needs neither folder, so the parser cannot mark them as
    // required.
    if (source.empty() || out.empty()) {
        std::fprintf(stderr, "shell-pack: SOURCE and OUT are required\n%s", app.help().c_str());
        return 1;
    }

    bool tty = isatty(STDERR_FILENO);
    // With --quiet the callback stays empty, which Pack tests before each call. The padding to 60
    // columns lets a short line wipe a longer one before it.
    if (!quiet)
        options.progress = [tty](const std::string& line) {
            // One line rewritten in place on a terminal, plain lines otherwise.
            if (tty) std::fprintf(stderr, "\rshell-pack: %-60s", line.c_str());
            else std::fprintf(stderr, "shell-pack: %s\n", line.c_str());
        };
    try {
        auto r = pack::Pack(source, out, options);
        // Pack has already checked that the --apk name is a plain file name. The OS folder's name
        // comes from the same pack.toml that Pack read.
        if (!signKey.empty())
            pack::SignOutput(out, signKey, pack::LoadConfig(source).os, options.apk);
        // Ends the line being rewritten, so the summary starts on a fresh one.
        if (!quiet && tty) std::fputc('\n', stderr);
        std::printf("shell-pack: %zu bundles, %zu assets -> %s\n", r.bundles, r.assets,
                    out.c_str());
        std::printf("shell-pack: serve %s/server at the content URL (content.url=%s)\n",
                    out.c_str(), r.contentUrl.c_str());
        return 0;
    } catch (const std::exception& e) {
        if (!quiet && tty) std::fputc('\n', stderr);
        std::fprintf(stderr, "shell-pack: %s\n", e.what());
        return 1;
    }
}
