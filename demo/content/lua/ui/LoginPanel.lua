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
    print("demo: login panel behaviour ready")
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
