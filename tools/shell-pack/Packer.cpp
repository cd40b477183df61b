#include "tools/shell-pack/Packer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/BundleWriter.h"
#include "engine/files/Files.h"
#include "engine/io/Md5.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace fs = std::filesystem;

namespace pack {

namespace {

std::string Generic(const fs::path& p) { return p.generic_string(); }

}  // namespace

std::string FileListRecord(const std::string& name, uint64_t bytes, const std::string& md5) {
    return name + "\t" + std::to_string((bytes + 1023) / 1024) + "\t" + md5 + "\r\n";
}

std::string ServerFolder(const std::string& channel) {
    return channel == "QX" ? "Res" : channel + "/Res";
}

namespace {

// Where one pack writes: everything goes to a staging folder inside OUT first and replaces
// the previous output only when the whole pack succeeded (a temporary folder and a rename, as
// engine/files' atomic writes do for one file: a temporary file per bundle would cost a rename
// under the folder's lock for each of thousands of bundles).
struct Layout {
    fs::path out, stage, osDir, packaged, server;
};

// What a written file became: its MD5 and size for the file list, and its bytes while small,
// so the first-run archive need not read thousands of files back.
struct Written {
    std::string md5;
    uint64_t size = 0;
    std::vector<uint8_t> bytes;
};

// The OS folder's files by name (bundles, main bundle, lists) with what they became.
struct Lists {
    std::map<std::string, const Written*> byName;
    Written manifest;
    std::string fileList;
    const engine::ZipDeflater* fileListDeflated = nullptr;
};

constexpr const char* kStage = ".shell-pack-stage";

void WriteText(const fs::path& p, const std::string& text) {
    std::string error;
    if (!engine::io::WriteFileAtomic(p.string(), text, &error)) throw PackError(error);
}

// One LuaJIT parser per bundle writer: compiles a script to check it and, when asked, to
// replace its source with bytecode.
class ScriptCompiler {
public:
    ScriptCompiler() : L_(luaL_newstate()) {}
    ~ScriptCompiler() {
        if (L_) lua_close(L_);
    }
    ScriptCompiler(const ScriptCompiler&) = delete;
    ScriptCompiler& operator=(const ScriptCompiler&) = delete;

    // False with "<file>:<line>: <message>" on a syntax error.
    bool Compile(const PlannedAsset& a, std::vector<uint8_t>& code, std::string& error) {
        if (!L_) {
            error = "out of memory for the Lua parser";
            return false;
        }
        int top = lua_gettop(L_);
        if (luaL_loadbuffer(L_, reinterpret_cast<const char*>(code.data()), code.size(),
                            a.chunk.c_str()) != 0) {
            std::string msg = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?";
            lua_settop(L_, top);
            // "game/Hello.lua:3: ..." -> "<source>/lua/game/Hello.lua:3: ..."
            std::string chunk = a.chunk.substr(1);
            if (msg.rfind(chunk + ":", 0) == 0) msg = msg.substr(chunk.size());
            else msg = ": " + msg;
            error = a.file.string() + msg;
            return false;
        }
        if (a.bytecode) {
            std::vector<uint8_t> dumped;
            lua_dump(L_, &ScriptCompiler::Writer, &dumped);
            code = std::move(dumped);
        }
        lua_settop(L_, top);
        return true;
    }

private:
    static int Writer(lua_State*, const void* p, size_t n, void* ud) {
        auto* v = static_cast<std::vector<uint8_t>*>(ud);
        v->insert(v->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return 0;
    }
    lua_State* L_;
};

// The file list, built and compressed for the first-run archive while the bundles are written:
// its records are in name order and each is added once its bundle is done, so little is left
// when the last bundle is (compressing the whole list at the end took as long as a fifth of the
// bundles). The bytes are those of the list built and compressed in one go.
class FileListBuilder {
public:
    FileListBuilder(const std::vector<PlannedBundle>& plan, const std::vector<Written>& written,
                    const std::string& os, std::shared_future<Written> manifest)
        : written_(written), manifest_(std::move(manifest)), done_(plan.size()) {
        std::map<std::string, size_t> byName;
        for (size_t i = 0; i < plan.size(); ++i)
            if (!plan[i].packaged) byName.emplace(plan[i].name, i);
        byName.emplace(os, kManifest);
        order_.assign(byName.begin(), byName.end());
        thread_ = std::thread([this] { Run(); });
    }
    ~FileListBuilder() {
        Cancel();
        if (thread_.joinable()) thread_.join();
    }
    FileListBuilder(const FileListBuilder&) = delete;
    FileListBuilder& operator=(const FileListBuilder&) = delete;

