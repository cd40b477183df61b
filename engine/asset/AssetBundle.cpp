/*
 * Opens a ZIP archive with a __bundle.json index as an asset bundle and loads its assets on
 * demand. Open checks the whole index and builds the name tables; after that LoadAsset looks up an
 * entry, and BundleContents::Load reads, decodes and caches it. While decoding, the contents serve
 * as the source through which an asset finds others, in its own bundle, its dependencies or
 * another loaded bundle. Inner functions throw AssetError, while the public loading calls log the
 * failure and return null or nothing. Unload drops the contents, so methods that use them test for
 * null first.
 */
#include "engine/asset/AssetBundle.h"

#include <zip.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <fstream>

#include "engine/asset/AssetSource.h"
#include "engine/asset/Texture2D.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/files/Files.h"
#include "engine/io/Download.h"
#include "engine/io/ZipReader.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Assets};
}  // namespace

namespace engine {

namespace detail {

namespace {
// Never destroyed: bundles held by other static tables (the dev-content builder's) leave it
// from their destructors at exit, which may run after this file's statics are gone.
std::vector<AssetBundle*>& LoadedBundles() {
    // The pointers do not own their bundles: the constructor adds one, and Unload and the
    // destructor take it out again.
    static auto* all = new std::vector<AssetBundle*>;
    return *all;
}
}  // namespace

BundleContents::~BundleContents() {
    // Closes the archive without writing anything. The destructor body runs before the members go,
    // so the `bytes` buffer that the archive reads from is still there.
    if (archive) zip_discard(archive);
}

int BundleContents::Lookup(std::string_view name) const {
    // The tables are keyed in lower case, and a full name wins over a bare file name: "Icon.PNG"
    // first looks for an entry with that whole name, then finds "ui/icon.png" by its last part.
    std::string key = ToLower(name);
    if (auto it = byFullName.find(key); it != byFullName.end()) return it->second;
    if (auto it = byFileName.find(key); it != byFileName.end()) return it->second;
    return -1;
}

std::vector<uint8_t> BundleContents::ReadEntry(const BundleEntry& e) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, e.zipIndex, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw AssetError(path + ": " + e.file + ": cannot read entry");
    // The stated size is checked before a buffer of that size is allocated.
    if (st.size > io::MaxEntryBytes()) {
        // The caller logs the failure of this entry; the message names archive, entry and limit.
        throw AssetError(io::EntryLimitMessage(path, e.file, st.size, true));
    }
    zip_file_t* f = zip_fopen_index(archive, e.zipIndex, 0);
    if (!f) throw AssetError(path + ": " + e.file + ": " + zip_strerror(archive));
    std::vector<uint8_t> out(st.size);
    // An empty entry skips this read but still goes through the one below, so its end is checked
    // too.
    zip_int64_t got = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
    uint8_t extra;
    // Reading past the end makes libzip verify the CRC of the whole entry.
    zip_int64_t more = got == static_cast<zip_int64_t>(out.size()) ? zip_fread(f, &extra, 1) : 0;
    // Copied before zip_fclose, which frees the file handle that the message comes from.
    std::string why = got < 0 || more < 0 ? zip_file_strerror(f) : "";
    zip_fclose(f);
    // Catches a short read, a read error, a failed CRC (`more` is -1) and an entry longer than its
    // stated size (`more` is 1).
    if (got != static_cast<zip_int64_t>(out.size()) || more != 0)
        throw AssetError(path + ": " + e.file + ": damaged entry" +
                         (why.empty() ? "" : " (" + why + ")"));
    return out;
}

// `index` must come from one of the lookups, as it is not checked here.
Ref<Object> BundleContents::Load(int index, AssetKind kind) {
    auto key = std::make_pair(index, kind);
    // A cached handle that tests false, as one to a destroyed asset does, counts as a miss, and
    // the asset is decoded afresh.
    if (auto it = loaded.find(key); it != loaded.end() && it->second) return it->second;
    auto& e = entries[static_cast<size_t>(index)];
    // Texts too: a picture's bytes are no text asset (LoadText reads any entry's bytes).
    if (kind != e.kind)
        throw AssetError(path + ": asset " + e.name + " is a " + AssetKindName(e.kind) +
                         ", not a " + AssetKindName(kind));
    Ref<Object> obj;
    try {
        // Passing these contents as the source lets an atlas load its texture through Find, which
        // can re-enter Load. It needs the contents to be owned by a shared_ptr, as Open makes
        // them.
        obj = DecodeAsset(e.name, kind, ReadEntry(e), e.fontSize, shared_from_this());
    } catch (const AssetError& err) {
        std::string what = err.what();
        // Errors from ReadEntry already begin with the archive path, those from decoding begin
        // with the asset name; the path is added just where it is absent.
        throw AssetError(what.rfind(path, 0) == 0 ? what : path + ": " + what);
    }
    // Looked up anew, not through an iterator kept from above, because decoding may have added
    // other assets to the cache.
    loaded[key] = obj;
    return obj;
}

int BundleContents::LookupReference(std::string_view name) const {
    if (int i = Lookup(name); i >= 0) return i;
    // Templates often name assets as Resources paths ("Textures/white"): a trailing part of
    // the asset's path, at a folder boundary, with or without its extension.
    std::string key = ToLower(name);
    // An empty key would match any name that ends in a slash, since comparing zero characters
    // succeeds.
    if (key.empty()) return -1;
    // The slash test keeps matches to whole folder names: "textures/white" fits
    // "assets/textures/white" but not "assets/mytextures/white". The size test comes first and
    // keeps the index of that slash in range.
    auto tailMatches = [&](std::string_view full) {
        return full.size() > key.size() &&
               full.compare(full.size() - key.size(), key.size(), key) == 0 &&
               full[full.size() - key.size() - 1] == '/';
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string full = ToLower(entries[i].name);
        std::string_view stem(full);
        size_t dot = stem.rfind('.');
        size_t slash = stem.rfind('/');
        // A dot counts as the start of an extension only after the last slash, so "v1.2/white"
        // keeps its full name.
        if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
            stem = stem.substr(0, dot);
        // With several matches the entry listed first in the index wins.
        if (tailMatches(full) || tailMatches(stem) || stem == key) return static_cast<int>(i);
    }
    return -1;
}

Ref<Object> BundleContents::Find(std::string_view name, AssetKind kind) {
    // The first bundle with a matching name settles the search here and among the dependencies: if
    // that entry has another kind or is damaged, Load throws and later places are not tried.
    if (int i = LookupReference(name); i >= 0) return Load(i, kind);
    for (auto& w : dependencies)
        if (auto dep = w.lock())
            if (int i = dep->LookupReference(name); i >= 0) return dep->Load(i, kind);
    for (AssetBundle* b : LoadedBundles()) {
        // Other bundles are matched by Lookup alone, without the trailing-path rule. Asking Find
        // first avoids an error line for each bundle that lacks the name, and a failed LoadAsset
        // returns null, so the search goes on.
        if (b->isUnloaded() || b->Find(name) < 0) continue;
        if (auto a = b->LoadAsset(name, kind)) return a;
    }
    return nullptr;
}

void BundleContents::ReleaseTemplates() {
    // Templates hold these contents to resolve their references; dropping the cache's hold on
    // them breaks the cycle once the bundle is gone (assets they loaded stay cached).
    for (auto it = loaded.begin(); it != loaded.end();)
        it = it->first.second == AssetKind::Prefab ? loaded.erase(it) : std::next(it);
}

void BundleContents::DestroyLoaded() {
    // Marking comes before the clear, so that handles held outside the cache see the asset as
    // destroyed.
    for (auto& [k, obj] : loaded)
        if (obj) DestroyAsset(obj.get());
    loaded.clear();
}

}  // namespace detail

