#pragma once
// Module loader: a searcher in package.loaders that finds `require`d modules either as loose
// files in a list of folders or, in bundle mode, only in registered script bundles.
//
// Loose files: "mod.sub.name" -> "<folder>/mod/sub/name.lua", folders in the order added.
// Bundles: "folder/sub/name" (dots stand for "/") -> bundle key "lua_folder_sub" (lower case,
// "/" -> "_"), text asset "name.lua.bytes"; a module without folder part ("StartUp") comes
// from the bundle "lua". A trailing ".lua" in the module name is not doubled.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace lua {

// A loaded script bundle; the bundle manager implements it.
class ScriptBundle {
public:
    virtual ~ScriptBundle() = default;
    // Reads the text asset of that name (matching as real bundles do); false when absent.
    virtual bool ReadText(std::string_view assetName, std::string& out) = 0;
};

// A bundle held in memory (tests, development tools): asset name -> text, exact names.
class MemoryBundle : public ScriptBundle {
public:
    MemoryBundle() = default;
    explicit MemoryBundle(std::map<std::string, std::string, std::less<>> assets)
        : assets_(std::move(assets)) {}
    void Add(std::string name, std::string text) { assets_[std::move(name)] = std::move(text); }
    bool ReadText(std::string_view assetName, std::string& out) override;

private:
    std::map<std::string, std::string, std::less<>> assets_;
};

class Loader {
public:
    // Bundle mode: set before the state is created; modules then come only from bundles.
    void SetBundleMode(bool on) { bundleMode_ = on; }
    bool BundleMode() const { return bundleMode_; }
    // Modules load as Lua source only: LuaJIT does not verify bytecode, and a damaged or
    // hostile chunk corrupts memory. Trusting the content completely allows binary chunks.
    void SetTrustBytecode(bool on) { trustBytecode_ = on; }
    bool TrustBytecode() const { return trustBytecode_; }
    void AddSearchPath(std::string folder);
    void ClearSearchPaths() { folders_.clear(); }
    const std::vector<std::string>& SearchPaths() const { return folders_; }
    void AddBundle(std::string key, std::shared_ptr<ScriptBundle> bundle);
    bool HasBundle(std::string_view key) const;

    struct Found {
        std::string code;
        std::string chunkName;  // "@ui/panels/Main.lua"
    };
    // Finds a module's code; on failure `tried` lists every place looked at, one per line
    // in Lua's searcher style ("\n\tno file '...'").
    bool Find(std::string_view module, Found& found, std::string& tried) const;

    // Naming rule of bundle mode.
    static std::string BundleKey(std::string_view module);
    static std::string AssetName(std::string_view module);
    // "mod.sub.name" or "mod/sub/name.lua" -> "mod/sub/name" (no extension).
    static std::string ModulePath(std::string_view module);

    // Installs the searcher into package.loaders of L (after the preload searcher; the file
    // and C searchers are removed, package.path and package.cpath emptied).
    void Install(lua_State* L);

private:
    bool bundleMode_ = false;
    bool trustBytecode_ = false;
    std::vector<std::string> folders_;
    std::vector<std::pair<std::string, std::shared_ptr<ScriptBundle>>> bundles_;
};

}  // namespace lua
