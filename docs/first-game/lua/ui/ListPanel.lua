-- The behaviour of the ListPanel template: a title, a list of items that drags, and a small
-- frame effect over the title, played once when the panel starts and again from the pool on
-- every tap of a cell.
local ListPanel = {}
ListPanel.__index = ListPanel

local EFFECT = "effect/star"  -- the bundle effect_star: star.json and its atlas template

function ListPanel:Awake()
    local values = self.bridge.LuaBridgeValues
    self.title = values:Get("title")
    self.list = values:Get("list")  -- UILuaScroller
    self.cell = values:Get("cell")  -- the cell template, an inactive child of the list
    self.fx = values:Get("fx")      -- where the effect plays
    ListPanel.current = self
end

function ListPanel:Start()
    -- About a screenful of cells; each is told its data index (ui/ItemCell.lua).
    self.list:Reset(self.params.items, self.cell, 0)
    print("first-game: list of " .. self.list.DataListLen .. " items")
    self:PlayEffect()
end

function ListPanel:SetTitle(text)
    self.title.text = text
end

-- The effect in normal mode, the first time: effect data, its frames from the bundle's JSON,
-- an object with an ActionQueue under the panel, the bundle's atlas, then InitData. The players
-- are made on the queue's first frame.
function ListPanel:PlayEffect()
    local ed = EffectData.MakeUIEffect(EFFECT, 20, 0, false)           -- depth 20, 30 fps, once
    EffectData.ResetActions(ed, ResManager.Ins:LoadEffectJsonTxt(EFFECT))
    local go = GameObject.New("star")
    go.layer = 5
    go.transform:SetParent(self.fx.transform, false)
    local queue = go:AddComponent("ActionQueue")
    queue.preSetAtlas = ResManager.Ins:LoadEffectUIAtlas(EFFECT)
    queue:InitData(function(effectGo) self:EffectDone(effectGo) end, function(playerGo)
        print("first-game: effect key frame")
    end, ed, true)                                                     -- true: pooled when done
end

-- A finished effect with isClear goes to the pool under its path; PlayEffect takes it from
-- there (it returns nil while the pool has none of that path).
function ListPanel:Replay()
    local queue = AnimationManager.Instance:PlayEffect(EFFECT, self.fx, Vector2.New(0, 0),
        function(effectGo) self:EffectDone(effectGo) end, nil, 20, 0)
    print("first-game: replay " .. (queue and "from the pool" or "not possible yet"))
end

function ListPanel:EffectDone(effectGo)
    print("first-game: effect " .. effectGo.name .. " finished")
end

return ListPanel
