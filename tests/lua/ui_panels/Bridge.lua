-- The scripts' side of the behaviour bridge, as a game writes it: the instance of a bridge is
-- a table of the class LuaClassRoot/LuaClass; calls go to the method of that name.
local cjson = require "cjson"

function createBehaviour(bridge)
    local class = require(bridge.LuaClassRoot .. "/" .. bridge.LuaClass)
    local params = bridge.JsonParam ~= "" and cjson.decode(bridge.JsonParam) or {}
    return setmetatable({ bridge = bridge, gameObject = bridge.gameObject, params = params, log = {} }, class)
end

BehaviourCall = {}
function BehaviourCall.Call(self, name)
    if self then table.insert(self.log, name) end
    local f = self and self[name]
    if f then return f(self) end
end
function BehaviourCall.CallArgs(self, name, ...)
    if self then table.insert(self.log, name) end
    local f = self and self[name]
    if f then return f(self, ...) end
end
