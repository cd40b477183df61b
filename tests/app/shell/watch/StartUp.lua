-- The scripts of shell_watch_test (WatchRestartTest.cpp), run under --watch: each edit of
-- Gen.lua restarts them, and every generation reports what it finds of the one before.
local gen = require "Gen"

function createBehaviour(bridge)
    return setmetatable({ bridge = bridge, gameObject = bridge.gameObject }, require("panels/" .. bridge.LuaClass))
end
BehaviourCall = {}
function BehaviourCall.Call(self, name) local f = self and self[name]; if f then return f(self) end end
function BehaviourCall.CallArgs(self, name, ...) local f = self and self[name]; if f then return f(self, ...) end end

local function say(text) print("watchtest: gen " .. gen .. " " .. text) end

-- After a restart main starts from nothing: no panel, listener, object, tween, pooled effect,
-- connection or network callback of the scripts before it is left, so it makes them again.
function main()
    local ui = UIManager.Instance
    local top = ui:GetTopLayer()
    say("found panel " .. tostring(ui:GetUI("TapPanel") ~= nil) .. ", top children " .. top.childCount
        .. ", listener " .. tostring(top.gameObject:GetComponent("UIEventListener") ~= nil)
        .. ", root " .. tostring(GameObject.Find("ScriptRoot") ~= nil)
        .. ", pool " .. AnimationManager.Instance.dictEffectPool.Count)
    local panel = ui:ShowUI("TapPanel", 1)  -- its behaviour sets the button's click in Awake
    UIEventListener.Get(top.gameObject).onClick = function() end  -- on an object of the boot
    local root = GameObject.New("ScriptRoot")
    AnimationManager.Instance:PutEffectToPool(root:AddComponent("ActionQueue"))
    Tween.DelayedCall(0.5, function() say("delayed call") end)
    if gen == 1 then
        Game.NetManager.Instance:RegisterErrorCode(function(code) say("error handler") end)
    else
        coroutine.start(function()
            coroutine.step(2)
            UITest.TapObject(panel.transform:Find("btn").gameObject)
        end)
    end
end
