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
    self:Layout()
end

-- The template is drawn for a 9:16 screen (1,137 units high). The header keeps to the top edge
-- and the footer to the bottom one on any screen, and the list takes the height between them,
-- so the header and its notice stay whole on a 2:3 screen as on a tall one.
function HeroListPanel:Layout()
    local half = math.floor((Global.ManualHeight > 0 and Global.ManualHeight or 1137) / 2)
    local top, bottom = half - 78, -half + 88
    local header, footer = self.player.transform.parent, self.count.transform.parent
    header.localPosition = Vector3.New(0, top, 0)
    footer.localPosition = Vector3.New(0, bottom, 0)
    local listTop, listBottom = top - 110, bottom + 60
    self.list.transform.localPosition = Vector3.New(0, (listTop + listBottom) / 2, 0)
    local panel = self.list:GetComponent("UIPanel")
    panel:SetBaseClipRegion(0, 0, 620, listTop - listBottom)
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
