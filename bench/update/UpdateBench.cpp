// Figures of the hot update, one mode per run (the script compares them with common tools):
//   genzip PATH ENTRIES MIB SEED    an archive like the packaged one, reproducible by seed
//   gensmall PATH ENTRIES SEED      entries of 1 to 16 KiB that do not compress
//   genlists A B RECORDS SEED       two file lists; B changes the MD5 of one record in ten
//   gencontent DIR FILES KIB SEED   a server tree DIR/Res/Android (version 10002) and the URLs
//   extract PACKAGED DATA [capped]  first run: copy and extract PACKAGED/Android.zip, seconds
//   diff URL DATA [KEY=VALUE...]    diff download of URL's list at 60 fps with these settings:
//                                   wall and CPU seconds (all threads) from the update's start
//                                   to its callback; fails unless every file arrived with its
//                                   MD5
//   current URL DATA [KEY=VALUE...] the same launch with the server's version already in
//                                   place (nothing to fetch): wall and CPU seconds
//   compare A B                     TableToDict of both and the comparison, seconds

#include <sys/resource.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/files/Files.h"
#include "engine/io/Md5.h"
#include "shell/env/AppConst.h"
#include "shell/env/Settings.h"
#include "shell/update/HotUpdate.h"
#include "shell/update/UIProgressPanel.h"
#include "shell/update/UITip.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// User and system time of the whole process, every thread included.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& v) { return static_cast<double>(v.tv_sec) + v.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

int GenZip(const char* path, int entries, int mib, unsigned seed) {
    std::mt19937 rng(seed);
    size_t per = static_cast<size_t>(mib) * 1024 * 1024 / static_cast<size_t>(entries);
    int err = 0;
    zip_t* z = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return 1;
    zip_dir_add(z, "Android/", 0);
    for (int i = 0; i < entries - 1; ++i) {
        // Bundles compress a little: bytes from a skewed distribution.
        size_t n = per / 2 + rng() % per;
        auto* data = static_cast<unsigned char*>(std::malloc(n));
        for (size_t k = 0; k < n; ++k) {
            unsigned r = rng();
            data[k] = static_cast<unsigned char>((r & 0xFF) % (((r >> 8) & 3) ? 64 : 256));
        }
        std::string name =
            "Android/b" + std::to_string(i / 500) + "/bundle" + std::to_string(i) + ".pakka3d";
        zip_source_t* src = zip_source_buffer(z, data, n, 1);
        zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    }
    return zip_close(z) == 0 ? 0 : 1;
}

