#pragma once
// Named object references stored on a template for the behaviour's scripts: three parallel
// arrays (names, values, type names). Entries come from the template; Set replaces a value
// but never adds an entry.

#include <string>
#include <string_view>
#include <vector>

#include "engine/object/Object.h"

namespace LuaBridge {

class LuaBridgeValues {
public:
    LuaBridgeValues() = default;
    LuaBridgeValues(std::vector<std::string> fields,
                    std::vector<engine::Ref<engine::Object>> values,
                    std::vector<std::string> types);

    // The value of the first entry named `field`; null when no entry has that name.
    engine::Object* Get(std::string_view field) const;
    // Replaces the value of the first entry named `field`; logs "no field founded:{0}." through
    // the switchable logger and changes nothing when there is none.
    void Set(std::string_view field, engine::Object* value);
    bool Contains(std::string_view field) const { return IndexOf(field) >= 0; }
    int GetFieldCount() const { return static_cast<int>(_fields.size()); }
    void Dispose();

    const std::vector<std::string>& Fields() const { return _fields; }
    const std::vector<engine::Ref<engine::Object>>& Values() const { return _values; }
    const std::vector<std::string>& Types() const { return _types; }

private:
    int IndexOf(std::string_view field) const;

    std::vector<std::string> _fields;
    std::vector<engine::Ref<engine::Object>> _values;
    std::vector<std::string> _types;
};

}  // namespace LuaBridge
