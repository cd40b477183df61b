-- The boot surface as scripts see it: switches, constants, the looper and the JSON modules.
local cjson = require "cjson"
local safe = require "cjson.safe"

local test = require("TestCheck").new("boot")
local check = test.check

local ticks = 0

function main()
    check(AppConst.DebugMode == true, "DebugMode on")
    check(AppConst.LuaBundleMode == false, "LuaBundleMode off in debug mode")
    check(AppConst.ExtName == ".pakka3d", "ExtName")
    check(AppConst.PlaySpeed == 1, "PlaySpeed")
    -- The scripts' own field: nothing until they set it.
    check(AppConst.RemoteVersion == nil, "RemoteVersion starts nil")
    AppConst.RemoteVersion = "10002"
    check(AppConst.RemoteVersion == "10002", "RemoteVersion is writable")
    AppConst.RemoteVersion = nil
    check(AppConst.RemoteVersion == nil, "RemoteVersion takes nil back")
    AppConst.channel = "test"
    check(AppConst.channel == "test", "channel is writable")
    -- The content URL from the content.url setting, in debug mode as in any other.
    check(AppConst.WebUrl == "http://content.test/root/test/Res", "WebUrl: " .. AppConst.WebUrl)
    check(not pcall(function() AppConst.ExtName = "x" end), "ExtName is read-only")
    check(Global.GetHeroCardOffY("zhan_jiang_diaochan") == 38, "hero offset")
    check(Global.GetHeroCardOffY("") == 33, "default hero offset")
    Global.ManualHeight = 1280
    check(Global.ManualHeight == 1280, "ManualHeight is writable")
    check(package.loaded["cjson"] == cjson and package.loaded["cjson.safe"] == safe, "cjson preloaded")
    local v, err = safe.decode("{bad")
    check(v == nil and err ~= nil, "cjson.safe reports bad text")
    UpdateBeat:Add(function()
        ticks = ticks + 1
        if ticks == 10 then
            test.report()
        end
    end)
end
