-- The behaviour of prefabs/panels/hello: counts how often it was shown.
local HelloPanel = {}
HelloPanel.__index = HelloPanel

function HelloPanel:Awake()
    self.label = self.bridge.LuaBridgeValues:Get("label")
    self.shown = 0
end

function HelloPanel:OnEnable()
    self.shown = self.shown + 1
    self.label.text = "[ffd040]Hello[-] from a bundle (" .. self.shown .. ")"
    print("content: hello panel shown " .. self.shown .. " time(s)")
end

return HelloPanel
