// Image textures from the persistent folder: 200 distinct 512x512 scrambled PNGs through
// ResourceManager::LoadTextureByImage, cold (read, unscramble, decode, make the texture) and
// cached, against stb_image decoding the plain files and std::unordered_map::find.

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "shell/env/GameConfig.h"
#include "shell/resources/ResourceManager.h"

namespace fs = std::filesystem;

namespace {

// Builds a set of generated images on disk once, then times four loops that walk the same name
// list in the same order. Each picture is written twice from one PNG encoding, scrambled for the
// loader and plain for the stb anchor, so both sides decode identical data. The loops share one
// lazily built fixture and its resource manager, so whatever one benchmark leaves cached is still
// there for the next; the cold loop therefore clears the cache itself and the cached loop fills it
// itself.
constexpr int kImages = 200;
constexpr int kSize = 512;
constexpr uint8_t kMask = 0x6d;

struct Fixture {
    fs::path root;
    std::vector<std::string> names;       // "hero_000.png" ...
    std::vector<std::string> plainFiles;  // unscrambled copies for the anchor
    // Declared before boot, so the reference held there is released before the scene is destroyed.
    engine::Scene scene;
    engine::Ref<engine::GameObject> boot;
    ResourceManager* rm = nullptr;

    Fixture() {
        root = fs::temp_directory_path() / ("platform_bench_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "persistent/Android");
        fs::create_directories(root / "plain");
        engine::Application::persistentDataPath = (root / "persistent").string();
        engine::Log::SetQuiet(true);
        ResourceManager::SetScrambleMask(kMask);
        GameConfig::imageDecode = true;
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        for (int n = 0; n < kImages; ++n) {
            // Smooth gradients with per-image noise: compresses like artwork, not like a flat fill.
            uint32_t seed = 2166136261u ^ static_cast<uint32_t>(n * 16777619u);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    // The generator steps once per pixel and relies on unsigned wraparound; its
                    // seed depends on n, so each image gets its own noise.
                    seed = seed * 1664525u + 1013904223u;
                    uint8_t* p = &pixels[(y * kSize + x) * 4];
                    // The cast wraps modulo 256: n = 199 at x = 511 gives 255 + 199 = 454, stored
                    // as 198.
                    p[0] = static_cast<uint8_t>(x / 2 + n);
                    // The top three bits of the seed add 0 to 7.
                    p[1] = static_cast<uint8_t>(y / 2 + (seed >> 29));
                    p[2] = static_cast<uint8_t>((x ^ y) + n * 3);
                    p[3] = 255;
                }
            std::vector<uint8_t> png;
            // The lambda captures nothing because stb takes a plain function pointer; the vector
            // travels through ctx, and appending works however many pieces the data comes in.
            stbi_write_png_to_func(
                [](void* ctx, void* data, int size) {
                    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
                    v->insert(v->end(), static_cast<uint8_t*>(data),
                              static_cast<uint8_t*>(data) + size);
                },
                &png, kSize, kSize, 4, pixels.data(), kSize * 4);
            int len = static_cast<int>(png.size());
            // Adding 1000 and dropping the first digit pads to three places: n = 7 gives "1007",
            // then "007".
            std::string name = "hero_" + std::to_string(1000 + n).substr(1) + ".png";
            std::string plain = (root / "plain" / name).string();
            std::ofstream(plain, std::ios::binary).write(reinterpret_cast<char*>(png.data()), len);
            std::vector<uint8_t> stored(static_cast<size_t>(len) + 1);
            stored[0] = 0x01;
            // One marker byte shifts the PNG up by one, and just its first 20 bytes are XORed. The
            // PNG signature byte 0x89 is stored at index 1 as 0x89 ^ 0x6d = 0xe4. The mask must
            // match the one given to SetScrambleMask.
            for (int i = 0; i < len; ++i) stored[i + 1] = i < 20 ? png[i] ^ kMask : png[i];
            std::ofstream(root / "persistent/Android" / name, std::ios::binary)
                .write(reinterpret_cast<char*>(stored.data()),
                       static_cast<std::streamsize>(stored.size()));
            names.push_back(name);
            plainFiles.push_back(plain);
        }
        scene.MakeCurrent();
        boot = engine::GameObject::Create("GameManager");
        rm = boot->AddComponent<ResourceManager>();
    }
    ~Fixture() {
        scene.Clear();
        fs::remove_all(root);
    }
};

Fixture& F() {
    // Built on first use, which each benchmark makes before its timed loop, and destroyed at exit,
    // which removes the temporary folder.
    static Fixture f;
    return f;
}

void BM_ImageCold(benchmark::State& state) {
    Fixture& f = F();
    size_t i = 0;
    for (auto _ : state) {
        // Clearing at the start of each pass, with the timer paused, means no name is requested
        // twice between clears.
        if (i == 0) {
            state.PauseTiming();
            f.rm->ClearAllTextureCache(false);
            state.ResumeTiming();
        }
        auto tex = f.rm->LoadTextureByImage(f.names[i]);
        if (!tex) state.SkipWithError("image did not load");
        benchmark::DoNotOptimize(tex.get());
        i = (i + 1) % kImages;
    }
}

void BM_StbDecodeAnchor(benchmark::State& state) {
    Fixture& f = F();
    size_t i = 0;
    for (auto _ : state) {
        // The same work without the shell: read the plain file and decode it to RGBA8.
        std::ifstream in(f.plainFiles[i], std::ios::binary | std::ios::ate);
        // Opening at the end makes tellg the file size; the seek back is needed before reading.
        std::vector<unsigned char> bytes(static_cast<size_t>(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        int w, h, c;
        unsigned char* px =
            stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &c, 4);
        if (!px) state.SkipWithError("stb could not decode");
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
        i = (i + 1) % kImages;
    }
}

void BM_ImageCached(benchmark::State& state) {
    Fixture& f = F();
    // Untimed warm-up, so the result does not depend on the cold benchmark having run first.
    for (const auto& n : f.names) f.rm->LoadTextureByImage(n);
    size_t i = 0;
    for (auto _ : state) {
        auto tex = f.rm->LoadTextureByImage(f.names[i]);
        benchmark::DoNotOptimize(tex.get());
        i = (i + 1) % kImages;
    }
}

void BM_MapFindAnchor(benchmark::State& state) {
    Fixture& f = F();
    std::unordered_map<std::string, ResourceManager::TexturePtr> map;
    // The values are empty pointers, since the loop measures just the string hash and lookup.
    for (const auto& n : f.names) map.emplace(n, ResourceManager::TexturePtr());
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(f.names[i]);
        benchmark::DoNotOptimize(it);
        i = (i + 1) % kImages;
    }
}

}  // namespace

// The fixed count equals the number of images, so a run is exactly one pass with each file loaded
// once.
BENCHMARK(BM_ImageCold)->Unit(benchmark::kMicrosecond)->Iterations(kImages);
BENCHMARK(BM_StbDecodeAnchor)->Unit(benchmark::kMicrosecond)->Iterations(kImages);
BENCHMARK(BM_ImageCached)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MapFindAnchor)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
