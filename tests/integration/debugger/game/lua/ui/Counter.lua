-- The button and its click handler; the price comes from another module (game/Shop.lua).
local Shop = require "game.Shop"

local M = { clicks = 0, title = "Clicks" }

local function label(n)
    return M.title .. ": " .. n
end

function M.OnClick(go)
    local before = M.clicks
    local price = Shop.Price(before + 1)
    M.clicks = before + 1
    if M.clicks == 3 then M.Broken() end
    print("debugger-game: " .. label(M.clicks) .. " price " .. price)
end

function M.Broken()
    local missing = nil
    return missing.field
end

function M.Build(root)
    local go = GameObject.New("Button")
    go.transform:SetParent(root.transform, false)
    local t = go:AddComponent("UITexture")
    t.mainTexture = Texture2D.whiteTexture
    t.width, t.height = 200, 80
    go:AddComponent("BoxCollider")
    go:AddComponent("UIButton").onClick = function() M.OnClick(go) end
end

return M
