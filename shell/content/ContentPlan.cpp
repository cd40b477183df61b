/*
 * Turns a content source into an ordered list of bundles. LoadConfig reads pack.toml and checks
 * each value on its own; Plan then expands the specs against the files on disk, checks the
 * resulting names and dependencies together, and sorts the bundles so that dependencies come
 * first. Problems are reported by throwing PackError, so a caller gets a complete plan or none.
 * Files are walked in sorted order, so the same source gives the same plan on each run.
 */
#include "shell/content/ContentPlan.h"

#include <toml++/toml.h>

#include <algorithm>
#include <functional>
#include <map>

#include "engine/asset/Resources.h"
#include "engine/files/Files.h"
#include "engine/files/TomlText.h"

namespace fs = std::filesystem;

namespace pack {

namespace {

std::string Lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The bundle name key: lower case, "/" -> "_".
std::string Key(std::string s) {
    // For example, "UI/Main" becomes "ui_main".
    s = Lower(std::move(s));
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
}

// The size test comes first, because the subtraction would wrap around for a string shorter than
// the suffix.
bool EndsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Forward slashes on every platform, so names and sort order do not depend on where the plan is
// made.
std::string Generic(const fs::path& p) { return p.generic_string(); }

}  // namespace

std::vector<fs::path> FilesUnder(const fs::path& dir) {
    // Sorted by their generic form, computed once per file rather than in every comparison.
    std::vector<std::pair<std::string, fs::path>> found;
    // With an error code the iterator does not throw: a folder that cannot be opened gives an
    // empty list. Plan therefore tests the folder itself before calling this.
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::string name = p.filename().string();
        if (!name.empty() && name[0] == '.') {
            // Skipping the entry alone would still descend into a hidden folder, so recursion is
            // switched off for it as well.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // Must come before the regular-file test, which follows links and would accept a link to a
        // file.
        if (it->is_symlink(ec)) continue;
        if (it->is_regular_file(ec)) {
            fs::path rel = p.lexically_relative(dir);
            // std::move is only a cast here, so Generic(rel) still reads the full path before the
            // pair takes it over.
            found.emplace_back(Generic(rel), std::move(rel));
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> out;
    out.reserve(found.size());
    for (auto& [key, rel] : found) out.push_back(std::move(rel));
    return out;
}

engine::AssetKind KindOfFile(const std::string& file) { return engine::KindOfFile(file); }

Config LoadConfig(const fs::path& source) {
    fs::path file = source / "pack.toml";
    std::string where = file.string();
    if (!fs::exists(file)) throw PackError(where + ": no such file");
    std::string readError;
    std::optional<std::string> text = engine::io::ReadText(where, &readError);
    if (!text) throw PackError(where + ": " + readError);
    if (std::string problem = engine::io::TomlTextProblem(*text); !problem.empty())
        throw PackError(where + ":" + problem);
    toml::table t;
    try {
        t = toml::parse(*text, where);
    } catch (const toml::parse_error& e) {
        throw PackError(where + ":" + std::to_string(e.source().begin.line) + ": " +
                        std::string(e.description()));
    }
    Config c;
    // Copies a string value if the key is there. A missing key leaves the target untouched, which
    // is how the defaults in Config and BundleSpec survive; a value of another type is an error.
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
    // These checks run on the defaults too. The channel may hold neither "/" nor "|", while the os
    // value is tested for "/" only.
    if (c.channel.empty() || !engine::IsSafeAssetName(c.channel) ||
        c.channel.find('/') != std::string::npos || c.channel.find('|') != std::string::npos)
        throw PackError(where + ": channel must be a plain folder name");
    if (c.os.empty() || !engine::IsSafeAssetName(c.os) || c.os.find('/') != std::string::npos)
        throw PackError(where + ": os must be a plain folder name");
    // Digits only, so "1.2" and "-1" are refused. The value stays a string, and leading zeros are
    // kept.
    if (c.version.empty() || c.version.find_first_not_of("0123456789") != std::string::npos)
        throw PackError(where + ": version must be a decimal number, not \"" + c.version + "\"");
    // Null both when the key is missing and when it is not an array, so the two cases share one
    // message. An empty array passes and gives a config without bundles.
    auto* arr = t.get_as<toml::array>("bundle");
    if (!arr) throw PackError(where + ": no [[bundle]] tables");
    int i = 0;
    for (auto& node : *arr) {
        // Raised before use, so messages count bundles from 1.
        ++i;
        auto* tb = node.as_table();
        std::string ctx = "bundle " + std::to_string(i) + ": ";
        if (!tb) throw PackError(where + ": " + ctx + "not a table");
        BundleSpec b;
        str(*tb, "name", b.name, ctx);
        str(*tb, "folder", b.folder, ctx);
        str(*tb, "mode", b.mode, ctx);
        str(*tb, "main", b.main, ctx);
        // Has to sit between reading the mode and reading the suffix: it needs the first, and lets
        // an explicit suffix, even an empty one, replace the default.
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
                // Dependencies go through the same Key as bundle names, so "UI/Main" finds the
                // bundle "ui_main". For a generated bundle the entry must include its suffix,
                // since the lookup in Plan compares whole names.
                b.deps.push_back(Key(dn.as_string()->get()));
            }
        }
        if (b.folder.empty()) throw PackError(where + ": " + ctx + "folder is missing");
        if (b.mode != "folder" && b.mode != "each" && b.mode != "lua")
            throw PackError(where + ": " + ctx +
                            "mode must be \"folder\", \"each\" or \"lua\", not \"" + b.mode + "\"");
        // Only this mode takes the bundle name from the spec; "each" and "lua" build theirs from
        // the paths.
        if (b.mode == "folder" && b.name.empty())
            throw PackError(where + ": " + ctx + "name is missing");
        std::string label = b.name.empty() ? b.folder : b.name;
        for (const std::string* n : {&b.folder, &b.name, &b.main})
            if (!n->empty() && !engine::IsSafeAssetName(*n))
                throw PackError(where + ": bundle " + label + ": unsafe name \"" + *n + "\"");
        // Keeps a suffix from adding a folder level to the name. The finished name, suffix
        // included, is checked again in Plan.
        if (b.suffix.find('/') != std::string::npos || b.suffix.find('\\') != std::string::npos)
            throw PackError(where + ": bundle " + label + ": unsafe suffix \"" + b.suffix + "\"");
        c.bundles.push_back(std::move(b));
    }
    return c;
}

std::vector<PlannedBundle> Plan(const fs::path& source, const Config& config) {
    std::string where = (source / "pack.toml").string();
    std::vector<PlannedBundle> declared;
    // Builds one asset from a file path relative to the spec's folder. In "lua" mode with folder
    // "Lua", the file "game/Hello.lua" gets the name "assets/lua/game/hello.lua.bytes" and the
    // chunk "@game/Hello.lua". The name is lower case and includes the folder; the chunk keeps its
    // case and leaves the folder out.
    auto assetOf = [&](const BundleSpec& s, const fs::path& rel) {
        PlannedAsset a;
        fs::path full = fs::path(s.folder) / rel;
        a.file = source / full;
        // Taken from the source file's own name, so the ".bytes" added below has no influence on
        // the kind.
        a.kind = KindOfFile(rel.string());
        a.name = "assets/" + Lower(Generic(full));
        if (s.mode == "lua" && EndsWith(a.name, ".lua")) a.name += ".bytes";
        if (a.kind == engine::AssetKind::Font) a.fontSize = s.fontSize;
        if (EndsWith(Lower(rel.filename().string()), ".lua")) {
            a.chunk = "@" + Generic(rel);
            // Both conditions are needed: a .lua file in a "folder" or "each" bundle stays source
            // text even when bytecode is switched on.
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
        // A folder without files still makes a bundle here, though an empty one; the other two
        // modes make none.
        if (s.mode == "folder") {
            PlannedBundle b{Key(s.name), {}, s.deps, s.packaged};
            for (auto& f : files) b.assets.push_back(assetOf(s, f));
            if (!s.main.empty()) {
                // Compares the path as written on disk, case included, not the lower-case asset
                // name.
                auto it =
                    std::find_if(b.assets.begin(), b.assets.end(), [&](const PlannedAsset& a) {
                        return Generic(a.file.lexically_relative(dir)) == s.main;
                    });
                if (it == b.assets.end())
                    throw PackError(where + ": bundle " + s.name + ": main file " + s.main +
                                    " is not in " + s.folder);
                // Moves the main file to the front and keeps the others in sorted order: a, b,
                // main, c becomes main, a, b, c.
                std::rotate(b.assets.begin(), it, it + 1);
            }
            declared.push_back(std::move(b));
        } else if (s.mode == "each") {
            for (auto& f : files) {
                // Folder "UI" with file "Shop/Main.prefab" gives "ui_shop_main" plus the suffix.
                // Two files that differ only in extension get the same name and are refused below
                // as made twice.
                fs::path noExt = fs::path(s.folder) / f;
                noExt.replace_extension();
                declared.push_back(
                    {Key(Generic(noExt)) + s.suffix, {assetOf(s, f)}, s.deps, s.packaged});
            }
        } else {  // lua: one bundle per folder, named after the folder below the scripts' root
            // Files directly in the root go to "lua" plus the suffix, those in "game/ui" to
            // "lua_game_ui" plus the suffix. Subfolders are separate bundles, not part of their
            // parent's. The map hands the groups on in name order.
            std::map<std::string, PlannedBundle> groups;
            for (auto& f : files) {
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
        if (!engine::IsSafeAssetName(declared[i].name) || declared[i].name == config.os)
            throw PackError(where + ": bundle name \"" + declared[i].name + "\" is not usable");
        if (!index.emplace(declared[i].name, i).second)
            throw PackError(where + ": bundle " + declared[i].name + " is made twice");
    }
    // Runs once the index is complete, so a bundle may depend on one declared after it. Both sides
    // must agree on the packaged flag, whichever way the dependency points.
    for (auto& b : declared)
        for (auto& d : b.deps) {
            auto it = index.find(d);
            if (it == index.end())
                throw PackError(where + ": bundle " + b.name + " depends on unknown bundle " + d);
            if (declared[it->second].packaged != b.packaged)
                throw PackError(where + ": bundle " + b.name + " depends on " + d +
                                " across the packaged folder");
        }
    // 0 is not visited yet, 1 is on the current path, 2 is finished. Meeting a 1 again means a
    // cycle; meeting a 2 needs no work.
    std::vector<int> state(declared.size(), 0);
    std::vector<PlannedBundle> ordered;
    std::vector<std::string> path;
    // Depth-first: a bundle is appended only after all its dependencies have been. The path holds
    // copies of the names, and its tail becomes the error text: a needing b and b needing a gives
    // "a -> b -> a". A bundle that depends on itself is caught the same way.
    std::function<void(size_t)> visit = [&](size_t i) {
        state[i] = 1;
        path.push_back(declared[i].name);
        for (auto& d : declared[i].deps) {
            size_t j = index[d];
            if (state[j] == 1) {
                std::string cycle;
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
    // Starting in declaration order keeps that order wherever dependencies allow: with a needing
    // c, the declared a, b, c come out as c, a, b.
    for (size_t i = 0; i < declared.size(); ++i)
        if (state[i] == 0) visit(i);
    return ordered;
}

}  // namespace pack
