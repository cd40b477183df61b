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

// One line of fileList.txt: name, size in KiB rounded up, MD5. 1024 bytes give 1, 1025 give 2, and
// an empty file gives 0.
std::string FileListRecord(const std::string& name, uint64_t bytes, const std::string& md5) {
    return name + "\t" + std::to_string((bytes + 1023) / 1024) + "\t" + md5 + "\r\n";
}

// Channel "QX" is served from "Res" itself; a channel "abc" is served from "abc/Res".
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

// What the OS folder's file list says, for the check against the content already published.
struct Lists {
    std::string fileList;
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
    // The class owns its lua_State, and a copy would close the same state twice.
    ScriptCompiler(const ScriptCompiler&) = delete;
    ScriptCompiler& operator=(const ScriptCompiler&) = delete;

    // False with "<file>:<line>: <message>" on a syntax error.
    bool Compile(const PlannedAsset& a, std::vector<uint8_t>& code, std::string& error) {
        if (!L_) {
            error = "out of memory for the Lua parser";
            return false;
        }
        // Both exits after the load restore this height, so one state can take any number of
        // scripts without its stack growing.
        int top = lua_gettop(L_);
        // Loading parses and compiles the script but does not run it, so packing has no side
        // effects from the scripts.
        if (luaL_loadbuffer(L_, reinterpret_cast<const char*>(code.data()), code.size(),
                            a.chunk.c_str()) != 0) {
            // The text is copied before the stack is reset, since the pointer is only good while
            // the string is still on the stack.
            std::string msg = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?";
            lua_settop(L_, top);
            // "game/Hello.lua:3: ..." -> "<source>/lua/game/Hello.lua:3: ..."
            std::string chunk = a.chunk.substr(1);
            // The chunk prefix is replaced by the full path of the file, keeping ":3: ..." intact.
            // Lua shortens long chunk names in its messages, so the prefix may not match; the
            // whole message is then kept after the path.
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
    // lua_dump hands over the bytecode in consecutive pieces, so each is appended; returning 0
    // tells it to go on.
    static int Writer(lua_State*, const void* p, size_t n, void* ud) {
        auto* v = static_cast<std::vector<uint8_t>*>(ud);
        v->insert(v->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        return 0;
    }
    lua_State* L_;
};

// Which bundles are written, for the threads that use them while the others still are: the file
// list and the first-run archive, each waiting in its own slot. A writer wakes a waiter only for
// the bundle it waits on, and a waiter that has caught up with the writers sleeps until a bundle
// further ahead is done, so thousands of small bundles cost few wake-ups.
class BundleGate {
public:
    static constexpr size_t kNone = SIZE_MAX;
    enum Slot { kList, kArchive, kSlots };

    explicit BundleGate(size_t bundles) : done_(bundles) {}

    // Bundle i is written: what it became is final.
    void Done(size_t i) {
        done_[i].store(true);
        for (int slot = 0; slot < kSlots; ++slot)
            if (waitingFor_[slot].load() == i) {
                std::lock_guard lock(mu_);
                cv_[slot].notify_one();
            }
    }
    // No more bundles come (a pack that failed): waiters give up.
    void Cancel() {
        std::lock_guard lock(mu_);
        cancelled_ = true;
        for (auto& cv : cv_) cv.notify_one();
    }
    bool Ready(size_t i) const { return done_[i].load(); }
    // Waits until bundle i is written; when it is not yet, first for `ahead` too (a bundle the
    // waiter reaches later). False when cancelled first.
    bool Wait(Slot slot, size_t i, size_t ahead) {
        if (Ready(i)) return true;
        for (size_t want : {ahead, i}) {
            if (want == kNone || Ready(want)) continue;
            std::unique_lock lock(mu_);
            waitingFor_[slot].store(want);
            cv_[slot].wait(lock, [&] { return cancelled_ || Ready(want); });
            waitingFor_[slot].store(kNone);
            if (cancelled_ && !Ready(i)) return false;
        }
        return Ready(i) || Wait(slot, i, kNone);
    }

private:
    std::vector<std::atomic<bool>> done_;
    std::atomic<size_t> waitingFor_[kSlots] = {kNone, kNone};
    std::mutex mu_;
    std::condition_variable cv_[kSlots];  // one waiter each
    bool cancelled_ = false;
};

// How far ahead a waiter of the gate sleeps: it then has that many bundles to take in one go.
constexpr size_t kAhead = 32;

// The OS folder's bundles by name (the main bundle, named after the OS, as kMainBundle).
constexpr size_t kMainBundle = SIZE_MAX;
std::vector<std::pair<std::string, size_t>> OsFolderByName(const std::vector<PlannedBundle>& plan,
                                                           const std::string& os) {
    std::map<std::string, size_t> byName;
    for (size_t i = 0; i < plan.size(); ++i)
        if (!plan[i].packaged) byName.emplace(plan[i].name, i);
    byName.emplace(os, kMainBundle);
    return {byName.begin(), byName.end()};
}

// The next plan index from position k of `order` on that is kAhead further, for BundleGate::Wait.
size_t AheadOf(const std::vector<std::pair<std::string, size_t>>& order, size_t k) {
    size_t j = std::min(order.size() - 1, k + kAhead);
    return order[j].second == kMainBundle ? BundleGate::kNone : order[j].second;
}

// The file list, built and compressed for the first-run archive while the bundles are written:
// its records are in name order and each is added once its bundle is done, so little is left
// when the last bundle is (compressing the whole list at the end took as long as a fifth of the
// bundles). The bytes are those of the list built and compressed in one go.
class FileListBuilder {
public:
    FileListBuilder(const std::vector<std::pair<std::string, size_t>>& order,
                    const std::vector<Written>& written, BundleGate& gate,
                    std::shared_future<Written> manifest)
        : order_(order), written_(written), gate_(gate), manifest_(std::move(manifest)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~FileListBuilder() {
        gate_.Cancel();
        Join();
    }
    FileListBuilder(const FileListBuilder&) = delete;
    FileListBuilder& operator=(const FileListBuilder&) = delete;

    // Waits for the whole list; false when the pack was cancelled or it could not be compressed.
    // Waits for the whole list (from any thread); false when the pack was cancelled or the list
    // could not be compressed.
    bool Finished() {
        Join();
        return complete_ && deflater_.ok();
    }
    const std::string& text() const { return text_; }
    const engine::ZipDeflater& deflated() const { return deflater_; }

private:
    void Join() {
        std::call_once(joined_, [this] { thread_.join(); });
    }
    void Run() {
        size_t fed = 0;
        auto feed = [&] {
            bool ok = deflater_.Add(text_.data() + fed, text_.size() - fed);
            fed = text_.size();
            return ok;
        };
        for (size_t k = 0; k < order_.size(); ++k) {
            auto& [name, i] = order_[k];
            const Written* w;
            if (i == kMainBundle) {
                try {
                    w = &manifest_.get();
                } catch (...) {
                    return;  // the pack reports it
                }
            } else {
                // Compress what is there while the bundle is still being written.
                if (!gate_.Ready(i) &&
                    (!feed() || !gate_.Wait(BundleGate::kList, i, AheadOf(order_, k))))
                    return;
                w = &written_[i];
            }
            text_ += FileListRecord(name, w->size, w->md5);
            if (text_.size() - fed >= (64u << 10) && !feed()) return;
        }
        complete_ = feed() && deflater_.Finish();
    }

    const std::vector<std::pair<std::string, size_t>>& order_;
    const std::vector<Written>& written_;
    BundleGate& gate_;
    std::shared_future<Written> manifest_;
    bool complete_ = false;
    std::string text_;
    engine::ZipDeflater deflater_;
    std::once_flag joined_;
    std::thread thread_;
};

// The first-run archive of the OS folder, written on a thread of its own while the bundles are:
// its entries are in name order, and each waits for its bytes when the archive reaches it.
class OsArchive {
public:
    OsArchive(const std::vector<std::pair<std::string, size_t>>& order,
              const std::vector<Written>& written, BundleGate& gate,
              const std::shared_future<Written>& manifest, FileListBuilder& list,
              const Config& config, const Layout& at)
        : gate_(gate), path_((at.packaged / (config.os + ".zip")).string()) {
        constexpr size_t kFileList = SIZE_MAX - 1, kVersion = SIZE_MAX - 2;
        std::vector<std::pair<std::string, size_t>> files = order;
        files.emplace_back("fileList.txt", kFileList);
        files.emplace_back("version.txt", kVersion);
        std::sort(files.begin(), files.end());
        items_.push_back({config.os + "/", {}, {}, false});
        for (size_t k = 0; k < files.size(); ++k) {
            auto& [n, i] = files[k];
            bool small = i == kFileList || i == kVersion;
            engine::ZipItem item{config.os + "/" + n, {}, {}, small};
            if (i == kVersion) {
                item.data.assign(config.version.begin(), config.version.end());
            } else if (i == kFileList) {
                item.await = [&list](engine::ZipItem& ready) {
                    if (!list.Finished()) return false;
                    ready.viewData = reinterpret_cast<const uint8_t*>(list.text().data());
                    ready.viewSize = list.text().size();
                    ready.deflated = &list.deflated();
                    return true;
                };
            } else if (i == kMainBundle) {
                item.await = [manifest](engine::ZipItem& ready) {
                    try {
                        const Written& w = manifest.get();
                        ready.viewData = w.bytes.data();
                        ready.viewSize = w.bytes.size();
                        return true;
                    } catch (...) {
                        return false;  // the pack reports it
                    }
                };
            } else {
                size_t j = std::min(files.size() - 1, k + kAhead);
                size_t ahead = files[j].second < kVersion ? files[j].second : BundleGate::kNone;
                // Bundles are compressed already: stored, from memory when still held.
                item.await = [&gate, &w = written[i], i = i, ahead,
                              file = (at.osDir / n).string()](engine::ZipItem& ready) {
                    if (!gate.Wait(BundleGate::kArchive, i, ahead)) return false;
                    if (w.bytes.empty()) ready.sourceFile = file;
                    ready.viewData = w.bytes.empty() ? nullptr : w.bytes.data();
                    ready.viewSize = w.bytes.size();
                    return true;
                };
            }
            items_.push_back(std::move(item));
        }
        thread_ = std::thread([this] { ok_ = engine::WriteZip(path_, items_, &error_); });
    }
    ~OsArchive() {
        gate_.Cancel();
        if (thread_.joinable()) thread_.join();
    }
    OsArchive(const OsArchive&) = delete;
    OsArchive& operator=(const OsArchive&) = delete;

    void Finish() {
        if (thread_.joinable()) thread_.join();
        if (!ok_) throw PackError(error_);
    }

private:
    BundleGate& gate_;
    std::string path_;
    std::vector<engine::ZipItem> items_;
    bool ok_ = false;
    std::string error_;
    std::thread thread_;
};

Layout Prepare(const fs::path& source, const fs::path& out, const Config& config) {
    std::error_code ec;
    // With an output folder that does not exist yet the call reports an error and returns false,
    // which is the right answer here. The check must precede the removal and creation of folders
    // below.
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
    // The target is relative, such as "server/Res/<os>" for channel "QX", so the link still
    // resolves after Publish has moved it and the server tree from the staging folder to OUT.
    fs::create_directory_symlink(at.osDir.lexically_relative(at.stage), at.stage / config.os, ec);
    if (ec) throw PackError((at.stage / config.os).string() + ": cannot link: " + ec.message());
    return at;
}

// Builds every bundle in parallel and writes it atomically. A script that does not compile
// stops the pack; the first failure in build order is reported.
void WriteBundles(const std::vector<PlannedBundle>& plan, const Layout& at, const Options& options,
                  std::vector<Written>& written, BundleGate& gate) {
    std::atomic<size_t> next{0}, done{0};
    std::mutex mu;
    size_t failedAt = plan.size();
    std::string firstError;
    size_t total = plan.size();
    size_t step = std::max<size_t>(1, total / 100);
    engine::io::FolderWriter osDir, packaged;
    std::string openError;
    if (!osDir.Open(at.osDir.string(), &openError) ||
        !packaged.Open(at.packaged.string(), &openError))
        throw PackError(openError);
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
        if (!engine::BundleToMemory(assets, w.bytes, &error)) {
            error = b.name + ": " + error;
            return false;
        }
        // Never in place: the staging folder is what replaces the output, whole, at the end.
        engine::io::FolderWriter& folder = b.packaged ? packaged : osDir;
        if (!folder.Write(b.name, w.bytes.data(), w.bytes.size(), &error)) return false;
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
                gate.Done(i);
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
void WriteLists(const Written& manifest, const Config& config, const Layout& at,
                FileListBuilder& list, Lists& lists) {
    std::string error;
    if (!engine::io::WriteFileAtomic((at.osDir / config.os).string(), manifest.bytes, &error))
        throw PackError(error);
    if (!list.Finished())
        throw PackError((at.osDir / "fileList.txt").string() + ": cannot compress");
    lists.fileList = list.text();
    WriteText(at.osDir / "fileList.txt", lists.fileList);
    WriteText(at.osDir / "version.txt", config.version);
}

// Packaged folder (channel file, the bytecode setting, first-run archive of the OS folder) and
// the optional APK-like archive.
void WriteArchives(const Config& config, const Layout& at, OsArchive& archive,
                   const Options& options) {
    WriteText(at.packaged / "agent.txt", config.contentRoot.empty()
                                             ? config.channel
                                             : config.channel + "|" + config.contentRoot);
    // LuaJIT does not verify bytecode: the client loads it only where its packaged settings say so.
    if (config.luaBytecode)
        WriteText(at.packaged / "settings.toml", std::string(kBytecodeSetting) + " = true\n");
    if (options.progress) options.progress("archive " + config.os + ".zip");
    archive.Finish();

    if (options.apk.empty()) return;
    std::vector<engine::ZipItem> apk;
    apk.push_back({"assets/", {}, {}, false});
    for (auto& f : FilesUnder(at.packaged))
        apk.push_back({"assets/" + Generic(f), {}, (at.packaged / f).string(), false});
    if (options.progress) options.progress("archive " + options.apk);
    std::string error;
    if (!engine::WriteZip((at.stage / options.apk).string(), apk, &error)) throw PackError(error);
}

// Refuses new content under the version number of the content already in OUT (players who
// have that version would never fetch it), then moves the staged output over the old.
void Publish(const Config& config, const Layout& at, const Lists& lists, const Options& options) {
    // This is the link to the OS folder inside the server tree. Both old files must be read
    // through it before the loop below removes anything.
    fs::path oldOs = at.out / config.os;
    auto oldVersion = engine::io::ReadText((oldOs / "version.txt").string());
    auto oldList = engine::io::ReadText((oldOs / "fileList.txt").string());
    // Packing identical content again under the same version passes. On a first pack the old files
    // are absent and the check does not apply.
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
        // For the OS folder this removes just the link, as remove_all does not follow symbolic
        // links; the old bundles go with "server".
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
        BundleGate gate(plan.size());
        std::vector<std::pair<std::string, size_t>> order = OsFolderByName(plan, config.os);
        FileListBuilder list(order, written, gate, manifest);
        OsArchive archive(order, written, gate, manifest, list, config, at);
        WriteBundles(plan, at, options, written, gate);
        Lists lists;
        WriteLists(manifest.get(), config, at, list, lists);
        WriteArchives(config, at, archive, options);
        Publish(config, at, lists, options);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(at.stage, ec);
        throw;
    }
    return Report(plan, config, out);
}

}  // namespace pack
