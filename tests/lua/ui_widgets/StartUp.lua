-- A 1,000-item list, a button, a blinking sprite and the placement and path helpers, driven
-- from a script through the bound surface.
local test = require("TestCheck").new("ui widgets")
local check = test.check
local function near(a, b) return math.abs(a - b) < 1e-3 end

-- The scripts' side of the behaviour bridge: behaviour classes by LuaClass.
local classes = {}
function createBehaviour(bridge)
    local cls = classes[bridge.LuaClass]
    if not cls then return nil end
    return setmetatable({ bridge = bridge }, { __index = cls })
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

local data = {}
for i = 1, 1000 do data[i] = "item " .. i end
local binds, cellType = 0, nil
local ItemCell = {}
classes.ItemCell = ItemCell
function ItemCell:Awake()
    self.label = UIHelper.GetLabel(self.bridge.transform, "Label")
end
function ItemCell:SetDataIndex(index, t)
    binds = binds + 1
    cellType = t
    self.index = index
    self.label.text = data[index + 1]
end

local function child(parent, name)
    local go = GameObject.New(name)
    if parent then go.transform:SetParent(parent.transform, false) end
    return go
end

local root = GameObject.Find("UI_Root")
local list, panel, scroller, container, cell

local function checkList()
    list = child(root, "List")
    panel = list:AddComponent("UIPanel")
    panel.clipping = UIPanel.Clipping.SoftClip
    panel:SetBaseClipRegion(0, 0, 640, 500)
    list:AddComponent("UIScrollView")
    scroller = UIHelper.AddLuaScroller(list.transform)
    check(UIHelper.AddLuaScroller(list.transform) == scroller, "AddLuaScroller keeps the one there")
    check(UIHelper.GetLuaScroller(list.transform, nil) == scroller, "GetLuaScroller on the object itself")
    check(scroller.ScrollPanel == panel, "the scroll panel is the view's panel")
    scroller.CellGap = 10

    cell = child(nil, "Cell")
    cell:AddComponent("UIWidget").height = 100
    child(cell, "Label"):AddComponent("UILabel")
    local item = UIHelper.AddLuaLoopScrollItem(cell.transform)
    item:BindLua("ui/bag", "ItemCell")
    check(item.IsBinding and item.LuaClass == "ItemCell" and item.LuaClassRoot == "ui/bag", "BindLua")

    binds = 0
    scroller:Reset(#data, cell, 7)
    container = list.transform:Find("containerBox")
    check(container ~= nil, "a container was made")
    check(scroller.currentCellIndex == 0, "first page at 0")
    check(container.childCount == 7 and binds == 7, "seven cells bound: " .. container.childCount .. "/" .. binds)
    check(cellType == 7, "the cell type reaches SetDataIndex")
    check(UIHelper.GetLabel(container, "Cell_3/Label").text == "item 4", "cell 3 shows item 4")
    check(near(container:Find("Cell_3").localPosition.y, -50 - 330), "cell 3's place")

    panel.clipOffset = Vector2.New(0, -225)
    check(scroller.currentCellIndex == 2, "a clip offset of -225 starts at 2")
    check(UIHelper.GetLabel(container, "Cell_8/Label").text == "item 9", "cell 8 came from the pool")

    scroller:resetScrollPositon()
    check(scroller.currentCellIndex == 0, "back at the start")
    scroller:setPosition(500)
    check(scroller.currentCellIndex == 500, "setPosition(500)")
    check(UIHelper.GetLabel(container, "Cell_500/Label").text == "item 501", "cell 500")
    local alive = container.childCount
    check(alive <= scroller.DataListLen and alive <= 6 + 3, "cells alive " .. alive)

    data[502] = "changed"
    scroller:resetCurrent(#data)
    check(UIHelper.GetLabel(container, "Cell_501/Label").text == "changed", "resetCurrent rebinds")
    check(UIHelper.GetLuaLoopScrollItem(container, "Cell_501").LuaInstance.index == 501, "the cell's behaviour")
    check(UIHelper.GetLuaTable(list.transform, "nothing") == nil, "GetLuaTable of a missing child is nil")
    check(not pcall(UIHelper.GetLabel, list.transform, "nothing"), "GetLabel of a missing child raises")

    local copy = UIHelper.Instantiate(cell, container)
    check(copy.transform.parent == container and near(copy.transform.localPosition.y, 0), "Instantiate under a parent")
    GameObject.Destroy(copy)
    -- Errors name the call once, then why.
    local ok, err = pcall(UIHelper.Instantiate, nil)
    err = tostring(err)
    check(not ok and err:find("UIHelper.Instantiate: the template is nil", 1, true)
          and not err:find("Instantiate: UIHelper", 1, true), "Instantiate(nil): " .. err)

    scroller:ClearShow()
    check(scroller.currentCellIndex == -11 and scroller.BaseCellGo == cell, "ClearShow keeps the template")
end

local clicked, btn, btnGo = 0, nil, nil
local function checkButton()
    btnGo = child(root, "Btn")
    local tex = btnGo:AddComponent("UITexture")
    tex.mainTexture = Texture2D.New(40, 20)
    btnGo:AddComponent("BoxCollider")
    btn = btnGo:AddComponent("SimpleButton")
    check(btn.normalTexture == tex.mainTexture, "the normal picture is the texture's")
    btn:SetImageScale(120)
    check(near(btnGo.transform.localScale.x, 1.2), "scale 120")
    local f = function() clicked = clicked + 1 end
    btn.action = function() end
    btn.action = f
    check(btn.action == f, "action reads back the last callback")
    btn.action()
    btn.param = { tag = 5 }
    check(btn.param.tag == 5, "param holds any value")
    -- The click handler on the object's listener calls the action without passing param.
    local got
    btn.action = function(...) got = select("#", ...) end
    UIEventListener.Get(btnGo).onClick(btnGo)
    check(got == 0, "the action gets no argument, param or not")
    btn.action = f
    -- The scale holds in both states, not only while pressed.
    btn.pressTexture = Texture2D.New(30, 10)
    btn:SetImageScale(50)
    btn:setState(true)
    check(near(btnGo.transform.localScale.x, 0.5), "scale while pressed")
    btn:setState(false)
    check(near(btnGo.transform.localScale.x, 0.5) and btnGo:GetComponent("UITexture").width == 40,
        "scale and the normal picture when released")
    btn:enable(false)
    check(not btnGo:GetComponent("BoxCollider").enabled, "a disabled button's collider is off")
    btn:enable(true, false)
    check(btnGo:GetComponent("BoxCollider").enabled, "enabled again")
    check(UIHelper.GetSimpleBtn(btnGo.transform) == btn, "GetSimpleBtn")
end

local turns, loop = 0, nil
local function checkHelpers()
    local blink = child(root, "Blink")
    blink:AddComponent("UISprite")
    loop = blink:AddComponent("AlphaTweenLoop")
    loop.speed = 20
    loop.onAlphCallback = function() turns = turns + 1 end

    local a = child(root, "A"):AddComponent("UIWidget")
    local b = child(root, "B"):AddComponent("UIWidget")
    a:SetDimensions(31, 31)
    b:SetDimensions(51, 51)
    b.transform.localPosition = Vector3.New(100, 0, 0)
    TransformHelper.AttachToTarget(a, b, TransformHelper.Attach.right, 0)
    check(near(a.transform.localPosition.x, 140), "AttachToTarget right")
    TransformHelper.AttachToTarget(a, b, TransformHelper.Attach.top)
    check(near(a.transform.localPosition.y, 41), "AttachToTarget top")
    TransformHelper.Top2Screen(a.transform, 10, 100)
    check(near(a.transform.localPosition.y, Global.ManualHeight * 0.5 - 60), "Top2Screen")

    local curve = Bezier.New(Vector3.zero, Vector3.zero, Vector3.zero, Vector3.New(100, 0, 0))
    check(near(curve:GetPointAtTime(0.5).x, 50), "Bezier midpoint")
    curve.p3 = Vector3.New(200, 0, 0)
    check(near(curve:GetPointAtTime(1).x, 200), "Bezier follows p3")
    -- p1 and p2 are tangent offsets: the inner control points are p0 + p1 and p3 + p2, so the
    -- midpoint is (p0 + 3 (p0 + p1) + 3 (p3 + p2) + p3) / 8.
    local bent = Bezier.New(Vector3.New(10, 0, 0), Vector3.New(0, 40, 0), Vector3.New(0, 40, 0),
        Vector3.New(110, 0, 0))
    local mid = bent:GetPointAtTime(0.5)
    check(near(mid.x, 60) and near(mid.y, 30), "Bezier tangents are offsets from the end points")
    local path = Bezier.CreatePath(Vector3.zero, Vector3.New(0, 90, 0), Vector3.zero, Vector3.zero, 3)
    check(#path == 3 and near(path[3].y, 90), "CreatePath ends at the end")
    local tween = UIHelper.DOLocalPath(a.transform, path, 0.1, 10)
    check(tween ~= nil, "DOLocalPath gives a tween")
    return a
end

local ticks, mover = 0, nil
function main()
    local ok, err = pcall(function()
        checkList()
        checkButton()
        mover = checkHelpers()
    end)
    check(ok, tostring(err))
    UpdateBeat:Add(function()
        ticks = ticks + 1
        if ticks == 30 then
            local snd = btnGo and btnGo:GetComponent("MyButtonPlaySound")
            check(snd ~= nil, "every button gets its click sound")
            if snd then
                snd.SoundName = "effect/ok"
                check(snd.SoundName == "effect/ok" and not snd.IsCloseSound, "sound settings")
            end
            check(clicked == 1, "the action ran once")
            check(turns >= 1, "the alpha turned at the bottom: " .. turns)
            check(mover and near(mover.transform.localPosition.y, 90), "the path tween arrived")
            if loop then loop:reset() end
            test.report()
        end
    end)
end
