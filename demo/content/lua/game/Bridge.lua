-- The scripts' side of the behaviour bridge: a panel's behaviour is the class module
-- LuaClassRoot/LuaClass, and every call goes to the method of that name.
function createBehaviour(bridge)
    local class = require(bridge.LuaClassRoot .. "/" .. bridge.LuaClass)
    return setmetatable({ bridge = bridge, gameObject = bridge.gameObject }, class)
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
