-- The entry module (lua/StartUp.lua, packed into lua.pakka3d). The shell requires it once the
-- Lua bundles are loaded, then calls main(); the platform's answers come as the global
-- callbacks below. Every other name a game adds should be local or inside its own table.
local cjson = require "cjson"

local GREETING = "Hello from version 1"

-- The behaviour bridge: a LuaBaseGUI or a list cell asks createBehaviour for its Lua table
-- (the module LuaClassRoot/LuaClass), and every forwarded step or call goes through
-- BehaviourCall to the method of that name.
function createBehaviour(bridge)
    local class = require(bridge.LuaClassRoot .. "/" .. bridge.LuaClass)
    local params = bridge.JsonParam ~= "" and cjson.decode(bridge.JsonParam) or {}
    return setmetatable({ bridge = bridge, gameObject = bridge.gameObject, params = params }, class)
end

BehaviourCall = {}
function BehaviourCall.Call(self, name)
    local method = self and self[name]
    if method then return method(self) end
end
function BehaviourCall.CallArgs(self, name, ...)
    local method = self and self[name]
    if method then return method(self, ...) end
end

function main()
    print("first-game: main started, " .. GREETING .. " (content " .. AppConst.Version .. ")")
    -- Layer 2 is the main UI layer; the panel is made from the bundle prefabs_listpanel.
    local panel = UIManager.Instance:ShowUIRetLuaIns("ListPanel", 2)
    panel:SetTitle(GREETING)
end

function appFocusCallBack(focus)
    print("first-game: focus " .. tostring(focus))
end

function appQuitCallBack()
    print("first-game: quitting")
end