namespace {

using detail::BundleContents;

std::shared_ptr<BundleContents> Open(std::vector<uint8_t> bytes, const std::string& path) {
    auto c = std::make_shared<BundleContents>();
    c->path = path;
    // The archive reads straight from this buffer, so the bytes move into the contents before the
    // source is made and must stay unchanged while the archive is open. The 0 passed below leaves
    // their freeing to the vector.
    c->bytes = std::move(bytes);
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* src = zip_source_buffer_create(c->bytes.data(), c->bytes.size(), 0, &zerr);
    if (!src) {
        std::string why = zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        throw AssetError(path + ": " + why);
    }
    c->archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!c->archive) {
        // The archive takes over the source only when opening succeeds; after a failure it still
        // has to be freed here.
        zip_source_free(src);
        std::string why = zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        throw AssetError(path + ": not a readable bundle archive (" + why + ")");
    }
    zip_error_fini(&zerr);

    zip_int64_t indexAt = zip_name_locate(c->archive, "__bundle.json", 0);
    if (indexAt < 0) throw AssetError(path + ": no __bundle.json index");
    // A made-up entry lets the index pass through ReadEntry, with the same size limit and CRC
    // check as an asset.
    detail::BundleEntry indexEntry{"__bundle.json", "__bundle.json", AssetKind::Text, 0, indexAt};
    auto indexBytes = c->ReadEntry(indexEntry);
    rapidjson::Document d;
    std::string why;
    if (!json::Parse(
            d,
            std::string_view(reinterpret_cast<const char*>(indexBytes.data()), indexBytes.size()),
            &why))
        throw AssetError(path + ": __bundle.json is not valid JSON (" + why + ")");
    if (!d.IsObject()) throw AssetError(path + ": __bundle.json is not a JSON object");
    const rapidjson::Value& root = d;  // const: its member iterators compare unambiguously
    auto assets = root.FindMember("assets");
    if (assets == root.MemberEnd() || !assets->value.IsArray())
        throw AssetError(path + ": __bundle.json has no \"assets\" array");
    // One bad entry refuses the whole bundle: the throw releases `c`, whose destructor closes the
    // archive.
    for (auto& a : assets->value.GetArray()) {
        if (!a.IsObject() || !a.HasMember("name") || !a["name"].IsString())
            throw AssetError(path + ": __bundle.json: an asset has no name");
        detail::BundleEntry e;
        e.name = a["name"].GetString();
        e.file = e.name;
        // "file" is the name inside the archive where it differs from the asset name; a value that
        // is not a string is ignored.
        if (auto f = a.FindMember("file"); f != a.MemberEnd() && f->value.IsString())
            e.file = f->value.GetString();
        if (!IsSafeAssetName(e.name) || !IsSafeAssetName(e.file))
            throw AssetError(path + ": __bundle.json: unsafe asset name \"" + e.name + "\"");
        std::string type =
            a.HasMember("type") && a["type"].IsString() ? a["type"].GetString() : "text";
        if (!ParseAssetKind(type, e.kind))
            throw AssetError(path + ": __bundle.json: asset " + e.name + " has unknown type \"" +
                             type + "\"");
        if (auto s = a.FindMember("size"); s != a.MemberEnd()) {
            // Goes into fontSize, which DecodeAsset reads for fonts alone. A fraction such as 12.5
            // is refused here, zero or less when the font is decoded.
            if (!s->value.IsInt())
                throw AssetError(path + ": __bundle.json: asset " + e.name + ": bad size");
            e.fontSize = s->value.GetInt();
        }
        e.zipIndex = zip_name_locate(c->archive, e.file.c_str(), 0);
        if (e.zipIndex < 0)
            throw AssetError(path + ": __bundle.json names " + e.file +
                             ", which the archive does not hold");
        // Both tables store the position the entry is about to take in `entries`, so that list
        // must not be reordered or shortened later.
        int i = static_cast<int>(c->entries.size());
        std::string lower = detail::ToLower(e.name);
        // Compared in lower case, so "A.png" and "a.png" count as the same asset.
        if (!c->byFullName.emplace(lower, i).second)
            throw AssetError(path + ": __bundle.json lists " + e.name + " twice");
        // emplace keeps the earlier value: with "ui/icon.png" listed before "hud/icon.png",
        // "icon.png" means the first.
        c->byFileName.emplace(std::string(detail::FileNamePart(lower)), i);
        c->entries.push_back(std::move(e));
    }
    return c;
}

}  // namespace

