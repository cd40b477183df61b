#pragma once
// Small helpers for the protocol's JSON: quoted strings and reading request fields with
// defaults, so a field of the wrong type reads as absent instead of asserting.

#include <cmath>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace lua::debug::json {

// `text` as a JSON string literal, quotes included (invalid UTF-8 is replaced).
std::string Quote(std::string_view text);

inline const rapidjson::Value* Member(const rapidjson::Value& v, const char* name) {
    if (!v.IsObject()) return nullptr;
    auto it = v.FindMember(name);
    return it == v.MemberEnd() ? nullptr : &it->value;
}
inline std::string String(const rapidjson::Value& v, const char* name, std::string def = {}) {
    const rapidjson::Value* m = Member(v, name);
    return m && m->IsString() ? std::string(m->GetString(), m->GetStringLength()) : def;
}
inline long long Int(const rapidjson::Value& v, const char* name, long long def = 0) {
    const rapidjson::Value* m = Member(v, name);
    if (m && m->IsInt64()) return m->GetInt64();
    // A number past what an integer holds names nothing: read as absent (the cast is undefined).
    if (m && m->IsNumber() && std::fabs(m->GetDouble()) < 9.2e18)
        return static_cast<long long>(m->GetDouble());
    return def;
}
inline bool Bool(const rapidjson::Value& v, const char* name, bool def = false) {
    const rapidjson::Value* m = Member(v, name);
    return m && m->IsBool() ? m->GetBool() : def;
}

}  // namespace lua::debug::json
