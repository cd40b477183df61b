-- The hero list (template Prefabs/HeroListPanel): the player's header, the server's notice and
-- the 1,000 cards in a virtual list (UILuaScroller: about a screenful of cells, rebound to the
-- card they show as the list scrolls).
local Demo = require "game/Demo"

local HeroListPanel = {}
HeroListPanel.__index = HeroListPanel

function HeroListPanel:Awake()
    local values = self.bridge.LuaBridgeValues
    self.list = values:Get("list")
    self.cell = values:Get("cell")
    self.player = values:Get("player")
    self.notice = values:Get("notice")
    self.count = values:Get("count")
end

function HeroListPanel:Start()
    self:Refresh()
end

function HeroListPanel:Refresh()
    local p = Demo.player
    self.player.text = p.name .. "   Lv." .. p.level .. "   [ffd35a]Gold " .. p.gold .. "[-]"
    self.count.text = #Demo.heroes .. " heroes · drag the list, tap a card"
    self.list:Reset(#Demo.heroes, self.cell, 0)
    print("demo: screen hero list with " .. #Demo.heroes .. " cards")
end

function HeroListPanel:ShowNotice(text)
    self.notice.text = text
end

return HeroListPanel