AssetBundle::AssetBundle(std::string path, std::shared_ptr<BundleContents> contents)
    : Object(std::string(detail::FileNamePart(path))),
      path_(std::move(path)),
      contents_(std::move(contents)) {
    // A copy, so GetAllAssetNames still answers after Unload has dropped the contents.
    for (auto& e : contents_->entries) names_.push_back(e.name);
    detail::LoadedBundles().push_back(this);
}

AssetBundle::~AssetBundle() {
    // Without this, cached prefabs and the contents would keep each other alive. After Unload
    // contents_ is null and the bundle is off the list, so the rest does nothing.
    if (contents_) contents_->ReleaseTemplates();
    auto& all = detail::LoadedBundles();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Ref<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
    try {
        if (path.rfind("jar:", 0) == 0) {
            // Inside the application package (Android's packaged folder): a local read.
            auto read = Download::Get(path);
            // The result is read at once with no waiting, so a read that has not finished counts
            // as a failure.
            if (!read->isDone() || !read->error().empty())
                throw AssetError(path + ": no such bundle file (" + read->error() + ")");
            return Ref<AssetBundle>(new AssetBundle(path, Open(read->bytes(), path)));
        }
        if (!io::FileExists(path)) throw AssetError(path + ": no such bundle file");
        std::vector<uint8_t> bytes;
        if (!io::ReadFile(path, bytes)) throw AssetError(path + ": cannot read the bundle file");
        return Ref<AssetBundle>(new AssetBundle(path, Open(std::move(bytes), path)));
    } catch (const std::exception& e) {
        kLog.Error(e.what());
        if (error) *error = e.what();
        return nullptr;
    }
}

