-- The demo's messages to and from the game server (tools/gameserver --mode demo), over
-- Game.NetManager: frames of a data-type byte, a big-endian length and command, then the body.
local Net = {
    LOGIN = 1001,      -- string account, string uid
    LOGIN_OK = 1002,   -- int result, string name, int level, int gold, long server time (ms)
    HEROES = 1003,     -- int count
    HERO_LIST = 1004,  -- int count, then per hero: int id, short picture, byte stars, int power
    NOTICE = 2001,     -- string text (pushed by the server)
    ERROR = 9999,      -- short command, string why
}

local handlers = {}

function Net.On(cmd, fn)
    handlers[cmd] = fn
end

-- Connects; onState(state) hears 2 (connected), 4 (connect failed) and 5 (disconnected).
function Net.Connect(host, port, onConnected, onState)
    local net = Game.NetManager.Instance
    net:setStateChangeCall(function(state)
        print("demo: connection state " .. state)
        onState(state)
    end)
    net:RegisterReceiveMsgHandler(function(cmd, msg)
        local handler = handlers[cmd]
        if handler then
            handler(msg)
        else
            print("demo: no handler for command " .. cmd)
        end
    end)
    print("demo: connecting to " .. host .. ":" .. port)
    net:ConnetServer(host, port, function() onConnected() end)
end

function Net.Login(account, uid)
    local body = NetMessage.New()
    body:WriteString(account)
    body:WriteString(uid)
    Game.NetManager.Instance:send(Net.LOGIN, body, 1)
end

function Net.RequestHeroes(count)
    Game.NetManager.Instance:send(Net.HEROES, count)
end

function Net.Close()
    Game.NetManager.Instance:CloseSocket()
end

return Net
