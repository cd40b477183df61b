#include "engine/asset/BundleWriter.h"

#include <zip.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <ctime>

#include "engine/io/Files.h"

namespace engine {

namespace {

// 2001-01-01 00:00:00 UTC: inside the DOS date range, the same on every machine.
constexpr time_t kFixedTime = 978307200;

}  // namespace

namespace {

bool SafeNames(const std::vector<ZipItem>& items, std::string& why) {
    for (auto& it : items) {
        std::string n = it.name;
        if (!n.empty() && n.back() == '/') n.pop_back();
        if (!IsSafeAssetName(n)) {
            why = "unsafe entry name \"" + it.name + "\"";
            return false;
        }
    }
    return true;
}

// Adds every item to `z`; false with `why` on the first failure.
bool AddItems(zip_t* z, const std::vector<ZipItem>& items, std::string& why) {
    for (auto& it : items) {
        zip_int64_t idx;
        bool dir = !it.name.empty() && it.name.back() == '/';
        if (dir) {
            idx = zip_dir_add(z, it.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = it.viewData ? zip_source_buffer(z, it.viewData, it.viewSize, 0)
                                : it.sourceFile.empty()
                                    ? zip_source_buffer(z, it.data.data(), it.data.size(), 0)
                                    : zip_source_file(z, it.sourceFile.c_str(), 0, -1);
            if (!src) {
                why = it.name + ": " + zip_strerror(z);
                return false;
            }
            idx = zip_file_add(z, it.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (idx < 0) {
                zip_source_free(src);
                why = it.name + ": " + zip_strerror(z);
                return false;
            }
            zip_set_file_compression(z, idx, it.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        if (idx < 0) {
            why = it.name + ": " + zip_strerror(z);
            return false;
        }
        zip_file_set_mtime(z, idx, kFixedTime, 0);
        zip_file_set_external_attributes(z, idx, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>((dir ? 040755 : 0100644)) << 16);
    }
    return true;
}

const uint8_t kEmptyZip[22] = {0x50, 0x4b, 0x05, 0x06};

}  // namespace

bool ZipToMemory(const std::vector<ZipItem>& items, std::vector<uint8_t>& out, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    std::string why;
    if (!SafeNames(items, why)) return fail(why);
    if (items.empty()) {
        // libzip writes nothing for an empty archive: the end record alone is one.
        out.assign(kEmptyZip, kEmptyZip + sizeof kEmptyZip);
        return true;
    }
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!src) return fail(zip_error_strerror(&ze));
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    if (!z) {
        zip_source_free(src);
        zip_source_free(src);
        return fail(zip_error_strerror(&ze));
    }
    if (!AddItems(z, items, why) || zip_close(z) != 0) {
        if (why.empty()) why = zip_strerror(z);
        zip_discard(z);
        zip_source_free(src);
        return fail(why);
    }
    bool ok = zip_source_open(src) == 0;
    if (ok) {
        zip_source_seek(src, 0, SEEK_END);
        zip_int64_t size = zip_source_tell(src);
        zip_source_seek(src, 0, SEEK_SET);
        out.resize(size > 0 ? static_cast<size_t>(size) : 0);
        ok = size >= 0 && zip_source_read(src, out.data(), out.size()) == size;
        zip_source_close(src);
    }
    zip_source_free(src);
    return ok ? true : fail("cannot read the archive back from memory");
}

bool WriteZip(const std::string& path, const std::vector<ZipItem>& items, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = path + ": " + what;
        return false;
    };
    std::string why;
    if (!SafeNames(items, why)) return fail(why);
    if (items.empty()) {
        std::string e;
        if (!io::WriteFileAtomic(path, kEmptyZip, sizeof kEmptyZip, &e))
            return fail("cannot write (" + e + ")");
        return true;
    }
    // libzip writes the archive under a name of ours; it replaces `path` only when complete.
    io::AtomicFileWriter out;
    std::string e;
    if (!out.Reserve(path, &e)) return fail(e);
    const std::string& tmp = out.tempPath();
    {
        int zerr = 0;
        zip_t* z = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
        if (!z) {
            zip_error_t e;
            zip_error_init_with_code(&e, zerr);
            why = zip_error_strerror(&e);
            zip_error_fini(&e);
            return fail("cannot create (" + why + ")");
        }
        if (!AddItems(z, items, why) || zip_close(z) != 0) {
            if (why.empty()) why = zip_strerror(z);
            zip_discard(z);
            return fail(why);
        }
    }
    if (!out.Commit(&e)) return fail("cannot replace the file (" + e + ")");
    return true;
}

std::string BundleIndexJson(const std::vector<BundleAsset>& assets) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("assets");
    w.StartArray();
    for (auto& a : assets) {
        w.StartObject();
        w.Key("name");
        w.String(a.name.c_str(), static_cast<rapidjson::SizeType>(a.name.size()));
        w.Key("type");
        w.String(AssetKindName(a.kind));
        if (a.kind == AssetKind::Font && a.fontSize > 0) {
            w.Key("size");
            w.Int(a.fontSize);
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(sb.GetString(), sb.GetSize());
}

namespace {
std::vector<ZipItem> BundleItems(const std::vector<BundleAsset>& assets) {
    std::vector<ZipItem> items;
    items.reserve(assets.size() + 1);
    std::string index = BundleIndexJson(assets);
    // A one-asset index is a few dozen bytes: deflating it costs a compressor set-up per bundle
    // and saves nothing.
    bool deflateIndex = index.size() > 512;
    items.push_back(
        {"__bundle.json", std::vector<uint8_t>(index.begin(), index.end()), {}, deflateIndex});
    for (auto& a : assets) {
        bool packed = a.kind == AssetKind::Texture || a.kind == AssetKind::Audio;
        // WAV is raw PCM and shrinks well; only OGG is already compressed.
        if (a.kind == AssetKind::Audio) {
            bool ogg = a.data.size() >= 4
                           ? std::string(a.data.begin(), a.data.begin() + 4) == "OggS"
                           : a.sourceFile.size() > 4 &&
                                 a.sourceFile.compare(a.sourceFile.size() - 4, 4, ".ogg") == 0;
            packed = ogg;
        }
        ZipItem item{a.name, {}, a.sourceFile, !packed};
        if (a.sourceFile.empty()) item.viewData = a.data.data(), item.viewSize = a.data.size();
        items.push_back(std::move(item));
    }
    return items;
}
}  // namespace

bool WriteBundle(const std::string& path, const std::vector<BundleAsset>& assets,
                 std::string* error) {
    return WriteZip(path, BundleItems(assets), error);
}

bool BundleToMemory(const std::vector<BundleAsset>& assets, std::vector<uint8_t>& out,
                    std::string* error) {
    return ZipToMemory(BundleItems(assets), out, error);
}

}  // namespace engine
