-- The card detail (template Prefabs/CardDetailPanel): the big picture, a looping frame
-- animation over it (effect/burst: JSON frames and their atlas), the hero's music, a
-- recruit button that starts a payment and a close button.
local Demo = require "game/Demo"
local Heroes = require "game/Heroes"

local CardDetailPanel = {}
CardDetailPanel.__index = CardDetailPanel

function CardDetailPanel:Awake()
    local values = self.bridge.LuaBridgeValues
    self.picture = values:Get("picture")
    self.title = values:Get("title")
    self.stats = values:Get("stats")
    self.fx = values:Get("fx")
    values:Get("btnClose").action = function() self:Close() end
    values:Get("btnBuy").action = function() Demo.Buy(self.card) end
end

function CardDetailPanel:Show(card)
    self.card = card
    local hero = Heroes.Picture(card)
    self.picture.spriteName = Heroes.SpriteName(card)
    self.title.text = hero.name .. " · " .. hero.title
    self.stats.text = "Card #" .. card.id .. "\n[ffd35a]" .. Heroes.Stars(card) .. "[-]\nPower " .. card.power
    self:PlayEffect()
    self:PlayMusic()
end

-- A looping effect of two actions drawn over the card; made once, it keeps playing while the
-- panel is open and pauses with it.
function CardDetailPanel:PlayEffect()
    if self.effect then return end
    local ed = EffectData.MakeUIEffect("effect/burst", 20, 0, true)
    EffectData.ResetActions(ed, ResManager.Ins:LoadEffectJsonTxt("effect/burst"))
    local go = GameObject.New("burst")
    go.layer = 5
    go.transform:SetParent(self.fx, false)
    local queue = go:AddComponent("ActionQueue")
    queue.preSetAtlas = ResManager.Ins:LoadEffectUIAtlas("effect/burst")
    local keyFrames = 0
    queue:InitData(nil, function()
        keyFrames = keyFrames + 1
        if keyFrames == 1 then print("demo: effect burst playing (" .. ed.actionList.Count .. " actions)") end
    end, ed, false)
    self.effect = queue
end

function CardDetailPanel:PlayMusic()
    if not self.music then
        -- UI_Root's "BackgroundMusic" child is where the game keeps its music source.
        local go = GameObject.New("BackgroundMusic")
        go.transform:SetParent(GameObject.Find("UI_Root").transform, false)
        self.music = go:AddComponent("AudioSource")
        self.music.loop = true
        self.music.volume = 0.4
        self.music.clip = ResManager.Ins:getAudioClip("audio/bgm_hero")
    end
    if PlayerPrefs.GetInt("isPlayMusic", 0) == 1 and self.music.clip then
        self.music:Play()
    end
    local clip = self.music.clip
    print("demo: music " .. (clip and clip.name or "missing") .. " playing " .. tostring(self.music.isPlaying) ..
        (clip and string.format(" (%.2f s loop)", clip.length) or ""))
end

function CardDetailPanel:Close()
    if self.music then self.music:Stop() end
    UIManager.Instance:CloseUI("CardDetailPanel")
    print("demo: card detail closed")
end

return CardDetailPanel
