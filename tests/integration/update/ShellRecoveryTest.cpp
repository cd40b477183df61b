// The client executable killed, starved of disk and fed failing scripts: after each, the next
// launch holds exactly one version (every listed file with its listed MD5) and its scripts
// start. Content is served by nginx on loopback; the packaged folder and the content are built
// here the way the packer lays them out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "tests/engine/io/TestServers.h"
#include "tests/integration/update/ContentTree.h"
#include "tests/support/RunProcess.h"

using namespace testsupport;

namespace {

// "main" prints its tag and quits; a raising one quits too, so the run ends, with the error.
// Every main says it was entered, and spins for ever when SHELL_TEST_HANG is set (a start
// that never finishes).
std::string LuaBundle(const std::string& tag, bool raises = false) {
    std::string body = "print('MAIN ENTERED " + tag +
                       "') if os.getenv('SHELL_TEST_HANG') then while true do end end ";
    body += raises ? "Application.Quit() error('main of " + tag + " raises')"
                   : "print('SCRIPTS STARTED " + tag + "') Application.Quit()";
    return LuaBundleOf("function main() " + body + " end\n");
}

// `count` data files of 1 to 16 KiB that do not compress, plus the main and Lua bundles.
Files Version(const std::string& tag, int count, unsigned seed, bool raises = false) {
    std::mt19937 rng(seed);
    Files files = {{"Android", MainBundle()}, {"lua.pakka3d", LuaBundle(tag, raises)}};
    for (int i = 0; i < count; ++i) {
        std::string data(1024 * (1 + rng() % 16), 0);
        for (char& c : data) c = static_cast<char>(rng());
        char name[32];
        std::snprintf(name, sizeof name, "d%03d.pakka3d", i);
        files.push_back({name, data});
    }
    return files;
}

class ShellRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nginx.running());
        data = root.path / "data";
    }
    void Package(const std::string& version, const Files& files) {
        Files entries = {{"Android/", ""},
                         {"Android/version.txt", version},
                         {"Android/fileList.txt", List(files)}};
        for (auto& [n, d] : files) entries.push_back({"Android/" + n, d});
        MakeZip(root.path / "pkg" / "Android.zip", entries);
        Reachable(true);
    }
    // The channel file points the content root at nginx, or at a port nobody listens on.
    void Reachable(bool yes) {
        WriteFile(
            root.path / "pkg" / "agent.txt",
            "QX|" + (yes ? nginx.url() : "http://127.0.0.1:" + std::to_string(FreeLoopbackPort())));
    }
    void Serve(const std::string& version, const Files& files) {
        fs::path dir = root.path / "content" / "Res" / "Android";
        fs::remove_all(dir);
        for (auto& [n, d] : files) WriteFile(dir / n, d);
        WriteFile(dir / "fileList.txt", List(files));
        WriteFile(dir / "version.txt", version);
        versions[version] = List(files);
    }
    std::vector<std::string> Args(const std::vector<std::string>& sets = {}) const {
        std::vector<std::string> a = {std::string(SHELL_BIN_DIR) + "/shell",
                                      "--headless",
                                      "--fast",
                                      "--seconds",
                                      "30",  // seconds a launch may take
                                      "--packaged",
                                      (root.path / "pkg").string(),
                                      "--data",
                                      data.string(),
                                      "--set",
                                      "download.connect_timeout=2",
                                      "--set",
                                      "download.stall_timeout=3"};
        for (auto& s : sets) {
            a.push_back("--set");
            a.push_back(s);
        }
        return a;
    }
    // The shell with `env` set and its standard output and error in the file `out`.
    pid_t Spawn(const std::vector<std::string>& args, const std::string& out) const {
        std::vector<std::string> vars = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
        for (auto& [k, v] : env) vars.push_back(k + "=" + v);
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        pid_t pid = testsupport::Spawn(args, {fd, fd, vars});
        ::close(fd);
        return pid;
    }
    // A whole launch: its output and how long it took.
    std::string Launch(const std::vector<std::string>& sets = {}, double* seconds = nullptr) {
        std::string out = (root.path / "out.txt").string();
        auto start = std::chrono::steady_clock::now();
        pid_t pid = Spawn(Args(sets), out);
        int st = 0;
        ::waitpid(pid, &st, 0);
        if (seconds)
            *seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ReadFile(out);
    }
    // A launch killed with SIGKILL after `seconds`.
    void LaunchAndKill(double seconds, const std::vector<std::string>& sets = {}) {
        pid_t pid = Spawn(Args(sets), (root.path / "killed.txt").string());
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        ::kill(pid, SIGKILL);
        int st = 0;
        ::waitpid(pid, &st, 0);
    }
    // A launch killed with SIGKILL as soon as its output holds `line` (within a generous
    // bound); its output.
    std::string LaunchUntil(const std::string& line, const std::vector<std::string>& sets = {}) {
        std::string out = (root.path / "until.txt").string();
        fs::remove(out);  // not the last launch's lines
        pid_t pid = Spawn(Args(sets), out);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string text;
        int st = 0;
        bool exited = false;
        while (std::chrono::steady_clock::now() < deadline) {
            text = ReadFile(out);
            if (text.find(line) != std::string::npos) break;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
        }
        text = ReadFile(out);
        EXPECT_NE(text.find(line), std::string::npos) << "never logged: " << line << "\n" << text;
        return text;
    }
    std::string Local(const std::string& name) const { return ReadFile(data / "Android" / name); }
    // Exactly one version: its list is one of the versions' lists byte for byte, every file
    // it names has its MD5, and nothing of an interrupted attempt is left. Returns it.
    std::string CheckOneVersion(const std::string& out, const std::string& context) {
        std::string version = Local("version.txt");
        std::string list = Local("fileList.txt");
        EXPECT_TRUE(versions.count(version)) << context << ": version \"" << version << "\"\n"
                                             << out;
        if (!versions.count(version)) return version;
        EXPECT_EQ(list, versions[version]) << context << ": the list is not the one of " << version;
        size_t start = 0, files = 0, wrong = 0;
        for (size_t end; (end = list.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::string rec = list.substr(start, end - start);
            std::string name = rec.substr(0, rec.find('\t'));
            std::string md5 = rec.substr(rec.rfind('\t') + 1);
            bool same = engine::io::Md5Hex(Local(name)) == md5;
            EXPECT_TRUE(same) << context << ": " << name << " is not the one of " << version
                              << (wrong++ ? "" : "\n" + out);
            ++files;
        }
        EXPECT_GT(files, 0u) << context;
        EXPECT_NE(out.find("SCRIPTS STARTED " + version), std::string::npos)
            << context << ": the scripts of " << version << " did not start\n"
            << out;
        for (auto& e : fs::recursive_directory_iterator(data)) {
            std::string n = e.path().filename().string();
            EXPECT_EQ(n.find(".tmp."), std::string::npos)
                << context << ": left over " << e.path() << "\n"
                << out;
        }
        EXPECT_FALSE(fs::exists(data / "Android.zip")) << context;
        EXPECT_FALSE(fs::exists(data / "Android.unpack")) << context;
        EXPECT_FALSE(fs::exists(data / "Android.unpack.old")) << context;
        EXPECT_FALSE(fs::exists(data / "Android.staging")) << context;
        return version;
    }
    // 50 kill points per phase here (some seconds); 200 under CI=true.
    static int Points() {
        const char* ci = std::getenv("CI");
        return ci && std::string(ci) == "true" ? 200 : 50;
    }

    TempDir root;
    Nginx nginx{(root.path / "content").string()};
    fs::path data;
    std::map<std::string, std::string> versions;  // version text -> its list
    std::map<std::string, std::string> env;       // set in the launched shell
};

