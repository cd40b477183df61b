-- The worked example of docs/ui.md, run as a test.
require "Bridge"

local function Open()
    -- Layer 1 is the top layer. The first call makes the panel from Prefabs/HelloPanel; later
    -- calls show the same object again.
    local panel = UIManager.Instance:ShowUI("HelloPanel", 1)
    local hello = UIManager.Instance:GetLuaBaseGUI("HelloPanel")
    hello:SetPlayer("Lu Bu")
    return panel, hello
end

local function OpenBag()
    -- Layer 2 is the main UI layer. The list fills itself when the panel starts.
    UIManager.Instance:ShowUI("BagPanel", 2)
    return UIManager.Instance:GetLuaBaseGUI("BagPanel")
end

local function expect(ok, what)
    if not ok then error(what, 2) end
end

function main()
    coroutine.start(function()
        coroutine.step(1)  -- from the first frame on, so that one step is one whole frame
        local ok, err = pcall(function()
            local panel, hello = Open()
            expect(panel.activeSelf and hello.title.text == "Hello, Lu Bu", "opened: " .. hello.title.text)
            hello:Close()
            expect(not panel.activeSelf, "closed")
            local again, same = Open()
            expect(again == panel and same == hello and hello.shown == 2, "shown again")
            UIManager.Instance:Destory("HelloPanel")
            coroutine.step(1)
            expect(UIManager.Instance:GetUI("HelloPanel") == nil and hello.destroyed, "destroyed")

            local bag = OpenBag()
            coroutine.step(1)
            local cells = bag.list.transform:Find("containerBox")
            expect(cells.childCount <= 11, "cells alive: " .. cells.childCount)
            expect(UIHelper.GetLabel(cells, "Cell_0/label").text == "Item 1", "the first item")
            -- The cells' colliders take the drag: 300 pixels up scrolls the list on.
            local x, y = UITest.ScreenPosition(cells:Find("Cell_1").gameObject)
            UITest.Drag(x, y, x, y - 300, 10)
            coroutine.step(2)
            expect(bag.list.currentCellIndex >= 2, "dragged to " .. bag.list.currentCellIndex)
            bag:ShowItem(500)
            expect(UIHelper.GetLabel(cells, "Cell_500/label").text == "Item 501", "item 501 at the top")
            local sound = bag.btnBuy.gameObject:GetComponent("MyButtonPlaySound")
            expect(sound and sound.SoundName == "effect/buy", "the release sound")
            bag.btnBuy.action()
            expect(bag.bought == 1, "the button's action")
        end)
        print(ok and "TEST PASSED" or ("TEST FAILED: " .. tostring(err)))
    end)
end
