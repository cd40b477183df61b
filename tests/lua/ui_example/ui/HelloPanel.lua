-- The behaviour of the HelloPanel template: one table per panel object.
local HelloPanel = {}
HelloPanel.__index = HelloPanel

function HelloPanel:Awake()
    local values = self.bridge.LuaBridgeValues
    self.title = values:Get("title")
    UIEventListener.Get(values:Get("btnClose")).onClick = function() self:Close() end
end

function HelloPanel:OnEnable()
    self.shown = (self.shown or 0) + 1
    self.title.text = self.params.greeting .. ", " .. (self.player or "player")
end

function HelloPanel:SetPlayer(name)
    self.player = name
    self.title.text = self.params.greeting .. ", " .. name
end

function HelloPanel:Close()
    UIManager.Instance:CloseUI("HelloPanel")
end

function HelloPanel:OnDestroy()
    self.destroyed = true
    print("HelloPanel destroyed after being shown " .. self.shown .. " times")
end

return HelloPanel
