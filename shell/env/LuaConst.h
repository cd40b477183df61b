#pragma once
// Folders of the script loader. Derived from the persistent folder and the application data
// path, so InitPaths() runs once those are known (before the first script loads).

#include <string>

class LuaConst {
public:
    static inline std::string osDir = "Android";
    static inline std::string luaResDir;  // persistent folder + "/" + osDir + "/Lua"
    static inline std::string zbsDir;     // luaResDir + "/mobdebug/"
    static inline std::string luaDir;     // data path with every "Assets" replaced by "Lua"
    static inline bool openLuaSocket = true;
    static inline bool openZbsDebugger = false;

    static void InitPaths();
};
