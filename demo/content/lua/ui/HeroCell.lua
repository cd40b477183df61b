-- One cell of the hero list (LuaLoopScrollItem on the cell template). The list calls
-- SetDataIndex whenever the cell shows a card; a tap opens the card's detail.
local Demo = require "game/Demo"
local Heroes = require "game/Heroes"

local HeroCell = {}
HeroCell.__index = HeroCell

function HeroCell:Awake()
    local t = self.bridge.transform
    self.picture = UIHelper.GetSprite(t, "picture")
    self.name = UIHelper.GetLabel(t, "name")
    self.stars = UIHelper.GetLabel(t, "stars")
    self.power = UIHelper.GetLabel(t, "power")
    UIEventListener.Get(self.bridge.gameObject).onClick = function()
        Demo.ShowCard(self.index)
    end
end

function HeroCell:SetDataIndex(index, cellType)
    self.index = index
    local card = Demo.heroes[index + 1]
    local hero = Heroes.Picture(card)
    self.picture.spriteName = Heroes.SpriteName(card)
    -- The number sits on the stars' line: "诸葛亮 Zhuge Liang  #1000" would not fit the name's.
    self.name.text = hero.name .. " " .. hero.title
    self.stars.text = Heroes.Stars(card) .. "   [9aa0b8]#" .. card.id .. "[-]"
    self.power.text = "Power " .. card.power
end

return HeroCell