// The seed of the kill points: SHELL_TEST_SEED when set (to replay a failed run, whose messages
// name the seed), a new one otherwise.
unsigned Seed() {
    const char* s = std::getenv("SHELL_TEST_SEED");
    return s && *s ? static_cast<unsigned>(std::stoul(s)) : std::random_device{}();
}

}  // namespace

TEST_F(ShellRecoveryTest, KilledAtRandomPointsOfAFirstRunAndOfAnUpdate) {
    Files v1 = Version("10001", 150, 1), v2 = Version("10002", 150, 2);
    Package("10001", v1);
    Serve("10001", v1);
    double firstRun = 0, update = 0;
    std::string out = Launch({}, &firstRun);
    ASSERT_EQ(CheckOneVersion(out, "uninterrupted first run"), "10001");
    fs::path snapshot = root.path / "v1-data";
    fs::copy(data, snapshot, fs::copy_options::recursive);
    Serve("10002", v2);
    out = Launch({}, &update);
    ASSERT_EQ(CheckOneVersion(out, "uninterrupted update"), "10002");

    unsigned seed = Seed();
    std::mt19937 rng(seed);
    std::map<std::string, int> outcomes;
    for (int i = 0; i < Points(); ++i) {
        double t = std::uniform_real_distribution<double>(0, firstRun)(rng);
        std::string context =
            "first run killed at " + std::to_string(t) + " s (seed " + std::to_string(seed) + ")";
        fs::remove_all(data);
        // Every other point extracts over a folder left without its marker: files the
        // archive does not hold must survive, the ones it holds must be its own.
        const bool over = i % 2 == 1;
        if (over) {
            WriteFile(data / "Android" / "cache" / "kept.png", "kept");
            WriteFile(data / "Android" / "d000.pakka3d", "stale");
            context += ", over an existing folder";
        }
        Serve("10001", v1);
        LaunchAndKill(t);
        // Started again with the content server out of reach: what is on disk must do.
        Reachable(false);
        out = Launch();
        Reachable(true);
        outcomes["first run -> " + CheckOneVersion(out, context)]++;
        if (over) {
            EXPECT_EQ(Local("cache/kept.png"), "kept") << context;
        }
        if (HasFailure()) break;
    }
    for (int i = 0; i < Points(); ++i) {
        double t = std::uniform_real_distribution<double>(0, update)(rng);
        std::string context =
            "update killed at " + std::to_string(t) + " s (seed " + std::to_string(seed) + ")";
        fs::remove_all(data);
        fs::copy(snapshot, data, fs::copy_options::recursive);
        Serve("10002", v2);
        LaunchAndKill(t);
        Reachable(false);
        out = Launch();
        Reachable(true);
        outcomes["update -> " + CheckOneVersion(out, context)]++;
        if (HasFailure()) break;
    }
    for (auto& [what, n] : outcomes) std::printf("%s: %d\n", what.c_str(), n);
}