    // Bundle i is written: its md5 and size are final. Called by the bundle writers.
    void Done(size_t i) {
        done_[i].store(true);
        if (waitingFor_.load() == i) {
            std::lock_guard lock(mu_);
            cv_.notify_one();
        }
    }
    // No more bundles come (a pack that failed): the builder stops.
    void Cancel() {
        std::lock_guard lock(mu_);
        cancelled_ = true;
        cv_.notify_one();
    }
    // Waits for the whole list; false when it was cancelled or could not be compressed.
    bool Finished() {
        if (thread_.joinable()) thread_.join();
        return complete_ && deflater_.ok();
    }
    const std::string& text() const { return text_; }
    const engine::ZipDeflater& deflated() const { return deflater_; }

private:
    static constexpr size_t kManifest = SIZE_MAX;

    bool Ready(size_t i) { return done_[i].load(); }
    void Run() {
        size_t fed = 0;
        auto feed = [&] {
            bool ok = deflater_.Add(text_.data() + fed, text_.size() - fed);
            fed = text_.size();
            return ok;
        };
        for (auto& [name, i] : order_) {
            const Written* w;
            if (i == kManifest) {
                try {
                    w = &manifest_.get();
                } catch (...) {
                    return;  // the pack reports it
                }
            } else {
                if (!Ready(i)) {
                    // Compress what is there while the bundle is still being written.
                    if (!feed()) return;
                    std::unique_lock lock(mu_);
                    waitingFor_.store(i);
                    cv_.wait(lock, [&] { return cancelled_ || Ready(i); });
                    waitingFor_.store(kManifest);
                    if (!Ready(i)) return;
                }
                w = &written_[i];
            }
            text_ += FileListRecord(name, w->size, w->md5);
            if (text_.size() - fed >= (64u << 10) && !feed()) return;
        }
        complete_ = feed() && deflater_.Finish();
    }

