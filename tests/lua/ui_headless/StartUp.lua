-- The UI driven headless from a script: type a name into an input, tap a button, drag a list
-- and take three screenshots, through the debug-mode UITest module.
local test = require("TestCheck").new("ui headless")
local check = test.check

local function child(parent, name, x, y)
    local go = GameObject.New(name)
    go.transform:SetParent(parent.transform, false)
    go.transform.localPosition = Vector3.New(x or 0, y or 0, 0)
    return go
end
local function box(parent, name, x, y, w, h, color)
    local go = child(parent, name, x, y)
    local t = go:AddComponent("UITexture")
    t.mainTexture = Texture2D.whiteTexture
    t.width, t.height, t.color = w, h, color
    go:AddComponent("BoxCollider")
    return go, t
end

function main()
    local root = GameObject.Find("UI_Root")
    -- A name field.
    local field = box(root, "Name", 0, 200, 300, 50, Color.New(0.2, 0.2, 0.3, 1))
    local hint = UITools.AddLabel(field)
    hint.width, hint.height, hint.fontSize, hint.depth = 280, 40, 28, 2
    local input = field:AddComponent("UIInput")
    input.defaultText = "Your name"
    -- A button that counts its clicks.
    local btn = box(root, "Login", 0, 100, 200, 60, Color.New(0.2, 0.6, 0.3, 1))
    local clicks = 0
    btn:AddComponent("UIButton").onClick = function() clicks = clicks + 1 end
    -- A list of twenty rows in a 300-high scroll view.
    local list = child(root, "List", 0, -200)
    local panel = list:AddComponent("UIPanel")
    panel.depth = 1
    panel.clipping = UIPanel.Clipping.SoftClip
    panel:SetBaseClipRegion(0, 0, 400, 300)
    local view = list:AddComponent("UIScrollView")
    view.dragEffect = UIScrollView.DragEffect.None
    for i = 0, 19 do
        local row = box(list, "row" .. i, 0, 125 - 60 * i, 380, 50, Color.New(0.5, 0.3 + i * 0.03, 0.2, 1))
        row:AddComponent("UIDragScrollView")
        local label = UITools.AddLabel(row)
        label.text, label.fontSize, label.depth = "row " .. i, 24, 3
    end

    coroutine.start(function()
        coroutine.step(2)
        check(input.label.text == "Your name", "the hint shows while empty")
        check(UITest.Screenshot(Application.persistentDataPath .. "/1-empty.png"), "screenshot queued")
        UITest.TapObject(field)
        coroutine.step(1)
        check(input.isSelected, "a tap selects the field")
        UITest.Text("Alice")
        coroutine.step(1)
        check(input.value == "Alice", "typed into the field: " .. tostring(input.value))
        UITest.TapObject(btn)
        coroutine.step(1)
        check(clicks == 1, "the tap clicked the button once: " .. clicks)
        UITest.Screenshot(Application.persistentDataPath .. "/2-typed.png")
        -- Drag the list up by 120 pixels, inside the view (points outside its clip hit nothing).
        local x, y = UITest.ScreenPosition(list)
        local top = select(2, UITest.ScreenPosition(GameObject.Find("List/row0")))
        UITest.Drag(x, y + 60, x, y - 60, 6)
        coroutine.step(2)
        local moved = top - select(2, UITest.ScreenPosition(GameObject.Find("List/row0")))
        check(math.abs(moved - 120) < 1, "the rows moved up with the pointer: " .. moved)
        check(panel.clipOffset.y < -100, "the clip offset followed: " .. panel.clipOffset.y)
        UITest.Screenshot(Application.persistentDataPath .. "/3-scrolled.png")
        coroutine.step(2)
        for _, name in ipairs({"1-empty", "2-typed", "3-scrolled", "cli-a", "cli-b"}) do
            local f = io.open(Application.persistentDataPath .. "/" .. name .. ".png", "rb")
            check(f and #f:read("*a") > 1000, "screenshot " .. name .. " written")
            if f then f:close() end
        end
        test.report()
    end)
end
