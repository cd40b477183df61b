/*
 * Ties a scrolling list's cell to its Lua behaviour, with `_isBinding` as the gate: until it is
 * set, engine events and index changes stop here.
 */
#include "shell/ui/LuaLoopScrollItem.h"

const LuaBridge::BridgeClass& LuaLoopScrollItem::BridgeClassInfo() {
    // Introduces no method IDs of its own: its overrides keep the base's.
    static const LuaBridge::BridgeClass info("LuaLoopScrollItem",
                                             &LuaBridgeBehaviour::BridgeClassInfo(), {});
    return info;
}

// Sends "Awake" itself, because an engine Awake that came while the cell was unbound reached no
// script. The flag goes up before the script runs, so a SetIndex made from it passes.
void LuaLoopScrollItem::BindLua(const std::string& luaFolderName, const std::string& luaName) {
    setLuaClassRoot(luaFolderName);
    setLuaClass(luaName);
    _isBinding = true;
    createLua();
    CallLuaFunction("Awake");
}

// An index given to an unbound cell is dropped, not kept for a later BindLua.
void LuaLoopScrollItem::SetIndex(int index, int type) {
    if (!_isBinding) return;
    CallLuaFunctionVoid("SetDataIndex", index, type);
}

void LuaLoopScrollItem::OnCentered(int index) {
    if (_isBinding) CallLuaFunctionVoid("OnCentered", {index});
}

void LuaLoopScrollItem::Awake() {
    if (_isBinding) CallLuaFunction("Awake");
}

void LuaLoopScrollItem::Start() {
    if (_isBinding) CallLuaFunction("Start");
}

void LuaLoopScrollItem::OnDestroy() {
    if (_isBinding) CallLuaFunction("OnDestroy");
    // A destroyed cell never creates a behaviour again.
    _destroyed = true;
}
