/*
 * Turns a source folder described by pack.toml into asset bundles, a file list and archives. Pack
 * drives a fixed order: LoadConfig checks the settings, Plan maps files to named bundles in
 * dependency order, and Prepare sets up a staging folder inside the output. WriteBundles and
 * BuildManifest then work side by side on the same read-only plan; WriteLists needs the results of
 * both, and WriteArchives needs the lists. Publish swaps the staged tree in last, so a failure
 * before it leaves the previous output in place.
 */
#include "tools/shell-pack/Packer.h"

#include <toml++/toml.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/BundleWriter.h"
#include "engine/io/Files.h"
#include "engine/io/Md5.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace fs = std::filesystem;

namespace pack {

namespace {

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes, hence the cast through unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The bundle name key: lower case, "/" -> "_".
std::string Key(std::string s) {
    s = Lower(std::move(s));
    // "UI/Common" becomes "ui_common", so bundle names stay flat. Two different paths can meet in
    // one key, such as "a/b" and "a_b"; Plan rejects that as a bundle made twice.
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
}

bool EndsWith(const std::string& s, std::string_view suffix) {
    // The length test comes first because the subtraction is unsigned and would wrap for a string
    // shorter than the suffix.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Generic(const fs::path& p) { return p.generic_string(); }

// Regular files below `dir`, sorted by relative path; hidden entries and links are skipped.
std::vector<fs::path> FilesUnder(const fs::path& dir) {
    // Sorted by their generic form, computed once per file rather than in every comparison.
    std::vector<std::pair<std::string, fs::path>> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::string name = p.filename().string();
        if (!name.empty() && name[0] == '.') {
            // Skipping the entry alone would still descend into a hidden folder on the next
            // increment.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink(ec)) continue;
        if (it->is_regular_file(ec)) {
            fs::path rel = p.lexically_relative(dir);
            // std::move is only a cast here; the path is moved inside emplace_back, after
            // Generic(rel) has made its string, so the evaluation order of the arguments does not
            // matter.
            found.emplace_back(Generic(rel), std::move(rel));
        }
    }
    // Directory iteration has no specified order. Sorting gives the same sequence for the same
    // tree on every run, which fixes the asset order within bundles.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> out;
    out.reserve(found.size());
    for (auto& [key, rel] : found) out.push_back(std::move(rel));
    return out;
}

}  // namespace

// Matches on the lower-cased ending, so "Logo.PNG" is a texture. An ending outside the table,
// ".lua" included, counts as text rather than as an error.
engine::AssetKind KindOfFile(const std::string& file) {
    std::string f = Lower(file);
    using K = engine::AssetKind;
    static const std::pair<const char*, K> kKinds[] = {
        {".prefab", K::Prefab}, {".png", K::Texture}, {".jpg", K::Texture}, {".jpeg", K::Texture},
        {".wav", K::Audio},     {".ogg", K::Audio},   {".atlas", K::Atlas}, {".ttf", K::Font},
        {".ttc", K::Font},      {".otf", K::Font},
    };
    for (auto& [ext, kind] : kKinds)
        if (EndsWith(f, ext)) return kind;
    return K::Text;
}

// One line of fileList.txt: name, size in KiB rounded up, MD5. 1024 bytes give 1, 1025 give 2, and
// an empty file gives 0.
std::string FileListRecord(const std::string& name, uint64_t bytes, const std::string& md5) {
    return name + "\t" + std::to_string((bytes + 1023) / 1024) + "\t" + md5 + "\r\n";
}

// Reads and validates pack.toml, throwing PackError with the file and, where it applies, the
// bundle concerned. Keys that are absent keep the defaults of Config and BundleSpec. Only the
// settings themselves are checked here; whether folders, main files and dependencies exist is left
// to Plan.
Config LoadConfig(const fs::path& source) {
    fs::path file = source / "pack.toml";
    std::string where = file.string();
    toml::table t;
    try {
        t = toml::parse_file(file.string());
    } catch (const toml::parse_error& e) {
        std::string why(e.description());
        // The parser reports an unreadable file as a parse error too, so a missing file is told
        // apart here to give a plainer message without a line number.
        if (!fs::exists(file)) throw PackError(where + ": no such file");
        throw PackError(where + ":" + std::to_string(e.source().begin.line) + ": " + why);
    }
    Config c;
    // Leaves outv alone when the key is absent, so the caller's default survives; a key of another
    // type is an error, not a default. ctx is empty for top-level keys and names the bundle
    // otherwise.
    auto str = [&](const toml::table& tb, const char* key, std::string& outv,
                   const std::string& ctx) {
        if (auto* n = tb.get(key)) {
            if (!n->is_string()) throw PackError(where + ": " + ctx + key + " must be a string");
            outv = n->as_string()->get();
        }
    };
    str(t, "os", c.os, "");
    str(t, "version", c.version, "");
    str(t, "channel", c.channel, "");
    str(t, "content_root", c.contentRoot, "");
    if (auto* b = t.get("lua_bytecode")) {
        if (!b->is_boolean()) throw PackError(where + ": lua_bytecode must be true or false");
        c.luaBytecode = b->as_boolean()->get();
    }
    // The channel becomes a single folder in the server tree, so it may not hold a slash. It may
    // not hold "|" either, because agent.txt uses that to separate the channel from the content
    // root.
    if (c.channel.empty() || !engine::IsSafeAssetName(c.channel) ||
        c.channel.find('/') != std::string::npos || c.channel.find('|') != std::string::npos)
        throw PackError(where + ": channel must be a plain folder name");
    if (c.os.empty() || !engine::IsSafeAssetName(c.os) || c.os.find('/') != std::string::npos)
        throw PackError(where + ": os must be a plain folder name");
    // The version stays text and Publish compares it as text, so "7" and "007" both pass here but
    // count as different versions.
    if (c.version.empty() || c.version.find_first_not_of("0123456789") != std::string::npos)
        throw PackError(where + ": version must be a decimal number, not \"" + c.version + "\"");
    auto* arr = t.get_as<toml::array>("bundle");
    if (!arr) throw PackError(where + ": no [[bundle]] tables");
    int i = 0;
    for (auto& node : *arr) {
        ++i;
        auto* tb = node.as_table();
        std::string ctx = "bundle " + std::to_string(i) + ": ";
        if (!tb) throw PackError(where + ": " + ctx + "not a table");
        BundleSpec b;
        str(*tb, "name", b.name, ctx);
        str(*tb, "folder", b.folder, ctx);
        str(*tb, "mode", b.mode, ctx);
        str(*tb, "main", b.main, ctx);
        // Set before the suffix key is read, so a suffix given in the file still wins over this
        // default for lua mode.
        if (b.mode == "lua") b.suffix = ".pakka3d";
        str(*tb, "suffix", b.suffix, ctx);
        if (auto* f = tb->get("font_size")) {
            if (!f->is_integer() || f->as_integer()->get() <= 0)
                throw PackError(where + ": " + ctx + "font_size must be a positive integer");
            b.fontSize = static_cast<int>(f->as_integer()->get());
        }
        if (auto* p = tb->get("packaged")) {
            if (!p->is_boolean())
                throw PackError(where + ": " + ctx + "packaged must be true or false");
            b.packaged = p->as_boolean()->get();
        }
        if (auto* d = tb->get("deps")) {
            if (!d->is_array())
                throw PackError(where + ": " + ctx + "deps must be an array of names");
            for (auto& dn : *d->as_array()) {
                if (!dn.is_string())
                    throw PackError(where + ": " + ctx + "deps must be an array of names");
                // Dependencies go through the same Key as bundle names, so "UI/Common" finds the
                // bundle "ui_common". A suffix that is part of the target's name must be written
                // in the dependency as well.
                b.deps.push_back(Key(dn.as_string()->get()));
            }
        }
        if (b.folder.empty()) throw PackError(where + ": " + ctx + "folder is missing");
        if (b.mode != "folder" && b.mode != "each" && b.mode != "lua")
            throw PackError(where + ": " + ctx +
                            "mode must be \"folder\", \"each\" or \"lua\", not \"" + b.mode + "\"");
        if (b.mode == "folder" && b.name.empty())
            throw PackError(where + ": " + ctx + "name is missing");
        // A name is required only in folder mode, so messages about the other modes fall back on
        // the folder.
        std::string label = b.name.empty() ? b.folder : b.name;
        for (const std::string* n : {&b.folder, &b.name, &b.main})
            if (!n->empty() && !engine::IsSafeAssetName(*n))
                throw PackError(where + ": bundle " + label + ": unsafe name \"" + *n + "\"");
        // The suffix is appended after Key has run, so a slash in it would not be turned into "_"
        // and would put the bundle in a subfolder.
        if (b.suffix.find('/') != std::string::npos || b.suffix.find('\\') != std::string::npos)
            throw PackError(where + ": bundle " + label + ": unsafe suffix \"" + b.suffix + "\"");
        c.bundles.push_back(std::move(b));
    }
    return c;
}

// Works in three passes: expand each spec into bundles by its mode, check names and dependencies
// over the whole set, then sort depth-first so that a bundle follows what it depends on. It reads
// the folder listings but no file contents, so script errors surface only in WriteBundles.
std::vector<PlannedBundle> Plan(const fs::path& source, const Config& config) {
    std::string where = (source / "pack.toml").string();
    std::vector<PlannedBundle> declared;
    // For folder "Lua" in lua mode and the file "game/Hello.lua", the asset name is
    // "assets/lua/game/hello.lua.bytes" and the chunk is "@game/Hello.lua". The chunk keeps its
    // case and is relative to the bundle's folder.
    auto assetOf = [&](const BundleSpec& s, const fs::path& rel) {
        PlannedAsset a;
        fs::path full = fs::path(s.folder) / rel;
        a.file = source / full;
        a.kind = KindOfFile(rel.string());
        a.name = "assets/" + Lower(Generic(full));
        if (s.mode == "lua" && EndsWith(a.name, ".lua")) a.name += ".bytes";
        if (a.kind == engine::AssetKind::Font) a.fontSize = s.fontSize;
        // A non-empty chunk is what marks an asset as a script for WriteBundles, so a .lua file is
        // syntax-checked in every mode. Bytecode is limited to lua mode and the lua_bytecode
        // setting.
        if (EndsWith(Lower(rel.filename().string()), ".lua")) {
            a.chunk = "@" + Generic(rel);
            a.bytecode = config.luaBytecode && s.mode == "lua";
        }
        if (!engine::IsSafeAssetName(a.name))
            throw PackError(where + ": unsafe asset name \"" + a.name + "\"");
        return a;
    };
    for (auto& s : config.bundles) {
        fs::path dir = source / s.folder;
        std::error_code ec;
        if (!fs::is_directory(dir, ec))
            throw PackError(where + ": bundle " + (s.name.empty() ? s.folder : s.name) +
                            ": folder " + dir.string() + " does not exist");
        auto files = FilesUnder(dir);
        if (s.mode == "folder") {
            PlannedBundle b{Key(s.name), {}, s.deps, s.packaged};
            for (auto& f : files) b.assets.push_back(assetOf(s, f));
            if (!s.main.empty()) {
                auto it =
                    std::find_if(b.assets.begin(), b.assets.end(), [&](const PlannedAsset& a) {
                        // The main file is matched with its exact case and relative to the
                        // bundle's folder, not by its lower-cased asset name.
                        return Generic(a.file.lexically_relative(dir)) == s.main;
                    });
                if (it == b.assets.end())
                    throw PackError(where + ": bundle " + s.name + ": main file " + s.main +
                                    " is not in " + s.folder);
                // Moves the main asset to the front and keeps the others in order: with main c,
                // the assets a, b, c become c, a, b.
                std::rotate(b.assets.begin(), it, it + 1);
            }
            declared.push_back(std::move(b));
        } else if (s.mode == "each") {
            for (auto& f : files) {
                // Only the last extension is dropped, so "icons/a.png" and "icons/a.jpg" yield the
                // same bundle name and are refused below as made twice.
                fs::path noExt = fs::path(s.folder) / f;
                noExt.replace_extension();
                declared.push_back(
                    {Key(Generic(noExt)) + s.suffix, {assetOf(s, f)}, s.deps, s.packaged});
            }
        } else {  // lua: one bundle per folder, named after the folder below the scripts' root
            std::map<std::string, PlannedBundle> groups;
            for (auto& f : files) {
                // Files directly in the root go to "lua" plus the suffix; "game/ui/Panel.lua" goes
                // to "lua_game_ui" plus the suffix. Each folder level has its own bundle, so
                // "game" does not contain the files of "game/ui".
                std::string sub = Generic(f.parent_path());
                std::string name = (sub.empty() ? "lua" : "lua_" + Key(sub)) + s.suffix;
                auto& g = groups[name];
                g.name = name;
                g.deps = s.deps;
                g.packaged = s.packaged;
                g.assets.push_back(assetOf(s, f));
            }
            for (auto& [n, g] : groups) declared.push_back(std::move(g));
        }
    }
    // Unique names, known dependencies, then build order: declaration order, each bundle after
    // everything it depends on.
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < declared.size(); ++i) {
        // The main bundle is written into the OS folder under the name config.os, so a declared
        // bundle of that name would collide with it.
        if (!engine::IsSafeAssetName(declared[i].name) || declared[i].name == config.os)
            throw PackError(where + ": bundle name \"" + declared[i].name + "\" is not usable");
        if (!index.emplace(declared[i].name, i).second)
            throw PackError(where + ": bundle " + declared[i].name + " is made twice");
    }
    for (auto& b : declared)
        for (auto& d : b.deps) {
            auto it = index.find(d);
            if (it == index.end())
                throw PackError(where + ": bundle " + b.name + " depends on unknown bundle " + d);
            // Packaged bundles are written to another folder and BuildManifest leaves them out, so
            // a dependency has to stay on one side for its target to be listed with it.
            if (declared[it->second].packaged != b.packaged)
                throw PackError(where + ": bundle " + b.name + " depends on " + d +
                                " across the packaged folder");
        }
    // 0 is unvisited, 1 is on the current path, 2 is finished and moved to the ordered list.
    // Meeting a 1 again means the path has closed on itself.
    std::vector<int> state(declared.size(), 0);
    std::vector<PlannedBundle> ordered;
    std::vector<std::string> path;
    std::function<void(size_t)> visit = [&](size_t i) {
        state[i] = 1;
        path.push_back(declared[i].name);
        for (auto& d : declared[i].deps) {
            // The lookup cannot add an entry, because the loop above has already found every
            // dependency in the index.
            size_t j = index[d];
            if (state[j] == 1) {
                std::string cycle;
                // The path may start with bundles that merely lead to the cycle, so the message
                // begins at the repeated one: for the path x, a, b with b depending on a, it reads
                // "a -> b -> a".
                auto from = std::find(path.begin(), path.end(), d);
                for (auto it = from; it != path.end(); ++it) cycle += *it + " -> ";
                throw PackError(where + ": dependency cycle: " + cycle + d);
            }
            if (state[j] == 0) visit(j);
        }
        path.pop_back();
        state[i] = 2;
        // Done with: nothing reads a finished bundle again.
        ordered.push_back(std::move(declared[i]));
    };
    // Declared A, B, C with A depending on C come out as C, A, B: declaration order holds except
    // where a dependency has to be pulled forward.
    for (size_t i = 0; i < declared.size(); ++i)
        if (state[i] == 0) visit(i);
    return ordered;
}

// Channel "QX" is served from "Res" itself; a channel "abc" is served from "abc/Res".
std::string ServerFolder(const std::string& channel) {
    return channel == "QX" ? "Res" : channel + "/Res";
}

namespace {

// Where one pack writes: everything goes to a staging folder inside OUT first and replaces
// the previous output only when the whole pack succeeded (a temporary folder and a rename, as
// engine/io's atomic writes do for one file: a temporary file per bundle would cost a rename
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
    // The pointers refer to elements of the vector returned by WriteBundles and to the manifest
    // member below. That vector must outlive this object and keep its size, and this object must
    // not be copied or moved once WriteLists has filled it.
    std::map<std::string, const Written*> byName;
    Written manifest;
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
std::vector<Written> WriteBundles(const std::vector<PlannedBundle>& plan, const Layout& at,
                                  const Options& options) {
    // Sized up front, so each worker fills only the element of the index it claimed and needs no
    // lock, and the addresses stay valid for Lists.
    std::vector<Written> written(plan.size());
    std::atomic<size_t> next{0}, done{0};
    std::mutex mu;
    size_t failedAt = plan.size();
    std::string firstError;
    size_t total = plan.size();
    // Limits progress to roughly a hundred messages: 1000 bundles report every 10th, while fewer
    // than 200 report each one.
    size_t step = std::max<size_t>(1, total / 100);
    auto buildOne = [&](const PlannedBundle& b, Written& w, ScriptCompiler& compiler,
                        std::string& error) {
        std::vector<engine::BundleAsset> assets;
        assets.reserve(b.assets.size());
        for (auto& a : b.assets) {
            // Small files and scripts are read in one go; large ones are streamed by the writer.
            engine::BundleAsset asset{a.name, a.kind, {}, {}, a.fontSize};
            bool tooBig = false;
            // Scripts have no size limit because the compiler needs the whole text in memory.
            // Other assets above 1 MiB set tooBig and are passed on by path instead.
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
        // Empty bytes tell WriteArchives to take the bundle from its file, while md5 and size stay
        // valid for the lists.
        if (w.size > (1u << 20)) w.bytes = {};
        return true;
    };
    auto work = [&] {
        // Each worker has its own Lua state, because a state cannot be used by several threads at
        // once.
        ScriptCompiler compiler;
        for (size_t i; (i = next.fetch_add(1)) < total;) {
            std::string error;
            if (!buildOne(plan[i], written[i], compiler, error)) {
                std::lock_guard lock(mu);
                // Indices are handed out in rising order, so all bundles before a failed one have
                // already been claimed and run to their end. Keeping the lowest index therefore
                // reports the same bundle however the threads are timed.
                if (i < failedAt) {
                    failedAt = i;
                    firstError = error;
                }
                // Pushes the counter past the end so that no worker claims another bundle; those
                // already being built still finish.
                next = total;
            }
            size_t n = ++done;
            if (options.progress && (n % step == 0 || n == total)) {
                // The callback is called from the worker threads but one call at a time, so it
                // needs no lock of its own against other workers.
                std::lock_guard lock(mu);
                options.progress("bundles " + std::to_string(n) + "/" + std::to_string(total));
            }
        }
    };
    // Files of one folder are created under its lock: beyond a few writers threads only wait.
    unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs)
                                     : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // No more workers than bundles, but at least one even for an empty plan. The calling thread is
    // one of them, so jobs = 4 starts three threads.
    jobs = std::min<unsigned>(jobs, static_cast<unsigned>(std::max<size_t>(1, total)));
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    // Thrown only after the joins: destroying a thread that is still joinable would terminate the
    // process, and the workers refer to locals of this function.
    if (!firstError.empty()) throw PackError(firstError);
    return written;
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
                Written manifest, const Config& config, const Layout& at, Lists& lists) {
    std::string error;
    Written& m = lists.manifest;
    // Moved into lists before its address is taken, because byName is to point at the copy that
    // lives on.
    m = std::move(manifest);
    if (!engine::io::WriteFileAtomic((at.osDir / config.os).string(), m.bytes, &error))
        throw PackError(error);

    // Every file of the OS folder by name, the main bundle included.
    for (size_t i = 0; i < plan.size(); ++i)
        if (!plan[i].packaged) lists.byName[plan[i].name] = &written[i];
    lists.byName[config.os] = &m;
    // The map iterates by name, so equal content gives an identical text. Publish relies on this
    // when it compares the old and new lists as strings.
    for (auto& [n, w] : lists.byName) lists.fileList += FileListRecord(n, w->size, w->md5);
    WriteText(at.osDir / "fileList.txt", lists.fileList);
    WriteText(at.osDir / "version.txt", config.version);
}

// Packaged folder (channel file, the bytecode setting, first-run archive of the OS folder) and
// the optional APK-like archive.
void WriteArchives(const Config& config, const Layout& at, const Lists& lists,
                   const Options& options) {
    // The file holds the channel alone or "channel|content root", which is why LoadConfig keeps
    // "|" out of the channel.
    WriteText(at.packaged / "agent.txt", config.contentRoot.empty()
                                             ? config.channel
                                             : config.channel + "|" + config.contentRoot);
    // LuaJIT does not verify bytecode: the client loads it only where its packaged settings say so.
    if (config.luaBytecode)
        WriteText(at.packaged / "settings.toml", std::string(kBytecodeSetting) + " = true\n");
    std::vector<engine::ZipItem> items;
    items.push_back({config.os + "/", {}, {}, false});
    std::vector<std::string> osFiles;
    // The list and version files are not in byName, since the file list does not describe itself,
    // so they are added by hand before sorting.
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
            // The item only points at bytes owned by the written bundles or by lists, so both must
            // stay unchanged until WriteZip returns.
            item.viewData = it->second->bytes.data();
            item.viewSize = it->second->bytes.size();
        }
        if (n == "fileList.txt") {
            item.viewData = reinterpret_cast<const uint8_t*>(lists.fileList.data());
            item.viewSize = lists.fileList.size();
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
    // This has to follow the writing of the first-run archive, which lies in the packaged folder
    // and becomes part of this one.
    for (auto& f : FilesUnder(at.packaged))
        apk.push_back({"assets/" + Generic(f), {}, (at.packaged / f).string(), false});
    if (options.progress) options.progress("archive " + options.apk);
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
    // The archive name is joined to the staging and output paths and removed there by Publish, so
    // it is checked before anything is touched.
    if (!options.apk.empty() &&
        (!engine::IsSafeAssetName(options.apk) || options.apk.find('/') != std::string::npos))
        throw PackError(options.apk + ": the archive name must be a plain file name");
    Config config = LoadConfig(source);
    std::vector<PlannedBundle> plan = Plan(source, config);
    Layout at = Prepare(source, out, config);
    try {
        // (A future of std::async waits for its task when dropped, on failure too.)
        std::future<Written> manifest =
            std::async(std::launch::async, BuildManifest, std::cref(plan));
        std::vector<Written> written = WriteBundles(plan, at, options);
        Lists lists;
        // get() waits for the manifest task and rethrows its PackError here, inside the try block,
        // so the staging folder is cleaned up in that case as well.
        WriteLists(plan, written, manifest.get(), config, at, lists);
        WriteArchives(config, at, lists, options);
        Publish(config, at, lists, options);
    } catch (...) {
        std::error_code ec;
        // Uses the error code form, so trouble while cleaning up cannot replace the exception that
        // is about to be rethrown.
        fs::remove_all(at.stage, ec);
        throw;
    }
    return Report(plan, config, out);
}

}  // namespace pack
