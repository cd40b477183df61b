#include "engine/asset/BundleWriter.h"

#include <zip.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <ctime>

namespace engine {

namespace {

// 2001-01-01 00:00:00 UTC: inside the DOS date range, the same on every machine.
constexpr time_t kFixedTime = 978307200;

}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipItem>& items, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = path + ": " + what;
        return false;
    };
    for (auto& it : items) {
        std::string n = it.name;
        if (!n.empty() && n.back() == '/') n.pop_back();
        if (!IsSafeAssetName(n)) return fail("unsafe entry name \"" + it.name + "\"");
    }
    std::string tmp = path + ".tmp";
    std::remove(tmp.c_str());
    int zerr = 0;
    zip_t* z = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        return fail("cannot create (" + why + ")");
    }
    auto abort = [&](const std::string& what) {
        zip_discard(z);
        std::remove(tmp.c_str());
        return fail(what);
    };
    for (auto& it : items) {
        zip_int64_t idx;
        if (!it.name.empty() && it.name.back() == '/') {
            idx = zip_dir_add(z, it.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = it.sourceFile.empty()
                                    ? zip_source_buffer(z, it.data.data(), it.data.size(), 0)
                                    : zip_source_file(z, it.sourceFile.c_str(), 0, -1);
            if (!src) return abort(it.name + ": " + zip_strerror(z));
            idx = zip_file_add(z, it.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (idx < 0) {
                zip_source_free(src);
                return abort(it.name + ": " + zip_strerror(z));
            }
            zip_set_file_compression(z, idx, it.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        if (idx < 0) return abort(it.name + ": " + zip_strerror(z));
        zip_file_set_mtime(z, idx, kFixedTime, 0);
        bool dir = !it.name.empty() && it.name.back() == '/';
        zip_file_set_external_attributes(z, idx, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>((dir ? 040755 : 0100644)) << 16);
    }
    if (zip_close(z) != 0) {
        std::string why = zip_strerror(z);
        zip_discard(z);
        std::remove(tmp.c_str());
        return fail(why);
    }
    if (items.empty()) {
        // libzip writes nothing for an empty archive: write the end record itself.
        static const uint8_t kEmpty[22] = {0x50, 0x4b, 0x05, 0x06};
        FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f || std::fwrite(kEmpty, 1, sizeof kEmpty, f) != sizeof kEmpty) {
            if (f) std::fclose(f);
            return fail("cannot write");
        }
        std::fclose(f);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return fail("cannot replace the file");
    }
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

bool WriteBundle(const std::string& path, const std::vector<BundleAsset>& assets, std::string* error) {
    std::vector<ZipItem> items;
    items.reserve(assets.size() + 1);
    std::string index = BundleIndexJson(assets);
    items.push_back({"__bundle.json", std::vector<uint8_t>(index.begin(), index.end()), {}, true});
    for (auto& a : assets) {
        bool packed = a.kind == AssetKind::Texture || a.kind == AssetKind::Audio;
        // WAV is raw PCM and shrinks well; only OGG is already compressed.
        if (a.kind == AssetKind::Audio) {
            bool ogg = a.data.size() >= 4 ? std::string(a.data.begin(), a.data.begin() + 4) == "OggS"
                                          : a.sourceFile.size() > 4 &&
                                                a.sourceFile.compare(a.sourceFile.size() - 4, 4, ".ogg") == 0;
            packed = ogg;
        }
        items.push_back({a.name, a.data, a.sourceFile, !packed});
    }
    return WriteZip(path, items, error);
}

}  // namespace engine