TEST_F(ShellRecoveryTest, MainThatRaisesOnNewContentFallsBackToTheOld) {
    Files v1 = Version("10001", 3, 1);
    Package("10001", v1);
    Serve("10001", v1);
    ASSERT_EQ(CheckOneVersion(Launch(), "first run"), "10001");

    Serve("10002", Version("10002", 3, 2, /*raises=*/true));
    std::string out = Launch();
    EXPECT_NE(out.find("main of 10002 raises"), std::string::npos) << out;
    EXPECT_EQ(Local("version.txt"), "10002");

    // The next launch puts the previous set back and does not fetch 10002 again.
    out = Launch();
    EXPECT_NE(out.find("the scripts of version 10002 did not start last time"), std::string::npos)
        << out;
    EXPECT_NE(out.find("remote version 10002 is held back"), std::string::npos) << out;
    EXPECT_EQ(CheckOneVersion(out, "after the rollback"), "10001");
    EXPECT_EQ(out.find("need update count"), std::string::npos) << out;

    // Once the hold-back time is over (none here) the update is tried again; a fixed 10003 is
    // taken at once.
    out = Launch({"update.holdback_seconds=0"});
    EXPECT_NE(out.find("need update count"), std::string::npos) << out;
    Files v3 = Version("10003", 3, 3);
    Serve("10003", v3);
    out = Launch();
    EXPECT_EQ(CheckOneVersion(out, "fixed update"), "10003");
    // Started well: no backup is kept beside it.
    EXPECT_FALSE(fs::exists(data / "Android.previous"));
}

