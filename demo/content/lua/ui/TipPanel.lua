-- The demo's tip dialog (template Prefabs/TipPanel) on the pop layer: a title, a text and OK.
local TipPanel = {}
TipPanel.__index = TipPanel

function TipPanel:Awake()
    local values = self.bridge.LuaBridgeValues
    self.title = values:Get("title")
    self.text = values:Get("text")
    values:Get("btnOk").action = function() self:Close() end
end

function TipPanel:Set(title, text)
    self.title.text = title
    self.text.text = text
end

function TipPanel:Close()
    UIManager.Instance:CloseUI("TipPanel")
    print("demo: tip closed")
end

return TipPanel
