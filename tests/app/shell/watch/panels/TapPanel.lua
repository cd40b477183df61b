local gen = require "Gen"
local TapPanel = {}
TapPanel.__index = TapPanel
function TapPanel:Awake()
    local btn = self.gameObject.transform:Find("btn").gameObject
    UIEventListener.Get(btn).onClick = function() print("watchtest: tapped the panel of gen " .. gen) end
end
return TapPanel
