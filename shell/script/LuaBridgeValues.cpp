/*
 * Finds an entry by linear search and uses its position to read or replace the object at the same
 * index of the value array. The constructor throws when the arrays differ in length, so an index
 * found among the names is valid in all three.
 */
#include "shell/script/LuaBridgeValues.h"

#include <stdexcept>

#include "shell/env/Logger.h"

namespace LuaBridge {

LuaBridgeValues::LuaBridgeValues(std::vector<std::string> fields,
                                 std::vector<engine::Ref<engine::Object>> values,
                                 std::vector<std::string> types)
    : _fields(std::move(fields)), _values(std::move(values)), _types(std::move(types)) {
    if (_values.size() != _fields.size() || _types.size() != _fields.size())
        throw std::invalid_argument("bridge values: names, values and types differ in length");
}

int LuaBridgeValues::IndexOf(std::string_view field) const {
    for (size_t i = 0; i < _fields.size(); ++i)
        if (_fields[i] == field) return static_cast<int>(i);
    return -1;
}

engine::Object* LuaBridgeValues::Get(std::string_view field) const {
    int i = IndexOf(field);
    // The -1 for a missing name is tested before the cast to size_t, which would turn it into a
    // huge index.
    return i < 0 ? nullptr : _values[static_cast<size_t>(i)].get();
}

void LuaBridgeValues::Set(std::string_view field, engine::Object* value) {
    int i = IndexOf(field);
    if (i < 0) {
        Logger::LogError("no field founded:" + std::string(field) + ".");
        return;
    }
    _values[static_cast<size_t>(i)] = value;
}

// Empties the three arrays together so they stay equal in length; afterwards Get returns null and
// Set only logs.
void LuaBridgeValues::Dispose() {
    _fields.clear();
    _values.clear();
    _types.clear();
}

}  // namespace LuaBridge
