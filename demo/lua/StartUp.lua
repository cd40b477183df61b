-- Demo game: entry point of the scripts. The shell requires this module, then calls main().
local cjson = require "cjson"

local Demo = { frames = 0 }

function main()
    print("demo: main started, content version " .. AppConst.Version)
    print("demo: debug mode " .. tostring(AppConst.DebugMode) .. ", bundle mode " .. tostring(AppConst.LuaBundleMode))
    print("demo: card offset of zhan_jiang_diaochan is " .. Global.GetHeroCardOffY("zhan_jiang_diaochan"))
    local config = cjson.decode('{"name":"demo","cards":[1,2,3]}')
    print("demo: decoded " .. config.name .. " with " .. #config.cards .. " cards")
    if UpdateBeat then
        UpdateBeat:Add(Demo.Tick, Demo)
    end
end

function Demo:Tick()
    self.frames = self.frames + 1
    if self.frames == 60 then
        print("demo: 60 frames ticked by the looper")
    end
end

function appFocusCallBack(focus)
    print("demo: focus " .. tostring(focus))
end

function payCallBack(msg)
    print("demo: payment result " .. msg)
end

function loginCallBack(msg)
    print("demo: login result " .. msg)
end

function logoutCallBack()
    print("demo: logout")
end

function appQuitCallBack()
    print("demo: quitting after " .. Demo.frames .. " frames")
end
