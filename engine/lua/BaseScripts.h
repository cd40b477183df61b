#pragma once
// Our base scripts (engine/lua/base), embedded at build time in the order they run.

#include <span>

namespace lua {

struct BaseScript {
    const char* module;  // "base.event"
    const char* file;    // "base/event.lua"
    const char* code;
};
std::span<const BaseScript> BaseScripts();

}  // namespace lua
