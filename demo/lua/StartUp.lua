-- Demo game: entry point of the scripts. The shell requires this module, then calls main().
local cjson = require "cjson"

local Demo = { frames = 0 }

function main()
    print("demo: main started, content version " .. AppConst.Version)
    print("demo: debug mode " .. tostring(AppConst.DebugMode) .. ", bundle mode " .. tostring(AppConst.LuaBundleMode))
    print("demo: card offset of zhan_jiang_diaochan is " .. Global.GetHeroCardOffY("zhan_jiang_diaochan"))
    local config = cjson.decode('{"name":"demo","cards":[1,2,3]}')
    print("demo: decoded " .. config.name .. " with " .. #config.cards .. " cards")
    Demo:BuildScreen()
    UpdateBeat:Add(Demo.Tick, Demo)
end

-- A title, a counter and a button on the top UI layer.
function Demo:BuildScreen()
    local root = GameObject.Find("UI_Root")
    if not root or not UITools then return end
    local layer = root.transform:Find("Layer_Top").gameObject
    local panelGo = UITools.AddChild(layer)
    panelGo.name = "DemoPanel"
    panelGo:AddComponent("UIPanel")
    local title = UITools.AddLabel(panelGo)
    title.fontSize = 48
    title.text = "[ffd35a]三国卡牌[-] demo"
    title.width = 600
    title.height = 80
    title.transform.localPosition = Vector3.New(0, 200, 0)
    self.counter = UITools.AddLabel(panelGo)
    self.counter.fontSize = 32
    self.counter.width = 600
    self.counter.height = 60
    local button = UITools.AddLabel(panelGo)
    button.fontSize = 36
    button.text = "[00ff00]Tap me[-]"
    button.width = 300
    button.height = 80
    button.transform.localPosition = Vector3.New(0, -200, 0)
    button.gameObject:AddComponent("BoxCollider")
    UIEventListener.Get(button.gameObject).onClick = function()
        self.taps = (self.taps or 0) + 1
        button.text = "[00ff00]Tapped " .. self.taps .. "[-]"
        print("demo: tapped " .. self.taps)
    end
end

function Demo:Tick()
    self.frames = self.frames + 1
    if self.counter then
        self.counter.text = "frame " .. self.frames
    end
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
