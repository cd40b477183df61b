// Asset pipeline figures, each printed as "<ours> <anchor>" in one unit per mode:
//   assets_bench bundles DIR   ms: 500 bundles (dependency chains of depth 4) loaded through the
//                              bundle manager, one asset taken from each, against a floor: the
//                              same 500 files read whole in this process, in the same order
//   assets_bench json          ns per lookup: LoadEffectJsonTxt cache hits vs unordered_map::find
//   assets_bench instantiate   ms: a 200-object template copied 1,000 times vs building the same
//                              objects and components by hand
// Each figure is the median of several runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/BundleWriter.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/files/Files.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/assets/ResManager.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Converting to a double-based duration keeps the fraction: 1,500,000 ns gives 1.5, where an
// integer millisecond cast would give 1.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Calls f `runs` times in order and returns the middle of the sorted results, so one slow run
// doesn't shift the figure. `runs` must be at least 1, since an empty vector has no middle. With 7
// runs the result is element 3. Whatever f adds to captured counters accumulates over all the
// runs.
template <typename F>
double Median(int runs, F f) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) v.push_back(f());
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int kBundles = 500;
constexpr int kChain = 5;  // b0 <- b1 <- ... <- b4: the last has a dependency depth of 4

std::string NameOf(int i) { return "bench_" + std::to_string(i); }

// Writes the 500 bundles, then the manifest that links them, and returns false at the first failed
// write. The manifest comes last because Bundles takes its presence as the sign of a complete set.
// A directory that already has one is reused as it is, so changing the counts or sizes here needs
// a fresh directory.
bool MakeBundles(const fs::path& dir) {
    fs::create_directories(dir / "Android");
    std::vector<engine::AssetBundleManifest::Entry> entries;
    for (int i = 0; i < kBundles; ++i) {
        // Sizes cycle from 600 to 1,200 characters: bundle 9 holds 600 + 2 * 100 = 800 letters
        // 'j'.
        std::string text(600 + (i % 7) * 100, static_cast<char>('a' + i % 26));
        if (!engine::WriteBundle(
                (dir / "Android" / NameOf(i)).string(),
                {{"assets/bench/" + std::to_string(i) + ".txt", engine::AssetKind::Text,
                  std::vector<uint8_t>(text.begin(), text.end())}}))
            return false;
        std::vector<std::string> deps;
        // Lists just the direct dependency: bench_7 names bench_6, bench_6 names bench_5, and
        // bench_5, a multiple of kChain, names none and starts a new chain.
        if (i % kChain) deps.push_back(NameOf(i - 1));
        entries.push_back({NameOf(i), deps});
    }
    std::string json = engine::AssetBundleManifest(entries).ToJson();
    return engine::WriteBundle((dir / "Android" / "Android").string(),
                               {{"assetbundlemanifest", engine::AssetKind::Manifest,
                                 std::vector<uint8_t>(json.begin(), json.end())}});
}

int Bundles(const fs::path& dir) {
    if (!fs::exists(dir / "Android" / "Android") && !MakeBundles(dir)) {
        std::fprintf(stderr, "cannot write the bundles in %s\n", dir.string().c_str());
        return 1;
    }
    engine::Scene scene;
    // The data path and the two mode flags are set before the manager builds its path, and the
    // manifest is loaded before the first bundle is requested. Keep this order.
    engine::Application::persistentDataPath = dir.string();
    AssetbundleManager::streamingAssetMode = false;
    AssetbundleManager::persistentMode = true;
    auto boot = engine::GameObject::Create("GameManager");
    auto* mgr = boot->AddComponent<AssetbundleManager>();
    mgr->InitAssetbundlePath();
    mgr->LoadManifest();
    size_t bytes = 0;
    double ours = Median(7, [&] {
        auto t0 = Clock::now();
        // Counting down asks for the end of a chain first: bench_499 comes before bench_498 to
        // bench_495, which it needs directly or through the others.
        for (int i = kBundles - 1; i >= 0; --i) {
            auto ab = mgr->GetAssetBundle(NameOf(i));
            if (!ab) {
                std::fprintf(stderr, "bundle %d missing\n", i);
                std::exit(1);
            }
            bytes +=
                ab->LoadAsset<engine::TextAsset>(ab->GetAllAssetNames().front())->text().size();
        }
        // The time is taken before ClearAllAB, so clearing stays out of the figure. The clearing
        // is there so that the next run loads the bundles again rather than finding them held.
        double ms = Ms(Clock::now() - t0);
        mgr->ClearAllAB();
        return ms;
    });
    // The floor: every bundle's file read whole, nothing parsed or loaded.
    size_t files = 0, read = 0;
    double floor = Median(7, [&] {
        auto t0 = Clock::now();
        for (int i = kBundles - 1; i >= 0; --i) {
            std::vector<uint8_t> data;
            if (!engine::io::ReadFile((dir / "Android" / NameOf(i)).string(), data)) {
                std::fprintf(stderr, "bundle file %d unreadable\n", i);
                std::exit(1);
            }
            read += data.size();
            ++files;
        }
        return Ms(Clock::now() - t0);
    });
    // The 7 here is the run count given to Median for the floor: 7 * 500 = 3,500 reads. Change
    // both together, or the mode exits with 1 and prints nothing.
    if (bytes == 0 || read == 0 || files != 7u * kBundles) return 1;
    std::printf("%.3f %.3f\n", ours, floor);
    return 0;
}

