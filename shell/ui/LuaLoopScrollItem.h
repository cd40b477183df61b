#pragma once
// The bridge of a list cell: forwards its data index to the cell's Lua behaviour
// ("SetDataIndex" with the index and the list's cell type). A cell does nothing in Lua until it
// is bound, by the template (`_isBinding` is stored with the object, so copies of a bound
// template are bound too) or by BindLua.

#include <string>

#include "shell/script/LuaBridgeBehaviour.h"

class LuaLoopScrollItem : public LuaBridge::LuaBridgeBehaviour {
public:
    const char* TypeName() const override { return "LuaLoopScrollItem"; }
    static const LuaBridge::BridgeClass& BridgeClassInfo();
    const LuaBridge::BridgeClass& bridgeClass() const override { return BridgeClassInfo(); }

    bool _isBinding = false;
    bool IsBinding() const { return _isBinding; }

    // Binds the cell to the Lua class `luaName` of the folder `luaFolderName` and calls "Awake".
    void BindLua(const std::string& luaFolderName, const std::string& luaName);
    void SetIndex(int index, int type);
    // The same as one call of a batch (a list rebinding its page).
    void SetIndexIn(LuaBridge::CallBatch& batch, int index, int type) {
        if (_isBinding) batch.Call(*this, index, type);
    }
    void OnCentered(int index);

    // Bound: "Awake", "Start" and "OnDestroy" reach Lua whatever the event mask says.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};
