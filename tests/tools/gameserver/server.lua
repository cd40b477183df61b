-- A server with state for gameserver --mode lua: the logins so far and a room of the accounts
-- logged in, told of each other. Bodies are read and written with NetMessage, as the client does.
local logins = 0
local room = {}  -- conn -> account

function onConnect(conn)
    print("connection " .. conn .. " opened")
end

function onMessage(cmd, msg, conn)
    if cmd == 1001 then  -- LOGIN: string account
        local account = msg:ReadString()
        logins = logins + 1
        local reply = NetMessage.New()
        reply:WriteInt(logins)
        reply:WriteString(account)
        send(1002, reply)  -- LOGIN_OK: int logins so far, string account
        for other in pairs(room) do
            local note = NetMessage.New()
            note:WriteString(account .. " joined")
            sendTo(other, 2001, note)  -- NOTICE to everyone already in the room
        end
        room[conn] = account
    elseif cmd == 1005 then  -- PING: int n, answered later with PONG n + 1
        local n = msg:ReadInt()
        after(0.05, function()
            local pong = NetMessage.New()
            pong:WriteInt(n + 1)
            send(1006, pong)
        end)
    elseif cmd == 1009 then  -- BYE: the server ends the connection
        close()
    else
        local err = NetMessage.New()
        err:WriteShort(cmd)
        err:WriteString("unknown command")
        send(9999, err)
    end
end

function onClose(conn)
    room[conn] = nil
    print("connection " .. conn .. " closed")
end