int Json() {
    constexpr int kKeys = 1000;
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::string> plain;
    ResManager* res = ResManager::Ins();
    for (int i = 0; i < kKeys; ++i) {
        keys.push_back("effect/skill_" + std::to_string(i) + "/hit");
        std::string json = "{\"name\":\"hit" + std::to_string(i) + "\",\"fps\":12}";
        plain[keys.back()] = json;
        // The cache is filled directly, under the same key strings the timed loop passes, so no
        // file has to exist for these lookups.
        res->dictJsonMap[keys.back()] = json;
    }
    constexpr int kRounds = 2000;
    size_t sink = 0;
    double ours = Median(9, [&] {
        auto t0 = Clock::now();
        for (int r = 0; r < kRounds; ++r)
            for (auto& k : keys) sink += res->LoadEffectJsonTxt(k).size();
        // Milliseconds times 1e6 are nanoseconds, shared among 2,000 * 1,000 lookups: a run of 50
        // ms gives 25 ns per lookup.
        return Ms(Clock::now() - t0) * 1e6 / (kRounds * kKeys);
    });
    double anchor = Median(9, [&] {
        auto t0 = Clock::now();
        for (int r = 0; r < kRounds; ++r)
            for (auto& k : keys) {
                auto it = plain.find(k);
                sink += it == plain.end() ? 0 : it->second.size();
            }
        return Ms(Clock::now() - t0) * 1e6 / (kRounds * kKeys);
    });
    // Both loops feed sink, and using it in the output stops the compiler from dropping them as
    // unused work. The values are at least 24 characters long, so the sum is far above 1 and the
    // anchor is printed unchanged.
    std::printf("%.3f %.3f\n", ours, anchor + (sink == 1 ? 1e-9 : 0));
    return 0;
}

// Both sides of the instantiate mode fill this component, so they do the same field work. The type
// name has to match the one registered and the one in the template's JSON. The anchor is a plain
// pointer that owns nothing and stays null until set.
class Widget : public engine::Component {
public:
    const char* TypeName() const override { return "BenchWidget"; }
    std::string text;
    int depth = 0;
    engine::GameObject* anchor = nullptr;
};

// Builds the template depth first, with `made` counting objects so that the total is exactly
// `objects`. For 200, the root and eight full panels of 23 objects make 185, then a ninth panel
// and 14 cells fill the rest. Anchor paths start at the root: "." is the root and "P3" its fourth
// panel.
std::string TemplateJson(int objects) {
    // A root with 9 panels of 22 children: 1 + 9 * 22 = 199, plus one more child on the root.
    std::string j =
        R"({"name":"Root","components":[{"type":"BenchWidget","text":"root","depth":0}],"children":[)";
    int made = 1;
    for (int p = 0; made < objects; ++p) {
        if (p) j += ",";
        j +=
            R"({"name":"P)" + std::to_string(p) +
            R"(","transform":{"position":[1,2,0]},"components":[{"type":"BenchWidget","text":"panel","depth":1,"anchor":"."}],"children":[)";
        ++made;
        for (int c = 0; c < 22 && made < objects; ++c, ++made) {
            if (c) j += ",";
            j += R"({"name":"C)" + std::to_string(c) +
                 R"(","components":[{"type":"BenchWidget","text":"cell","depth":2,"anchor":"P)" +
                 std::to_string(p) + R"("}]})";
        }
        j += "]}";
    }
    return j + "]}";
}

