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

#include "engine/io/Md5.h"
#include "tests/engine/io/TestServers.h"

using namespace testsupport;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

std::string Zip(const Files& entries) {
    TempDir tmp;
    MakeZip(tmp.path / "b.zip", entries);
    return ReadFile(tmp.path / "b.zip");
}

std::string MainBundle() {
    return Zip(
        {{"__bundle.json", R"({"assets":[{"name":"assetbundlemanifest","type":"manifest"}]})"},
         {"assetbundlemanifest", R"({"bundles":[{"name":"lua.pakka3d","deps":[]}]})"}});
}

// "main" prints its tag and quits; a raising one quits too, so the run ends, with the error.
std::string LuaBundle(const std::string& tag, bool raises = false) {
    std::string body = raises ? "Application.Quit() error('main of " + tag + " raises')"
                              : "print('SCRIPTS STARTED " + tag + "') Application.Quit()";
    return Zip(
        {{"__bundle.json", R"({"assets":[{"name":"assets/lua/startup.lua.bytes","type":"text"}]})"},
         {"assets/lua/startup.lua.bytes", "function main() " + body + " end\n"}});
}

std::string List(const Files& files) {
    std::string list;
    for (auto& [name, data] : files)
        list += name + "\t" + std::to_string((data.size() + 1023) / 1024) + "k\t" +
                engine::io::Md5Hex(data) + "\r\n";
    return list;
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
    // The shell with its standard output and error in the file `out`.
    pid_t Spawn(const std::vector<std::string>& args, const std::string& out) const {
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        pid_t pid = testsupport::Spawn(
            args, {fd, fd, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}});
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
    // A launch that stops where `text` is printed (a tip waits for its button), or ends.
    std::string LaunchUntil(const std::string& text) {
        return RunUntil(Args(), text, std::chrono::seconds(60),
                        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"})
            .output;
    }
    // A launch killed with SIGKILL after `seconds`.
    void LaunchAndKill(double seconds, const std::vector<std::string>& sets = {}) {
        pid_t pid = Spawn(Args(sets), (root.path / "killed.txt").string());
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        ::kill(pid, SIGKILL);
        int st = 0;
        ::waitpid(pid, &st, 0);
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
};

// The seed of the kill points: SHELL_TEST_SEED when set (to replay a failed run, whose messages
// name the seed), a new one otherwise.
unsigned Seed() {
    const char* s = std::getenv("SHELL_TEST_SEED");
    return s && *s ? static_cast<unsigned>(std::stoul(s)) : std::random_device{}();
};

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
        Serve("10001", v1);
        LaunchAndKill(t);
        // Started again with the content server out of reach: what is on disk must do.
        Reachable(false);
        out = Launch();
        Reachable(true);
        outcomes["first run -> " + CheckOneVersion(out, context)]++;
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
        bool listLies;  // sizes in the list too small: the preflight passes, the disk fills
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
        std::string out = LaunchUntil(c.tip);
        EXPECT_NE(out.find(c.tip), std::string::npos) << out;
        EXPECT_EQ(out.find("SCRIPTS STARTED"), std::string::npos) << out;
        EXPECT_EQ(Local("version.txt"), "10001");
        // The old content is whole and starts, with or without the server.
        Reachable(false);
        EXPECT_EQ(CheckOneVersion(Launch(), c.label), "10001");
        Reachable(true);
    }
}