TEST_F(ShellRecoveryTest, FullDiskShowsTheStorageTipAndKeepsTheOldContent) {
    // A small file system of its own for the persistent folder.
    fs::create_directories(data);
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=3m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{data};
    Files v1 = Version("10001", 20, 1);  // about 180 KiB
    Package("10001", v1);
    Serve("10001", v1);
    ASSERT_EQ(CheckOneVersion(Launch(), "first run"), "10001");

    struct Case {
        const char* label;
        bool listLies;  // sizes in the list too small: the preflight passes, each file is cut off
        const char* tip;
    } cases[] = {
        {"the list's sizes do not fit", false, "tip: Not enough storage space"},
        {"the files do not fit though the list says they do", true,
         "tip: Update exception, please exit the game and reenter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Files big = Version("10002", 40, 2);
        for (auto& [n, d] : big)
            if (n[0] == 'd')
                d += std::string(100 * 1024, static_cast<char>(n[3]));  // ~5 MiB in all
        Serve("10002", big);
        if (c.listLies) {
            std::string list = List(big);
            for (size_t p = 0; (p = list.find("k\t", p)) != std::string::npos; p += 2) {
                size_t q = list.rfind('\t', p);
                list.replace(q + 1, p - q - 1, "1");
            }
            WriteFile(root.path / "content" / "Res" / "Android" / "fileList.txt", list);
        }
        std::string out = LaunchUntil(c.tip);  // a tip waits for its button
        EXPECT_NE(out.find(c.tip), std::string::npos) << out;
        EXPECT_EQ(out.find("SCRIPTS STARTED"), std::string::npos) << out;
        EXPECT_EQ(Local("version.txt"), "10001");
        // The old content is whole and starts, with or without the server.
        Reachable(false);
        EXPECT_EQ(CheckOneVersion(Launch(), c.label), "10001");
        Reachable(true);
    }
}

// Content that an update brings and that fails to load before "main" runs (a manifest with a
// cycle, one nested too deep, a Lua bundle that is not one) is rolled back like a raising
// "main": the next launch starts the previous content and holds the version back.
TEST_F(ShellRecoveryTest, NewContentThatFailsToLoadFallsBackToTheOld) {
    auto manifest = [](const std::string& json) {
        return Zip(
            {{"__bundle.json", R"({"assets":[{"name":"assetbundlemanifest","type":"manifest"}]})"},
             {"assetbundlemanifest", json}});
    };
    struct Case {
        const char* label;
        const char* file;  // replaced in the new version
        std::string data;
        const char* tip;
    } cases[] = {
        {"manifest with a dependency cycle", "Android",
         manifest(R"({"bundles":[{"name":"lua.pakka3d","deps":["x.pakka3d"]},)"
                  R"({"name":"x.pakka3d","deps":["lua.pakka3d"]}]})"),
         "tip: Network error, please try again later"},
        {"manifest nested 5,000 deep", "Android",
         manifest(R"({"bundles":[{"name":"lua.pakka3d","deps":[]}],"x":)" + std::string(5000, '[') +
                  std::string(5000, ']') + "}"),
         "tip: Network error, please try again later"},
        {"Lua bundle that is not a bundle", "lua.pakka3d", "not a bundle",
         "tip: Update exception, please exit the game and reenter"},
    };
    Files v1 = Version("10001", 3, 1);
    Package("10001", v1);
    Serve("10001", v1);
    ASSERT_EQ(CheckOneVersion(Launch(), "first run"), "10001");
    fs::path snapshot = root.path / "v1-data";
    fs::copy(data, snapshot, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(data);
        fs::copy(snapshot, data, fs::copy_options::recursive);
        Files v2 = Version("10002", 3, 2);
        for (auto& [n, d] : v2)
            if (n == c.file) d = c.data;
        Serve("10002", v2);
        std::string out = LaunchUntil(c.tip);
        EXPECT_NE(out.find("the updated content failed to start"), std::string::npos) << out;
        EXPECT_EQ(out.find("SCRIPTS STARTED"), std::string::npos) << out;
        EXPECT_EQ(Local("version.txt"), "10002");
        // The next launch, with 10002 still on the server, starts 10001 again.
        out = Launch();
        EXPECT_NE(out.find("the scripts of version 10002 did not start last time"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("remote version 10002 is held back"), std::string::npos) << out;
        EXPECT_EQ(CheckOneVersion(out, c.label), "10001");
        EXPECT_FALSE(fs::exists(data / "Android.previous"));
    }
}

// A start of new content that never finishes (the player swipes the app away, a crash, a power
// loss) is tried again once; only the second unfinished start in a row rolls it back. A start
// that finishes ends the count.
TEST_F(ShellRecoveryTest, UnfinishedStartsRollBackOnlyTheSecondTimeInARow) {
    Files v1 = Version("10001", 3, 1);
    Package("10001", v1);
    Serve("10001", v1);
    ASSERT_EQ(CheckOneVersion(Launch(), "first run"), "10001");

    Serve("10002", Version("10002", 3, 2));
    env["SHELL_TEST_HANG"] = "1";
    std::string out = LaunchUntil("MAIN ENTERED 10002");  // killed in its first start
    EXPECT_EQ(Local("version.txt"), "10002");
    out = LaunchUntil("MAIN ENTERED 10002");
    EXPECT_NE(out.find("the start of version 10002 did not finish last time (1 of 2"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("holding 10002 back"), std::string::npos) << out;
    env.clear();
    out = Launch();
    EXPECT_NE(out.find("the start of version 10002 did not finish 2 times in a row; starting the "
                       "previous content and holding 10002 back"),
              std::string::npos)
        << out;
    EXPECT_EQ(CheckOneVersion(out, "after two unfinished starts"), "10001");

    // 10003: killed once, then a start that finishes; a later kill is no trial any more.
    Files v3 = Version("10003", 3, 3);
    Serve("10003", v3);
    env["SHELL_TEST_HANG"] = "1";
    LaunchUntil("MAIN ENTERED 10003");
    env.clear();
    out = Launch();
    EXPECT_NE(out.find("the start of version 10003 did not finish last time (1 of 2"),
              std::string::npos)
        << out;
    EXPECT_EQ(CheckOneVersion(out, "finished start"), "10003");
    EXPECT_FALSE(fs::exists(data / "Android.previous"));
    env["SHELL_TEST_HANG"] = "1";
    LaunchUntil("MAIN ENTERED 10003");
    LaunchUntil("MAIN ENTERED 10003");
    env.clear();
    out = Launch();
    EXPECT_EQ(out.find("did not finish"), std::string::npos) << out;
    EXPECT_EQ(CheckOneVersion(out, "killed after a finished start"), "10003");
}

// A first run that cannot fit the archive copy and what it extracts to says so before it
// writes anything, so nothing is left to fill the next attempt.
TEST_F(ShellRecoveryTest, FirstRunChecksTheRoomForCopyAndExtractionBeforeCopying) {
    fs::create_directories(data);
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{data};
    // About 2.5 MiB that does not compress: the copy alone would fit, copy and content not.
    Files v1 = Version("10001", 300, 1);
    Package("10001", v1);
    Serve("10001", v1);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        std::string out = LaunchUntil("tip: Not enough storage space");
        EXPECT_FALSE(fs::exists(data / "Android.zip")) << out;
        uintmax_t used = 0;
        for (auto& e : fs::recursive_directory_iterator(data))
            if (e.is_regular_file()) used += e.file_size();
        EXPECT_LT(used, 64u * 1024) << out;
        EXPECT_FALSE(fs::exists(data / "init.txt"));
    }
}
