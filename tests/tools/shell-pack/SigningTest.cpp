// shell-pack --keygen and --sign, run as the executable: the signature verifies against the
// public key that lands in the packaged folder and the APK-like archive.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/io/Signature.h"
#include "engine/io/ZipReader.h"
#include "tests/engine/io/TestFiles.h"
#include "tests/support/RunProcess.h"

using namespace testsupport;

namespace {

// The exit status; -1 when a signal ended it (a crash is no success).
int ShellPack(const std::string& args) {
    return RunCommand(std::string(SHELL_BIN_DIR) + "/shell-pack --quiet " + args).status;
}

}  // namespace

TEST(ShellPackSigning, KeygenThenSignedPack) {
    TempDir tmp;
    std::string keys = (tmp.path / "content").string();
    ASSERT_EQ(ShellPack("--keygen " + keys), 0);
    EXPECT_NE(ReadFile(keys + ".key").find("BEGIN PRIVATE KEY"), std::string::npos);
    EXPECT_NE(ReadFile(keys + ".pub").find("BEGIN PUBLIC KEY"), std::string::npos);
    EXPECT_EQ(fs::status(keys + ".key").permissions() & fs::perms::others_read, fs::perms::none);
    // A second keygen never replaces a key that content may already be signed with.
    std::string before = ReadFile(keys + ".key");
    EXPECT_EQ(ShellPack("--keygen " + keys), 1);
    EXPECT_EQ(ReadFile(keys + ".key"), before);

    WriteFile(tmp.path / "src" / "pack.toml",
              "version = \"10003\"\n[[bundle]]\nfolder = \"lua\"\nmode = \"lua\"\n");
    WriteFile(tmp.path / "src" / "lua" / "StartUp.lua", "function main() end\n");
    fs::path out = tmp.path / "out";
    ASSERT_EQ(ShellPack((tmp.path / "src").string() + " " + out.string() +
                        " --apk game.apk --sign " + keys + ".key"),
              0);
    std::string list = ReadFile(out / "Android" / "fileList.txt");
    std::string sig = ReadFile(out / "Android" / "fileList.txt.sig");
    std::string pub = ReadFile(out / "StreamingAssets" / "update.pub");
    EXPECT_EQ(pub, ReadFile(keys + ".pub"));
    std::string error;
    EXPECT_TRUE(engine::io::Ed25519Verify(pub, list, sig, &error)) << error;
    EXPECT_FALSE(engine::io::Ed25519Verify(pub, list + "x\t1\tm\r\n", sig));
    // The release statement names the packed version and this very list.
    engine::io::ReleaseStatement release;
    ASSERT_TRUE(engine::io::ReadReleaseStatement(pub, ReadFile(out / "Android" / "release.txt"),
                                                 release, &error))
        << error;
    EXPECT_EQ(release.os, "Android");
    EXPECT_EQ(release.version, "10003");
    EXPECT_EQ(release.version, ReadFile(out / "Android" / "version.txt"));
    EXPECT_EQ(release.listSha256, engine::io::Sha256Hex(list));
    engine::io::ZipReader apk;
    ASSERT_TRUE(apk.Open((out / "game.apk").string(), &error)) << error;
    std::vector<uint8_t> packagedKey;
    ASSERT_TRUE(apk.ReadEntry("assets/update.pub", packagedKey));
    EXPECT_EQ(std::string(packagedKey.begin(), packagedKey.end()), pub);

    // A key that is not one fails the run, naming it.
    WriteFile(tmp.path / "bad.key", "not a key");
    EXPECT_EQ(ShellPack((tmp.path / "src").string() + " " + out.string() + " --sign " +
                        (tmp.path / "bad.key").string()),
              1);
}
