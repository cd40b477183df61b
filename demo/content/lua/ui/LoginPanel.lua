-- The login screen (template Prefabs/LoginPanel): an account field, a button with its click
-- sound (MyButtonPlaySound), a status line, the news and the versions.
local Demo = require "game/Demo"
local News = require "game/News"

local LoginPanel = {}
LoginPanel.__index = LoginPanel

function LoginPanel:Awake()
    local values = self.bridge.LuaBridgeValues
    self.account = values:Get("account")
    self.status = values:Get("status")
    values:Get("news").text = News.text
    values:Get("version").text = "content " .. AppConst.Version .. " · shell " .. Application.version
    values:Get("btnLogin").action = function() self:Login() end
    self:Layout()
    print("demo: login panel behaviour ready")
end

-- The template is drawn for a 9:16 screen (1,137 units high): on a shorter or taller one the
-- rows keep their order and share the height, so the news and versions stay on a 2:3 screen.
function LoginPanel:Layout()
    local half = math.floor((Global.ManualHeight > 0 and Global.ManualHeight or 1137) / 2)
    local k = half / 568
    local root = self.account.transform.parent.parent
    for _, name in ipairs({ "title", "subtitle", "heroes", "box", "news", "version" }) do
        local t = root:Find(name)
        local p = t.localPosition
        t.localPosition = Vector3.New(p.x, p.y * k, p.z)
    end
end

function LoginPanel:Login()
    local account = self.account.value
    if account == "" then
        self:SetStatus("[ff8080]Type an account first[-]")
        return
    end
    self:SetStatus("Logging in as " .. account .. " through the platform SDK...")
    Demo.Login(account)
end

function LoginPanel:SetStatus(text)
    self.status.text = text
end

return LoginPanel
