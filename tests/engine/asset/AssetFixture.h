/*
 * Gives the asset tests their inputs and surroundings. The free functions build or read small
 * files as byte vectors, and the fixture owns a folder, a log capture and a scene for one test. A
 * test passes those bytes to Bundle, which writes an archive into the folder and returns its path
 * for loading. SetUp has to run first, because it makes the folder and the current scene.
 */
#pragma once
// Shared helpers: a scratch folder, captured log lines, small PNG and WAV files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/asset/BundleWriter.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/render/Image.h"
#include "tests/support/LogCapture.h"

namespace assettest {

namespace fs = std::filesystem;

inline std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

inline std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const fs::path& p, const std::vector<uint8_t>& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// A w x h PNG whose pixel (x, y) is (x*16, y*16, 200, 255 - x).
inline std::vector<uint8_t> Png(int w, int h, const fs::path& scratch) {
    engine::Bitmap bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The casts keep the low 8 bits, so red and green start again at 0 when x or y reaches
            // 16.
            uint8_t* p = bmp.at(x, y);
            p[0] = static_cast<uint8_t>(x * 16), p[1] = static_cast<uint8_t>(y * 16), p[2] = 200,
            p[3] = static_cast<uint8_t>(255 - x);
        }
    fs::path f = scratch / "tmp.png";
    fs::create_directories(scratch);
    EXPECT_TRUE(engine::WritePng(f.string(), bmp));
    return ReadAll(f);
}

// 16-bit mono PCM WAV of `frames` samples rising by 100.
inline std::vector<uint8_t> Wav(int frames, int rate = 8000) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
    };
    // The RIFF size leaves out its own 8 leading bytes: 36 bytes of header plus 2 per sample, so
    // 50 frames give 136.
    tag("RIFF"), u32(36 + frames * 2), tag("WAVE"), tag("fmt "), u32(16), u16(1), u16(1), u32(rate),
        u32(rate * 2), u16(2), u16(16), tag("data"), u32(frames * 2);
    for (int i = 0; i < frames; ++i) u16(static_cast<uint16_t>(i * 100));
    return b;
}

class AssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("asset-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left.
        fs::remove_all(dir);
        fs::create_directories(dir);
        scene.MakeCurrent();
    }
    void TearDown() override {
        scene.Clear();
        fs::remove_all(dir);
    }
    bool Logged(std::string_view part) { return log.Logged(part); }
    std::string Bundle(const std::string& file, const std::vector<engine::BundleAsset>& assets) {
        std::string path = (dir / file).string();
        std::string error;
        // Not an ASSERT, which cannot be used in a function that returns a value; the path comes
        // back even after a failed write.
        EXPECT_TRUE(engine::WriteBundle(path, assets, &error)) << error;
        return path;
    }

    fs::path dir;
    testsupport::LogCapture log{false};
    engine::Scene scene;
};

}  // namespace assettest
