-- The demo game's flow: login screen -> platform SDK login -> game server login -> hero list ->
-- card detail, with the server's pushed notice and payment results in the tip dialog.
local News = require "game/News"
local Net = require "game/Net"
local Heroes = require "game/Heroes"

local Demo = { frames = 0, heroes = {}, player = nil }

-- UIManager's layer indexes (UIManager.Layer): 0 pop, 1 top, 2 main UI, 3 function panels.
local LAYER_POP, LAYER_TOP, LAYER_MAIN = 0, 1, 2

local function Panel(name)
    return UIManager.Instance:GetLuaBaseGUI(name)
end

function Demo.Start()
    -- The sound switches are the player's settings; the demo turns both on.
    PlayerPrefs.SetInt("isPlaySound", 1)
    PlayerPrefs.SetInt("isPlayMusic", 1)
    print("demo: content version " .. AppConst.Version .. " (" .. News.text .. ")")
    UpdateBeat:Add(Demo.Tick)
    UIManager.Instance:ShowUI("LoginPanel", LAYER_MAIN)
    print("demo: screen login")
end

function Demo.Tick()
    Demo.frames = Demo.frames + 1
end

local function Status(text)
    local login = Panel("LoginPanel")
    if login then login:SetStatus(text) end
end

-- Step 1: the login button. The SDK answers through loginCallBack.
function Demo.Login(account)
    Demo.account = account
    print("demo: login requested for " .. account)
    SDKCommon.Login()
end

-- Step 2: the SDK's answer; then the game server.
function Demo.OnSdkLogin(msg)
    local uid = string.match(msg or "", "uid=([%w_%-]+)")
    print("demo: SDK login answered " .. tostring(msg))
    if not uid or not Demo.account then
        Status("[ff8080]The platform login failed: " .. tostring(msg) .. "[-]")
        return
    end
    Demo.uid = uid
    Status("SDK user " .. uid .. ", connecting to the game server...")
    Net.Connect(GameConfig.ip, GameConfig.port, function()
        Net.Login(Demo.account, uid)
    end, function(state)
        if state == 4 then
            Status("[ff8080]Cannot reach the game server at " .. GameConfig.ip .. ":" .. GameConfig.port .. "[-]")
        end
    end)
end

Net.On(Net.LOGIN_OK, function(msg)
    local result = msg:ReadInt()
    local player = { name = msg:ReadString(), level = msg:ReadInt(), gold = msg:ReadInt() }
    Global.SystemTimeMs = msg:ReadLong()
    Global.SystemBeginTimer = Time.realtimeSinceStartup
    print("demo: logged in as " .. player.name .. " level " .. player.level .. " result " .. result)
    Demo.player = player
    Status("Welcome, " .. player.name .. "! Fetching your heroes...")
    Net.RequestHeroes(1000)
end)

Net.On(Net.HERO_LIST, function(msg)
    local count = msg:ReadInt()
    local heroes = {}
    for i = 1, count do
        heroes[i] = { id = msg:ReadInt(), picture = msg:ReadShort(), stars = msg:ReadByte(), power = msg:ReadInt() }
    end
    Demo.heroes = heroes
    print("demo: received " .. count .. " heroes")
    UIManager.Instance:CloseUI("LoginPanel")
    UIManager.Instance:ShowUI("HeroListPanel", LAYER_MAIN)
end)

Net.On(Net.NOTICE, function(msg)
    local text = msg:ReadString()
    print("demo: notice " .. text)
    local list = Panel("HeroListPanel")
    if list then list:ShowNotice(text) end
    Demo.ShowTip("Server notice", text)
end)

Net.On(Net.ERROR, function(msg)
    local cmd, why = msg:ReadShort(), msg:ReadString()
    print("demo: the server refused " .. cmd .. ": " .. why)
    Demo.ShowTip("Server error", "Command " .. cmd .. ": " .. why)
end)

function Demo.ShowCard(index)
    local card = Demo.heroes[index + 1]
    if not card then return end
    UIManager.Instance:ShowUI("CardDetailPanel", LAYER_TOP)
    Panel("CardDetailPanel"):Show(card)
    print("demo: screen card detail " .. Heroes.Picture(card).title .. " #" .. card.id)
end

function Demo.ShowTip(title, text)
    UIManager.Instance:ShowUI("TipPanel", LAYER_POP)
    Panel("TipPanel"):Set(title, text)
    print("demo: tip " .. title)
end

function Demo.Buy(card)
    print("demo: payment started for card " .. card.id)
    -- Price, product, name, count, user, account: the platform answers with payCallBack.
    SDKCommon.PayCommon("6", "recruit_" .. card.id, "Recruit " .. Heroes.Picture(card).title, "1",
        Demo.uid or "", Demo.account or "")
end

function Demo.OnPayResult(msg)
    print("demo: payment result " .. tostring(msg))
    Demo.ShowTip("Payment", "The platform answered: " .. tostring(msg))
end

function Demo.OnSdkLogout()
    print("demo: logout")
    Net.Close()
    UIManager.Instance:CloseUI("HeroListPanel")
    UIManager.Instance:ShowUI("LoginPanel", LAYER_MAIN)
end

function Demo.OnQuit()
    print("demo: quitting after " .. Demo.frames .. " frames")
end

return Demo