int InstantiateBench() {
    engine::Scene scene;
    // Registration precedes parsing and copying, so the type name in the JSON can be resolved to
    // Widget and its fields read by this function.
    engine::ComponentRegistry::Get().Register<Widget>("BenchWidget",
                                                      [](Widget& w, const engine::FieldReader& f) {
                                                          w.text = f.String("text").value_or("");
                                                          w.depth = f.Int("depth").value_or(0);
                                                          w.anchor = f.ObjectAt("anchor");
                                                      });
    auto prefab = engine::Prefab::FromJson("bench.prefab", TemplateJson(200));
    // The hand-built side has 200 written into its loops, so a template of another size would make
    // the two figures incomparable.
    if (prefab->objectCount() != 200) return 1;
    constexpr int kCopies = 1000;
    for (int i = 0; i < 50; ++i) {  // warm the allocator for both sides
        auto go = engine::Instantiate(*prefab);
        scene.DestroyImmediate(go.get());
        scene.RunStarts();
    }
    double ours = Median(5, [&] {
        auto t0 = Clock::now();
        for (int i = 0; i < kCopies; ++i) {
            auto go = engine::Instantiate(*prefab);
            // Destroying the copy inside the timed loop keeps the scene from growing over 1,000
            // copies. The figure therefore covers creation and destruction, as it does on the
            // hand-built side.
            scene.DestroyImmediate(go.get());
            scene.RunStarts();  // drops the destroyed copies' pending starts, as a frame would
        }
        return Ms(Clock::now() - t0);
    });
    // The same tree by hand: objects, parents, placement, one component each with its fields.
    double anchor = Median(5, [&] {
        auto t0 = Clock::now();
        for (int i = 0; i < kCopies; ++i) {
            // Opened before the first object is created and held to the end of the iteration, so
            // it also spans the destruction and RunStarts below.
            engine::Scene::AwakeBatch batch(scene);
            auto root = engine::GameObject::Create("Root(Clone)", &scene);
            auto* rw = root->AddComponent<Widget>();
            rw->text = "root";
            int made = 1;
            // Mirrors the loops in TemplateJson, with the same names, depths, position and
            // anchors. A change to the tree there has to be repeated here.
            for (int p = 0; made < 200; ++p) {
                auto panel = engine::GameObject::Create("P" + std::to_string(p), &scene);
                panel->transform()->SetParent(root->transform(), false);
                panel->transform()->setLocalPosition({1, 2, 0});
                auto* pw = panel->AddComponent<Widget>();
                pw->text = "panel", pw->depth = 1, pw->anchor = root.get();
                ++made;
                for (int c = 0; c < 22 && made < 200; ++c, ++made) {
                    auto cell = engine::GameObject::Create("C" + std::to_string(c), &scene);
                    cell->transform()->SetParent(panel->transform(), false);
                    auto* cw = cell->AddComponent<Widget>();
                    cw->text = "cell", cw->depth = 2, cw->anchor = panel.get();
                }
            }
            scene.DestroyImmediate(root.get());
            scene.RunStarts();
        }
        return Ms(Clock::now() - t0);
    });
    std::printf("%.3f %.3f\n", ours, anchor);
    return 0;
}

}  // namespace

// Exits with 0 after printing a figure, 1 when a mode fails and 2 for a usage error, which
// includes `bundles` without a directory. Log messages go to a callback that ignores them.
int main(int argc, char** argv) {
    engine::Log::SetCapture([](engine::LogLevel, std::string_view) {});
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "bundles" && argc > 2) return Bundles(argv[2]);
    if (mode == "json") return Json();
    if (mode == "instantiate") return InstantiateBench();
    std::fprintf(stderr, "usage: assets_bench bundles DIR | json | instantiate\n");
    return 2;
}
