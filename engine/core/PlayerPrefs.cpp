/*
 * Holds one process-wide map of typed preference values and mirrors it to a single JSON object on
 * disk. Open fills the map from the file; the getters and setters then work on memory alone, and a
 * change just raises a dirty flag. FlushIfDirty turns that flag into a Save, which writes the
 * whole map and lowers the flag once the write has succeeded. A value keeps the kind it was set
 * with, in memory and across a save and reload.
 */
#include "engine/core/PlayerPrefs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <variant>

#include <rapidjson/document.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "engine/core/Json.h"

#include "engine/core/Log.h"
#include "engine/files/Files.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Core};
}  // namespace

namespace engine {
namespace {

using Value = std::variant<int, float, std::string>;
struct Store {
    std::string path;
    std::map<std::string, Value> values;
    // Set while the map may differ from the file; Open can also set it when the file needs
    // rewriting.
    bool dirty = false;
};
Store& S() {
    static Store s;
    return s;
}

}  // namespace

// Replaces the whole store, so unsaved changes are dropped. The path is stored before the read, so
// when the file is missing a later Save still knows where to write.
void PlayerPrefs::Open(const std::string& file) {
    Store& s = S();
    s.path = file;
    s.values.clear();
    s.dirty = false;
    auto read = io::ReadText(file);
    if (!read) return;
    std::string text = std::move(*read);
    rapidjson::Document doc;
    if (!json::Parse(doc, text) || !doc.IsObject()) {
        kLog.Error("PlayerPrefs: {} is not a valid preference file; starting empty", file);
        s.dirty = true;  // the next save replaces it
        return;
    }
    // Through a const value: its member iterators compare unambiguously.
    for (auto& m : std::as_const(doc).GetObject()) {
        std::string key = m.name.GetString();
        const auto& v = m.value;
        if (v.IsInt()) {
            s.values[key] = v.GetInt();
        } else if (v.IsNumber()) {
            // Takes the numbers that do not fit an int: 2.5, but also 3000000000, which becomes a
            // float.
            s.values[key] = static_cast<float>(v.GetDouble());
        } else if (v.IsString()) {
            s.values[key] = std::string(v.GetString(), v.GetStringLength());
        } else if (v.IsObject() && v.HasMember("f") && v["f"].IsNumber()) {
            s.values[key] = static_cast<float>(v["f"].GetDouble());
        }
    }
    // Entries of another kind were left out: the next save writes the file as it is kept.
    if (s.values.size() != doc.MemberCount()) s.dirty = true;
}

const std::string& PlayerPrefs::FilePath() { return S().path; }

void PlayerPrefs::SetInt(const std::string& key, int value) {
    S().values[key] = value;
    S().dirty = true;
}
// The stored kind must match: a key last written by SetFloat or SetString yields defaultValue
// here, with no conversion. The other getters follow the same rule.
int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    auto it = S().values.find(key);
    if (it == S().values.end()) return defaultValue;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return defaultValue;
}
void PlayerPrefs::SetFloat(const std::string& key, float value) {
    S().values[key] = value;
    S().dirty = true;
}
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    auto it = S().values.find(key);
    if (it == S().values.end()) return defaultValue;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return defaultValue;
}
void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    S().values[key] = value;
    S().dirty = true;
}
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    auto it = S().values.find(key);
    if (it == S().values.end()) return defaultValue;
    if (auto* str = std::get_if<std::string>(&it->second)) return *str;
    return defaultValue;
}
bool PlayerPrefs::HasKey(const std::string& key) { return S().values.count(key) > 0; }
void PlayerPrefs::DeleteKey(const std::string& key) {
    // Deleting an absent key leaves the flag alone, so it causes no write.
    if (S().values.erase(key)) S().dirty = true;
}
void PlayerPrefs::DeleteAll() {
    S().values.clear();
    S().dirty = true;
}

bool PlayerPrefs::Save() {
    Store& s = S();
    // Without a path the values live in memory only. This counts as success, and lowering the flag
    // keeps FlushIfDirty from coming back here until the next change.
    if (s.path.empty()) {
        s.dirty = false;
        return true;
    }
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    for (auto& [k, v] : s.values) {
        w.Key(k.c_str(), static_cast<rapidjson::SizeType>(k.size()));
        if (auto* i = std::get_if<int>(&v)) {
            w.Int(*i);
        } else if (auto* f = std::get_if<float>(&v)) {
            // Floats are tagged so that 2.0f reads back as a float, not an int.
            w.StartObject();
            w.Key("f");
            w.Double(*f);
            w.EndObject();
        } else {
            // The remaining kind of the variant is the string, so this get cannot throw.
            auto& str = std::get<std::string>(v);
            w.String(str.c_str(), static_cast<rapidjson::SizeType>(str.size()));
        }
    }
    w.EndObject();
    std::string error;
    if (!io::WriteFileAtomic(s.path, sb.GetString(), sb.GetSize(), &error)) {
        kLog.Error("PlayerPrefs: {}", error);
        return false;
    }
    s.dirty = false;
    return true;
}

void PlayerPrefs::FlushIfDirty() {
    // A failed write is logged by Save() and stays dirty: the next frame tries again.
    if (S().dirty) (void)Save();
}

}  // namespace engine