Ref<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes, std::string name,
                                             std::string* error) {
    try {
        // Opened in its own statement because `name` is moved from next; argument order is
        // unspecified, and in one expression Open could see an emptied name.
        auto contents = Open(std::move(bytes), name);
        return Ref<AssetBundle>(new AssetBundle(std::move(name), std::move(contents)));
    } catch (const std::exception& e) {
        kLog.Error(e.what());
        if (error) *error = e.what();
        return nullptr;
    }
}

const std::vector<std::string>& AssetBundle::GetAllAssetNames() const { return names_; }

int AssetBundle::Find(std::string_view name) const {
    // Gives -1 after Unload, so callers that test for a negative index need no null check of their
    // own.
    return contents_ ? contents_->Lookup(name) : -1;
}

bool AssetBundle::Contains(std::string_view name) const { return Find(name) >= 0; }

std::optional<AssetKind> AssetBundle::KindOf(std::string_view name) const {
    int i = Find(name);
    if (i < 0) return std::nullopt;
    return contents_->entries[static_cast<size_t>(i)].kind;
}

// Uses the plain Lookup, so a trailing part of a path that an asset reference may use does not
// work here, apart from the bare file name.
Ref<Object> AssetBundle::LoadAsset(std::string_view name, AssetKind kind) {
    if (!contents_) {
        kLog.Error("{}: LoadAsset {} after the bundle was unloaded", path_, name);
        return nullptr;
    }
    int i = contents_->Lookup(name);
    if (i < 0) {
        kLog.Error("{}: no asset {}", path_, name);
        return nullptr;
    }
    try {
        return contents_->Load(i, kind);
    } catch (const std::exception& e) {
        kLog.Error(e.what());
        return nullptr;
    }
}

Ref<Object> AssetBundle::mainAsset() {
    if (!contents_ || contents_->entries.empty()) return nullptr;
    // Taking name and kind from the same entry means the kind check in Load cannot fail.
    return LoadAsset(contents_->entries.front().name, contents_->entries.front().kind);
}

Ref<Texture2D> AssetBundle::MainTexture() {
    if (!contents_ || contents_->entries.empty()) return nullptr;
    return LoadAsset<Texture2D>(contents_->entries.front().name);
}

// Goes around both the kind check and the cache: any entry can be read, and each call unpacks it
// again.
std::optional<std::vector<uint8_t>> AssetBundle::LoadBytes(std::string_view name) {
    int i = Find(name);
    if (i < 0) return std::nullopt;
    try {
        return contents_->ReadEntry(contents_->entries[static_cast<size_t>(i)]);
    } catch (const std::exception& e) {
        kLog.Error(e.what());
        return std::nullopt;
    }
}

std::optional<std::string> AssetBundle::LoadText(std::string_view name) {
    auto b = LoadBytes(name);
    if (!b) return std::nullopt;
    return std::string(b->begin(), b->end());
}

void AssetBundle::SetDependencies(std::vector<Ref<AssetBundle>> deps) {
    if (!contents_) return;
    contents_->dependencies.clear();
    // Stores the contents, not the bundles, replacing the earlier list. Null and already unloaded
    // bundles are left out.
    for (auto& d : deps)
        if (d && d->contents_) contents_->dependencies.push_back(d->contents_);
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!contents_) return;
    // With false, assets still held elsewhere stay usable. This has to run before the reset below,
    // which gives up the cache; a second Unload returns at the top.
    if (unloadAllLoadedObjects) contents_->DestroyLoaded();
    contents_->ReleaseTemplates();
    contents_.reset();
    auto& all = detail::LoadedBundles();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
    // Returned as a copy, so a caller can unload bundles while walking the list.
    return detail::LoadedBundles();
}

}  // namespace engine
