-- Entry module of the demo game (bundle lua.pakka3d). The shell requires it and calls main();
-- the platform's answers come back through the global callbacks below.
require "game/Bridge"
local Hello = require "game/Hello"
local Demo = require "game/Demo"

function main()
    print("content: main started, " .. Hello.Greeting())
    Demo.Start()
end

-- The SDK stand-in answers SDKCommon.Login() with a LoginCallback message ("uid=...").
function loginCallBack(msg)
    Demo.OnSdkLogin(msg)
end

function logoutCallBack()
    Demo.OnSdkLogout()
end

-- SDKCommon.PayCommon(...) is answered with a PayResultCallback message (a JSON text).
function payCallBack(msg)
    Demo.OnPayResult(msg)
end

function appFocusCallBack(focus)
    print("demo: focus " .. tostring(focus))
end

function appQuitCallBack()
    Demo.OnQuit()
end
