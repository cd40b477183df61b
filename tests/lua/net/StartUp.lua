-- The link as the scripts use it: connect, send in several forms, read the replies in the
-- receive callback and route one on to a per-command handler. The server mirrors every frame
-- back as the body of its reply, so each reply shows the exact bytes that went out.
local port = require "NetTestPort"

local test = require("TestCheck").new("net")
local check = test.check

local function bytes(t)
    local s = {}
    for i, b in ipairs(t) do s[i] = string.char(b) end
    return table.concat(s)
end

local built = NetMessage.New()
built:WriteShort(-2)
built:WriteString("hi")
built:WriteLong(int64.new("-1"))

local sends = {
    {300, function(n) n:send(300, 7) end, {1, 0, 9, 1, 44, 0, 0, 0, 7}},
    {301, function(n) n:send(301, int64.new("7")) end, {1, 0, 13, 1, 45, 0, 0, 0, 0, 0, 0, 0, 7}},
    {302, function(n) n:send(302, true) end, {1, 0, 6, 1, 46, 1}},
    {303, function(n) n:send(303, "abc") end, {1, 0, 10, 1, 47, 0, 3, 97, 98, 99}},
    {304, function(n) n:send(304, 1, 2, 3) end, {1, 0, 17, 1, 48, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}},
    {305, function(n) n:send(305, built, 3) end,
     {3, 0, 19, 1, 49, 255, 254, 0, 2, 104, 105, 255, 255, 255, 255, 255, 255, 255, 255}},
    {306, function(n) n:send(306) end, {1, 0, 5, 1, 50}},
    -- Beyond the int range a plain number takes the long form, never a truncated int.
    {307, function(n) n:send(307, 2^40) end, {1, 0, 13, 1, 51, 0, 0, 1, 0, 0, 0, 0, 0}},
}

local replies, states, connects, routed = 0, {}, 0, nil
local closing, frames = false, 0

function main()
    local net = Game.NetManager.Instance
    check(Game.NetManager.CONNECTED_SUCCESS == "NetManager.CONNECTED_SUCCESS", "CONNECTED_SUCCESS")
    check(Game.NetManager.DIS_CONNECTED == "NetManager.DIS_CONNECTED", "DIS_CONNECTED")
    check(net.Sender ~= nil and net.MsgHanlder ~= nil, "collaborators visible")
    check(not net:getIsConnet(), "not connected before ConnetServer")
    check(not pcall(function() NetMessage.New():ReadUShort() end), "ReadUShort at the end raises")
    check(not pcall(function() NetMessage.New():WriteString(string.rep("x", 65536)) end), "oversized string raises")
    local m = NetMessage.New()
    m:WriteInt(5)
    check(m:ReadInt() == 0, "shared position: nothing left to read")
    m.memStream.Position = 0
    check(m:ReadInt() == 5, "read after rewinding the stream")
    check(tostring(NetMessage.ReserveArray("\1\2\3")) == "\3\2\1", "ReserveArray")

    net:setStateChangeCall(function(state) states[#states + 1] = state end)
    net:RegisterHandler(305, function(msg)
        -- Continues after the header that the receive callback read.
        routed = {msg:ReadShort(), msg:ReadString(), tostring(msg:ReadLong())}
    end)
    net:RegisterReceiveMsgHandler(function(cmd, msg)
        replies = replies + 1
        local expected
        for _, s in ipairs(sends) do
            if s[1] == cmd then expected = s[3] end
        end
        check(expected ~= nil, "reply for an unknown command " .. tostring(cmd))
        if not expected then return end
        check(tostring(msg:ToArray()) == bytes(expected), "frame bytes of command " .. cmd)
        check(msg:ReadByte() == expected[1], "data type of " .. cmd)
        check(msg:ReadUShort() == #expected, "length of " .. cmd)
        check(msg:ReadShort() == cmd, "command of " .. cmd)
        if cmd == 305 then net:ParseMsg(cmd, msg.memStream) end
    end)
    check(net:ConnetServer("127.0.0.1", port, function(v)
        connects = connects + 1
        check(v == 1, "connect callback gets 1")
        check(#states == 0, "connect callback before the state callback")
        for _, s in ipairs(sends) do s[2](net) end
    end), "ConnetServer starts")

    UpdateBeat:Add(function()
        frames = frames + 1
        if not closing and replies == #sends then
            closing = true
            net:CloseSocket()
        elseif closing and #states >= 2 then
            check(connects == 1, "one connect callback")
            check(states[1] == 2 and states[2] == 5, "states 2 then 5, got " .. table.concat(states, ","))
            check(routed and routed[1] == -2 and routed[2] == "hi" and routed[3] == "-1", "routed handler fields")
            check(not net:getIsConnet(), "closed")
            test.report()
            Application.Quit()
        elseif frames == 900 then
            test.fail("timed out with " .. replies .. " replies")
            test.report()
            Application.Quit()
        end
    end)
end
