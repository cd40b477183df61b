-- Drives panels from a script through UIManager and the behaviour bridge.
require "Bridge"

local test = require("TestCheck").new("ui panels")
local check = test.check
local function fails(pattern, f, ...)
    local ok, err = pcall(f, ...)
    return not ok and tostring(err):find(pattern, 1, true) ~= nil, tostring(err)
end

local function run()
    local ui = UIManager.Instance
    check(ui ~= nil, "UIManager.Instance")
    check(UIManager.SOURCE_BAG == 1 and UIManager.SOURCE_FORMATION == 2 and UIManager.SOURCE_TIP == 3
          and UIManager.SOURCE_OTHER == 4, "class constants")
    check(ui:GetPopLayer().name == "Layer_Pop" and ui:GetTopLayer().name == "Layer_Top"
          and ui:GetMainUILayer().name == "Layer_MainUI" and ui:GetBottomLayer().name == "Layer_Bottom"
          and ui:GetLayer(2).name == "Layer_MainUI", "layers")
    check(GameObject.Find("UI_Root"):GetComponent("UIRoot") ~= nil, "the toolkit root on UI_Root")

    -- Open: the lifecycle reaches the behaviour through the mask.
    local go = ui:ShowUI("TestPanel", 1)
    check(go ~= nil and go.activeSelf, "ShowUI gives the active panel")
    local inst = ui:GetLuaBaseGUI("TestPanel")
    check(inst ~= nil and inst:Log() == "Awake,OnEnable", "Awake and OnEnable: " .. (inst and inst:Log() or "nil"))
    coroutine.step(1)
    check(inst:Log() == "Awake,OnEnable,Start", "Start before the first frame: " .. inst:Log())
    check(inst.title.text == "Bag of 3", "bridge values and JSON parameter: " .. tostring(inst.title.text))
    check(ui:ShowUIRetLuaIns("TestPanel", 3) == inst, "ShowUIRetLuaIns gives the same instance")
    check(ui:ShowUI("TestPanel", 3) == go and go.transform.parent.name == "Layer_Top", "second ShowUI keeps the object")
    check(ui:GetUI("TestPanel") == go, "GetUI")

    -- Close and show again.
    check(ui:CloseUI("TestPanel") == go and not go.activeSelf, "CloseUI deactivates")
    check(inst.log[#inst.log] == "OnDisable", "OnDisable forwarded")
    check(ui:ShowUI("TestPanel", 0) == go and go.activeSelf and inst.log[#inst.log] == "OnEnable", "reopened")

    -- Calls from the script through the component.
    local gui = go:GetComponent("LuaBaseGUI")
    check(gui.LuaInstance == inst and gui.LuaClass == "TestPanel" and gui.LuaClassRoot == "panels", "bridge fields")
    check(gui.Events == 16252928 and gui:GetMethodID("Start") == 4194304 and gui:CallEnabled("Awake"), "mask")
    check(gui:CallLuaFunction("Sum", { 2, 3 }) == 5, "array form: one list")
    gui:CallLuaFunctionVoid("SetDataIndex", { 7, 2 })
    check(inst.index == 702, "spread form: separate arguments")
    check(fails("the panel exploded", gui.CallLua, gui, "Explode"), "a behaviour error reaches the caller")
    check(go:GetComponent("LuaBridgeBehaviour") == gui, "found by its base class")
    local values = gui.LuaBridgeValues
    check(values:GetFieldCount() == 2 and values:Contains("btnClose") and values.Fields[1] == "title"
          and values.Types[1] == "UILabel" and values:Get("btnClose").name == "btnClose", "LuaBridgeValues")

    -- Bad input.
    check(fails("outside 0..3", ui.ShowUI, ui, "Other", 9), "layer index outside 0..3")
    check(fails("outside 0..3", ui.GetLayer, ui, -1), "GetLayer outside 0..3")
    check(ui:ShowUI("Missing", 1) == nil and ui:GetUI("Missing") == nil, "missing template gives nil")
    check(ui:CloseUI("Ghost") == nil, "unknown name")
    ui:HideUI("Ghost", false)
    ui:Destory("Ghost")
    check(fails("LuaBaseGUI", ui.CreteUILuaIns, ui, "Plain", ui:GetPopLayer()), "CreteUILuaIns without LuaBaseGUI")
    check(ui:GetUIAtlas("none") == nil and ui:GetUIAtlas("none", false) == nil, "missing atlas")
    check(fails("font", ui.GetUIFont, ui, "none"), "missing font")

    -- Fonts and atlases by name: the font template's UIFont, an atlas beside its texture.
    local font = ui:GetUIFont("title")
    check(font ~= nil and font.defaultSize == 30 and font.dynamicFont == nil, "GetUIFont gives the UIFont")
    check(font and font.gameObject:GetComponent("UIFont") == font, "GetComponent finds the UIFont")
    local sheet = ui:GetUIAtlas("Atlas/sheet", false)
    check(sheet ~= nil and sheet:HasSprite("dot") and sheet.texture.width == 4, "GetUIAtlas of an atlas beside its texture")
    check(ui:GetUIAtlas("sheet") == sheet, "the same atlas under Atlas/")

    -- UITools.AddChild copies a template (or an object) under the parent.
    local pop = ui:GetPopLayer().gameObject
    local child = UITools.AddChild(pop, ResManager.Ins:LoadPrefab("Prefabs/Plain"))
    check(child ~= nil and child.name == "Plain(Clone)" and child.transform.parent == pop.transform
          and child.layer == pop.layer, "AddChild of a template")
    local twin = UITools.AddChild(pop, child)
    check(twin ~= nil and twin ~= child and twin.transform.parent == pop.transform, "AddChild of an object")
    check(fails("UITools.AddChild: the template is nil", UITools.AddChild, pop, nil), "AddChild without a template")
    UITools.Destroy(child)
    UITools.Destroy(twin)

    -- Objects outside the table.
    local other = ui:CreteUILuaIns("TestPanel", ui:GetPopLayer())
    check(other ~= nil and other ~= inst and ui:GetUI("TestPanel") == go, "CreteUILuaIns makes its own instance")
    check(other.gameObject.transform.parent.name == "Layer_Pop" and other.gameObject.layer == 5, "AddUI placement")
    local loose = ui:AddUI("Plain", nil)
    check(loose.transform.parent == nil and loose.layer == 7, "AddUI without a parent")
    local made = ui:MakeUIElemnt("Plain")
    check(made ~= nil and ui:MakeUI("Plain") ~= made, "MakeUIElemnt makes a new object each time")
    local rt = GameObject.New("Runtime")
    local bound = rt:AddComponent("LuaBaseGUI")
    bound:BindLua("panels", "TestPanel")
    check(bound.LuaInstance:Log() == "Awake" and bound.onAwake and bound.onDestroy, "BindLua")

    -- Destroy, re-create, destroyed elsewhere.
    ui:CloseUI("TestPanel", true)
    coroutine.step(1)
    check(inst:Log():sub(-#"OnDisable,OnDestroy,Dispose") == "OnDisable,OnDestroy,Dispose", "destroyed: " .. inst:Log())
    check(ui:GetUI("TestPanel") == nil, "forgotten")
    local again = ui:ShowUI("TestPanel", 2)
    check(again ~= nil and ui:GetLuaBaseGUI("TestPanel") ~= inst, "made anew")
    GameObject.Destroy(again)
    coroutine.step(1)
    check(ui:ShowUI("TestPanel", 2) == nil, "destroyed elsewhere: not made again")
    check(fails("destroyed", ui.CloseUI, ui, "TestPanel"), "destroyed elsewhere: CloseUI fails")
    ui:DestoryAllPanel()
    check(ui:ShowUI("TestPanel", 2) ~= nil, "DestoryAllPanel clears the entry")
    ui:DestroyGo(loose)
    ui:DestroyGo(nil)
    coroutine.step(1)
    check(loose == nil or tostring(loose) == "null", "DestroyGo")
    check(made.name == "Plain(Clone)", "MakeUIElemnt's object is left alone")

    test.report()
end

function main()
    coroutine.start(function()
        local ok, err = pcall(run)
        if not ok then
            test.fail(err)
            test.report()
        end
    end)
end
