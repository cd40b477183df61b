-- The scripts' side of the behaviour bridge: a bridge's instance is a table whose class is the
-- module LuaClassRoot/LuaClass, and every call goes to the method of that name, if it has one.
local cjson = require "cjson"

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
