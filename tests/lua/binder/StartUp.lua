-- The binder as the scripts meet it: components arrive as their own classes with the members
-- of their bases, numbers stand in for strings and narrow into integer parameters of one form,
-- and failures of bound functions carry the binder's text.
local test = require("TestCheck").new("binder")
local check = test.check

local paid

function payCallBack(msg)
    paid = msg
end

function main()
    local boot = GameObject.Find("GameManager")
    check(boot ~= nil, "boot object")
    local gs = boot:GetComponent("GameStart")
    check(gs ~= nil and gs.PayCallBack ~= nil, "GameStart found by name keeps PayCallBack")
    check(tostring(gs) == "GameManager (GameStart)", "GameStart pushed as its own class: " .. tostring(gs))
    gs:PayCallBack("ok")
    check(paid == "ok", "PayCallBack reached payCallBack")
    check(gs.gameObject == boot and gs.enabled == true, "GameStart sees Component's members")

    local rm = ResourceManager.Instance
    check(rm ~= nil and rm.gameObject ~= nil and rm.gameObject.name == "GameManager",
          "ResourceManager.Instance.gameObject")
    check(boot:GetComponent("ResourceManager") == rm, "the same component either way")

    -- Role data as the scripts pass it: ids and levels are numbers.
    local ok, err = pcall(SDKCommon.SetRoleData, "1", 2, "hero", 30, 4.5, "s1", 7, 8)
    check(ok, "SetRoleData takes numbers for strings: " .. tostring(err))

    ok, err = pcall(function() return boot:GetComponentsInChildren({}) end)
    check(not ok and tostring(err):find("GameObject.GetComponentsInChildren: ", 1, true) ~= nil,
          "raw binding error text: " .. tostring(err))
    check(not tostring(err):find("C++ exception", 1, true), "no bare C++ exception")
    local list = boot:GetComponentsInChildren("GameStart")
    check(#list == 1 and list[1] == gs, "GetComponentsInChildren by name")

    local narrowed, why = pcall(require("Narrowing"))
    check(narrowed, "integer parameters: " .. tostring(why))

    test.report()
end