int GenSmall(const char* path, int entries, unsigned seed) {
    std::mt19937 rng(seed);
    int err = 0;
    zip_t* z = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return 1;
    zip_dir_add(z, "Android/", 0);
    for (int i = 0; i < entries - 1; ++i) {
        size_t n = 1024 + rng() % (15 * 1024);
        auto* data = static_cast<unsigned char*>(std::malloc(n));
        for (size_t k = 0; k < n; ++k) data[k] = static_cast<unsigned char>(rng());
        std::string name =
            "Android/s" + std::to_string(i / 500) + "/small" + std::to_string(i) + ".pakka3d";
        zip_source_t* src = zip_source_buffer(z, data, n, 1);
        zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
        // Incompressible: stored, as a packer stores compressed bundles.
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    return zip_close(z) == 0 ? 0 : 1;
}

std::string Hex32(std::mt19937& rng) {
    char buf[33];
    std::uint32_t w[4];  // std::mt19937 yields 32-bit values in an unsigned long
    for (auto& v : w) v = static_cast<std::uint32_t>(rng());
    std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x", w[0], w[1], w[2], w[3]);
    return buf;
}

int GenLists(const char* a, const char* b, int records, unsigned seed) {
    std::mt19937 rng(seed);
    std::ofstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    for (int i = 0; i < records; ++i) {
        std::string name = "bundle_" + std::to_string(i) + ".pakka3d";
        std::string size = std::to_string(rng() % 2000) + "k";
        std::string md5 = Hex32(rng);
        fa << name << '\t' << size << '\t' << md5 << "\r\n";
        fb << name << '\t' << size << '\t' << (i % 10 == 0 ? Hex32(rng) : md5) << "\r\n";
    }
    return 0;
}

int GenContent(const std::string& dir, int files, int kib, unsigned seed) {
    std::mt19937 rng(seed);
    std::string os = dir + "/Res/Android";
    fs::create_directories(os);
    std::string list, urls;
    for (int i = 0; i < files; ++i) {
        std::string data(static_cast<size_t>(kib) * 1024, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        std::string name = "file" + std::to_string(i) + ".pakka3d";
        if (!engine::io::WriteFileAtomic(os + "/" + name, data)) return 1;
        fs::permissions(os + "/" + name, fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::others_read);
        list += name + "\t" + std::to_string(kib) + "\t" + engine::io::Md5Hex(data) + "\r\n";
        urls += "/Res/Android/" + name + "?v=10002\n";
    }
    if (!engine::io::WriteFileAtomic(os + "/fileList.txt", list) ||
        !engine::io::WriteFileAtomic(os + "/version.txt", std::string_view("10002")) ||
        !engine::io::WriteFileAtomic(dir + "/paths.txt", urls))
        return 1;
    for (const char* f : {"/fileList.txt", "/version.txt"})
        fs::permissions(os + f, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
    return 0;
}

struct Launch {
    engine::Scene scene;
    engine::RealClock clock;
    engine::Player player{scene, &clock};
    int callbacks = 0;
    double cpu = 0;
    double Run(double limitSeconds) {
        UIProgressPanel::Show();
        auto boot = engine::GameObject::Create("GameManager");
        auto start = Clock::now();
        double cpuStart = CpuSeconds();
        // Timed at the callback, where the launch goes on, not at the end of its frame.
        double t = 0;
        boot->AddComponent<HotUpdate>()->CheckHotUpdate([&] {
            if (!callbacks++) {
                t = Since(start);
                cpu = CpuSeconds() - cpuStart;
            }
        });
        while (!callbacks && !UITip::Ins() && Since(start) < limitSeconds) player.RunFrame();
        if (!callbacks) {
            std::fprintf(stderr, "launch did not complete (%s)\n", UITip::Ins() ? "tip" : "time");
            return -1;
        }
        return t;
    }
};

void Paths(const std::string& packaged, const std::string& data) {
    engine::Application::streamingAssetsPath = packaged;
    engine::Application::persistentDataPath = data;
    engine::Log::SetQuiet(true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "genzip" && argc == 6)
        return GenZip(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "gensmall" && argc == 5)
        return GenSmall(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "genlists" && argc == 6)
        return GenLists(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "gencontent" && argc == 6)
        return GenContent(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "extract" && argc >= 4) {
        // The version check finds no server ("0") and completes at once.
        Paths(argv[2], argv[3]);
        HotUpdate::urlRoot = "file:///nonexistent";
        engine::Application::targetFrameRate =
            (argc > 4 && std::string(argv[4]) == "capped") ? 60 : -1;
        for (int i = 5; i < argc; ++i) {
            std::string error;
            if (!Settings::Assign(argv[i], error)) return 2;
        }
        Launch l;
        double t = l.Run(600);
        if (t < 0) return 1;
        std::printf("%.4f\n", t);
        return 0;
    }
    if ((mode == "diff" || mode == "current") && argc >= 4) {
        Paths(argv[3] + std::string("/packaged"), argv[3]);
        for (int i = 4; i < argc; ++i) {
            std::string error;
            if (!Settings::Assign(argv[i], error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 2;
            }
        }
        std::string error;
        // "current": the server's version is the local one, so the version check ends it.
        if (!engine::io::WriteFileAtomic(std::string(argv[3]) + "/init.txt",
                                         std::string_view("init"), &error) ||
            !engine::io::WriteFileAtomic(std::string(argv[3]) + "/Android/version.txt",
                                         std::string_view(mode == "current" ? "10002" : "10001"),
                                         &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        HotUpdate::urlRoot = argv[2];
        engine::Application::targetFrameRate = 60;
        Launch l;
        double t = l.Run(600);
        if (t < 0) return 1;
        // Every file arrived with its MD5 and the new version is in place.
        if (engine::io::ReadText(std::string(argv[3]) + "/Android/version.txt").value_or("") !=
            "10002")
            return 1;
        std::printf("%.4f %.4f\n", t, l.cpu);
        return 0;
    }
    if (mode == "compare" && argc == 4) {
        std::string a = engine::io::ReadText(argv[2]).value_or("");
        std::string b = engine::io::ReadText(argv[3]).value_or("");
        auto start = Clock::now();
        AssetInfoDict local = HotUpdate::TableToDict(a);
        AssetInfoDict remote = HotUpdate::TableToDict(b);
        auto need = HotUpdate::Diff(local, remote);
        double t = Since(start);
        std::fprintf(stderr, "%zu to fetch\n", need.size());
        std::printf("%.4f\n", t);
        return 0;
    }
    return 2;
}
