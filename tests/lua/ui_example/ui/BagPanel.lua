-- The behaviour of the BagPanel template: a buy button and a list of the bag's 1,000 items.
local BagPanel = {}
BagPanel.__index = BagPanel

BagPanel.items = {}
for i = 1, 1000 do BagPanel.items[i] = "Item " .. i end

function BagPanel:Awake()
    local values = self.bridge.LuaBridgeValues
    self.list = values:Get("list")      -- UILuaScroller
    self.cell = values:Get("cell")      -- the cell template, a child of the list
    self.btnBuy = values:Get("btnBuy")  -- SimpleButton; its MyButtonPlaySound sounds on release
    self.bought = 0
    self.btnBuy.action = function() self:Buy() end
end

function BagPanel:Start()
    -- About one screenful of cells is made; each is rebound to the item it shows.
    self.list:Reset(#BagPanel.items, self.cell, 0)
end

function BagPanel:Buy()
    self.bought = self.bought + 1
end

function BagPanel:ShowItem(index)
    self.list:resetScrollPositon()
    self.list:setPosition(index)
end

return BagPanel