    const std::vector<Written>& written_;
    std::shared_future<Written> manifest_;
    std::vector<std::pair<std::string, size_t>> order_;  // by name: plan index or kManifest
    std::vector<std::atomic<bool>> done_;
    std::atomic<size_t> waitingFor_{kManifest};
    std::mutex mu_;
    std::condition_variable cv_;
    bool cancelled_ = false;
    bool complete_ = false;
    std::string text_;
    engine::ZipDeflater deflater_;
    std::thread thread_;
};

Layout Prepare(const fs::path& source, const fs::path& out, const Config& config) {
    std::error_code ec;
    if (fs::equivalent(source, out, ec))
        throw PackError(out.string() + ": the output folder is the source folder");
    Layout at;
    at.out = out;
    at.stage = out / kStage;
    at.server = at.stage / "server";
    // The OS folder lives in the server tree, laid out as the client fetches it; OUT/<os> is a
    // link to it, so the tree costs no second copy of every bundle.
    at.osDir = at.server / ServerFolder(config.channel) / config.os;
    at.packaged = at.stage / "StreamingAssets";
    // Left over from an interrupted pack: never part of the output.
    fs::remove_all(at.stage);
    for (const fs::path& d : {at.osDir, at.packaged}) {
        fs::create_directories(d, ec);
        if (ec) throw PackError(d.string() + ": cannot create: " + ec.message());
    }
    fs::create_directory_symlink(at.osDir.lexically_relative(at.stage), at.stage / config.os, ec);
    if (ec) throw PackError((at.stage / config.os).string() + ": cannot link: " + ec.message());
    return at;
}

// Builds every bundle in parallel and writes it atomically. A script that does not compile
// stops the pack; the first failure in build order is reported.
void WriteBundles(const std::vector<PlannedBundle>& plan, const Layout& at, const Options& options,
                  std::vector<Written>& written, FileListBuilder& list) {
    std::atomic<size_t> next{0}, done{0};
    std::mutex mu;
    size_t failedAt = plan.size();
    std::string firstError;
    size_t total = plan.size();
    size_t step = std::max<size_t>(1, total / 100);
    auto buildOne = [&](const PlannedBundle& b, Written& w, ScriptCompiler& compiler,
                        std::string& error) {
        std::vector<engine::BundleAsset> assets;
        assets.reserve(b.assets.size());
        for (auto& a : b.assets) {
            // Small files and scripts are read in one go; large ones are streamed by the writer.
            engine::BundleAsset asset{a.name, a.kind, {}, {}, a.fontSize};
            bool tooBig = false;
            size_t limit = a.chunk.empty() ? (1u << 20) : SIZE_MAX;
            if (engine::io::ReadSmallFile(a.file.string(), limit, asset.data, tooBig, &error)) {
                if (!a.chunk.empty() && !compiler.Compile(a, asset.data, error)) return false;
            } else if (tooBig) {
                asset.sourceFile = a.file.string();
            } else {
                return false;
            }
            assets.push_back(std::move(asset));
        }
        fs::path target = (b.packaged ? at.packaged : at.osDir) / b.name;
        if (!engine::BundleToMemory(assets, w.bytes, &error)) {
            error = target.filename().string() + ": " + error;
            return false;
        }
        // Never in place: the staging folder is what replaces the output, whole, at the end.
        if (!engine::io::WriteFile(target.string(), w.bytes.data(), w.bytes.size(), &error))
            return false;
        w.md5 = engine::io::Md5Hex(w.bytes.data(), w.bytes.size());
        w.size = w.bytes.size();
        if (w.size > (1u << 20)) w.bytes = {};
        return true;
    };
    auto work = [&] {
        ScriptCompiler compiler;
        for (size_t i; (i = next.fetch_add(1)) < total;) {
            std::string error;
            if (buildOne(plan[i], written[i], compiler, error)) {
                list.Done(i);
            } else {
                std::lock_guard lock(mu);
                if (i < failedAt) {
                    failedAt = i;
                    firstError = error;
                }
                next = total;
            }
            size_t n = ++done;
            if (options.progress && (n % step == 0 || n == total)) {
                std::lock_guard lock(mu);
                options.progress("bundles " + std::to_string(n) + "/" + std::to_string(total));
            }
        }
    };
    // Files of one folder are created under its lock: beyond a few writers threads only wait.
    unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs)
                                     : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    jobs = std::min<unsigned>(jobs, static_cast<unsigned>(std::max<size_t>(1, total)));
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    if (!firstError.empty()) throw PackError(firstError);
}

// The main bundle with the manifest: it depends on the plan alone, so it is built while the
// bundles are written.
Written BuildManifest(const std::vector<PlannedBundle>& plan) {
    std::vector<engine::AssetBundleManifest::Entry> entries;
    for (auto& b : plan)
        if (!b.packaged) entries.push_back({b.name, b.deps});
    std::string manifestJson = engine::AssetBundleManifest(entries).ToJson();
    std::string error;
    Written m;
    if (!engine::BundleToMemory({{"assetbundlemanifest", engine::AssetKind::Manifest,
                                  std::vector<uint8_t>(manifestJson.begin(), manifestJson.end())}},
                                m.bytes, &error))
        throw PackError(error);
    m.size = m.bytes.size();
    m.md5 = engine::io::Md5Hex(m.bytes.data(), m.bytes.size());
    return m;
}

// The main bundle, the file list and the version file of the OS folder.
void WriteLists(const std::vector<PlannedBundle>& plan, const std::vector<Written>& written,
                Written manifest, const Config& config, const Layout& at, FileListBuilder& list,
                Lists& lists) {
    std::string error;
    Written& m = lists.manifest;
    m = std::move(manifest);
    if (!engine::io::WriteFileAtomic((at.osDir / config.os).string(), m.bytes, &error))
        throw PackError(error);

    // Every file of the OS folder by name, the main bundle included.
    for (size_t i = 0; i < plan.size(); ++i)
        if (!plan[i].packaged) lists.byName[plan[i].name] = &written[i];
    lists.byName[config.os] = &m;
    if (!list.Finished())
        throw PackError((at.osDir / "fileList.txt").string() + ": cannot compress");
    lists.fileList = list.text();
    lists.fileListDeflated = &list.deflated();
    WriteText(at.osDir / "fileList.txt", lists.fileList);
    WriteText(at.osDir / "version.txt", config.version);
}

// Packaged folder (channel file, the bytecode setting, first-run archive of the OS folder) and
// the optional APK-like archive.
void WriteArchives(const Config& config, const Layout& at, const Lists& lists,
                   const Options& options) {
    WriteText(at.packaged / "agent.txt", config.contentRoot.empty()
                                             ? config.channel
                                             : config.channel + "|" + config.contentRoot);
    // LuaJIT does not verify bytecode: the client loads it only where its packaged settings say so.
    if (config.luaBytecode)
        WriteText(at.packaged / "settings.toml", std::string(kBytecodeSetting) + " = true\n");
    std::vector<engine::ZipItem> items;
    items.push_back({config.os + "/", {}, {}, false});
    std::vector<std::string> osFiles;
    for (auto& [n, w] : lists.byName) osFiles.push_back(n);
    osFiles.push_back("fileList.txt");
    osFiles.push_back("version.txt");
    std::sort(osFiles.begin(), osFiles.end());
    for (auto& n : osFiles) {
        bool small = n == "fileList.txt" || n == "version.txt";
        engine::ZipItem item{config.os + "/" + n, {}, (at.osDir / n).string(), small};
        // Bundles are compressed already: stored, from memory when still held.
        if (auto it = lists.byName.find(n);
            it != lists.byName.end() && !it->second->bytes.empty()) {
            item.viewData = it->second->bytes.data();
            item.viewSize = it->second->bytes.size();
        }
        if (n == "fileList.txt") {
            item.viewData = reinterpret_cast<const uint8_t*>(lists.fileList.data());
            item.viewSize = lists.fileList.size();
            item.deflated = lists.fileListDeflated;
        }
        items.push_back(std::move(item));
    }
    std::string error;
    if (options.progress) options.progress("archive " + config.os + ".zip");
    if (!engine::WriteZip((at.packaged / (config.os + ".zip")).string(), items, &error))
        throw PackError(error);

    if (options.apk.empty()) return;
    std::vector<engine::ZipItem> apk;
    apk.push_back({"assets/", {}, {}, false});
    for (auto& f : FilesUnder(at.packaged))
        apk.push_back({"assets/" + Generic(f), {}, (at.packaged / f).string(), false});
    if (options.progress) options.progress("archive " + options.apk);
    if (!engine::WriteZip((at.stage / options.apk).string(), apk, &error)) throw PackError(error);
}

// Refuses new content under the version number of the content already in OUT (players who
// have that version would never fetch it), then moves the staged output over the old.
void Publish(const Config& config, const Layout& at, const Lists& lists, const Options& options) {
    fs::path oldOs = at.out / config.os;
    auto oldVersion = engine::io::ReadText((oldOs / "version.txt").string());
    auto oldList = engine::io::ReadText((oldOs / "fileList.txt").string());
    if (!options.force && oldVersion && oldList && *oldVersion == config.version &&
        *oldList != lists.fileList)
        throw PackError(
            oldOs.string() + ": holds other content under version " + config.version +
            "; players who have it would never receive the new content: raise version in pack.toml "
            "(or pass --force)");
    std::vector<std::string> parts = {config.os, "StreamingAssets", "server"};
    if (!options.apk.empty()) parts.push_back(options.apk);
    std::error_code ec;
    for (auto& p : parts) {
        fs::remove_all(at.out / p, ec);
        fs::rename(at.stage / p, at.out / p, ec);
        if (ec) throw PackError((at.out / p).string() + ": cannot replace: " + ec.message());
    }
    fs::remove_all(at.stage, ec);
}

Result Report(const std::vector<PlannedBundle>& plan, const Config& config, const fs::path& out) {
    Result result;
    result.bundles = plan.size();
    for (auto& b : plan) {
        result.assets += b.assets.size();
        if (!b.packaged) result.manifestOrder.push_back(b.name);
    }
    std::error_code ec;
    fs::path server = fs::absolute(out / "server", ec).lexically_normal();
    result.contentUrl =
        config.contentRoot.empty() ? "file://" + server.string() : config.contentRoot;
    return result;
}

}  // namespace

Result Pack(const fs::path& source, const fs::path& out, const Options& options) {
    if (!options.apk.empty() &&
        (!engine::IsSafeAssetName(options.apk) || options.apk.find('/') != std::string::npos))
        throw PackError(options.apk + ": the archive name must be a plain file name");
    Config config = LoadConfig(source);
    std::vector<PlannedBundle> plan = Plan(source, config);
    Layout at = Prepare(source, out, config);
    try {
        // (A future of std::async waits for its task when dropped, on failure too.)
        std::shared_future<Written> manifest =
            std::async(std::launch::async, BuildManifest, std::cref(plan)).share();
        std::vector<Written> written(plan.size());
        FileListBuilder list(plan, written, config.os, manifest);
        WriteBundles(plan, at, options, written, list);
        Lists lists;
        WriteLists(plan, written, manifest.get(), config, at, list, lists);
        WriteArchives(config, at, lists, options);
        Publish(config, at, lists, options);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(at.stage, ec);
        throw;
    }
    return Report(plan, config, out);
}

}  // namespace pack
