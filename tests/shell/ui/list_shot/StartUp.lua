-- A demo panel with a list scrolled to the middle of 1,000 items, for the screenshot test: a
-- title, a clipped list whose first visible cell is cut by the view's top edge, and a button.
local classes = {}
function createBehaviour(bridge)
    local cls = classes[bridge.LuaClass]
    return cls and setmetatable({ bridge = bridge }, { __index = cls }) or nil
end
BehaviourCall = {}
function BehaviourCall.Call(inst, name)
    local f = inst and inst[name]
    if f then return f(inst) end
end
function BehaviourCall.CallArgs(inst, name, ...)
    local f = inst and inst[name]
    if f then return f(inst, ...) end
end

local colours = { Color.New(0.85, 0.35, 0.25, 1), Color.New(0.25, 0.6, 0.35, 1), Color.New(0.3, 0.4, 0.85, 1) }
local Row = {}
classes.Row = Row
function Row:Awake()
    self.back = UIHelper.GetTexture(self.bridge.transform, nil)
    self.label = UIHelper.GetLabel(self.bridge.transform, "Label")
end
function Row:SetDataIndex(index)
    self.back.color = colours[index % 3 + 1]
    self.label.text = "Item " .. index
end

local function child(parent, name, x, y)
    local go = GameObject.New(name)
    go.transform:SetParent(parent.transform, false)
    go.transform.localPosition = Vector3.New(x or 0, y or 0, 0)
    return go
end
-- A 2 x 2 white picture, tinted by each widget's colour.
local WHITE_PNG = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02" ..
    "\x08\x06\x00\x00\x00\x72\xb6\x0d\x24\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xf8\x0f\x05\x0c\x30" ..
    "\x06\x00\x8f\x82\x0f\xf1\x3c\xa5\x56\x51\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82"
-- A 160 x 48 orange button picture with a darker rim.
local BUTTON_PNG = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\xa0\x00\x00\x00\x30" ..
    "\x08\x06\x00\x00\x00\x96\xa9\x71\x6e\x00\x00\x00\x88\x49\x44\x41\x54\x78\xda\xed\xdd\x31\x11\x00" ..
    "\x20\x0c\x04\xc1\x88\x40\x04\x72\x50\x17\x89\xd8\x20\x83\x08\xa0\x60\x8b\x35\xf0\x73\xfd\x47\x8e" ..
    "\xb6\xe0\x95\x30\x02\x02\x44\x80\xdb\xcc\x0e\xc7\x09\x10\x01\x22\x40\x01\x22\x40\x04\x28\x40\x04" ..
    "\x88\x00\x8d\x83\x00\x11\x20\x08\x10\x01\x82\x00\x11\x20\x08\x10\x01\x82\x00\x11\x20\x08\x10\x01" ..
    "\x82\x00\x11\x20\x08\x10\x01\x82\x00\x11\x20\x08\x10\x01\x82\x00\x11\x20\x08\x10\x01\x82\x00\x11" ..
    "\x20\x02\x14\x20\x02\x44\x80\x02\x44\x80\x08\x50\x80\x08\x10\x01\x1a\x07\x01\xf2\x6b\x80\xe0\x2b" ..
    "\x0e\x01\xc2\x2d\x05\xb6\xc5\xf9\x8e\xa4\xe1\x12\x31\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60" ..
    "\x82"
local white = Texture2D.New(2, 2)
assert(white:LoadImage(WHITE_PNG), "the white picture decodes")
local function solid(go, w, h, colour, depth)
    local t = go:AddComponent("UITexture")
    t.mainTexture = white
    t:SetDimensions(w, h)
    t.color = colour
    t.depth = depth or 0
    return t
end

local uiRoot
function main()
    local top = GameObject.Find("UI_Root")
    uiRoot = top:GetComponent("UIRoot") or top:AddComponent("UIRoot")
    uiRoot.manualHeight = 640
    local panelGo = child(top, "BagPanel")
    panelGo:AddComponent("UIPanel").depth = 1
    solid(child(panelGo, "Back"), 340, 600, Color.New(0.12, 0.14, 0.2, 1), 0)
    local title = child(panelGo, "Title", 0, 270):AddComponent("UILabel")
    title.fontSize = 28
    title:SetDimensions(300, 40)
    title.text = "背包 Bag"
    title.depth = 2

    local list = child(panelGo, "List", 0, -10)
    local panel = list:AddComponent("UIPanel")
    panel.depth = 2
    panel.clipping = UIPanel.Clipping.SoftClip
    panel:SetBaseClipRegion(0, 0, 300, 420)
    local view = list:AddComponent("UIScrollView")
    local scroller = list:AddComponent("UILuaScroller")
    scroller.CellGap = 8

    local cell = child(top, "Row")
    solid(cell, 280, 60, Color.white, 1)
    local label = child(cell, "Label"):AddComponent("UILabel")
    label.fontSize = 24
    label:SetDimensions(240, 40)
    label.depth = 2
    UIHelper.AddLuaLoopScrollItem(cell.transform):BindLua("demo", "Row")

    scroller:Reset(1000, cell, 0)
    scroller:setPosition(37)
    view:MoveRelative(Vector3.New(0, 25, 0))  -- a part of cell 37 above the view

    local btnGo = child(panelGo, "OkButton", 0, -260)
    local picture = Texture2D.New(160, 48)
    assert(picture:LoadImage(BUTTON_PNG), "the button picture decodes")
    solid(btnGo, 10, 10, Color.white, 3).mainTexture = picture  -- the button sizes it
    btnGo:AddComponent("BoxCollider")
    local btn = btnGo:AddComponent("SimpleButton")
    local text = child(btnGo, "Label"):AddComponent("UILabel")
    text.fontSize = 24
    text:SetDimensions(140, 40)
    text.text = "OK"
    text.depth = 4
    btn:enable(true)  -- the label takes the enabled colour
    UpdateBeat:Add(function() uiRoot.manualHeight = 640 end)
    print("list at " .. scroller.currentCellIndex)
end
