-- A server that sends faster than the scripts handle. First a long but finite burst of 9-byte
-- frames (a sequence number each), then an echo of a frame sent at the connect: every frame of
-- the burst arrives, once, in order, before the echo. Then a server that sends without end:
-- frames keep coming, they keep handling messages, in order, and memory stays bounded.
local ports = require "FloodTestPorts"

local test = require("TestCheck").new("net flood")
local check = test.check

local function status(field)
    local f = io.open("/proc/self/status")
    local kb
    for line in f:lines() do
        local v = line:match("^" .. field .. ":%s*(%d+) kB")
        if v then kb = tonumber(v) end
    end
    f:close()
    return kb
end

local BURST, PING = 1, 77
local FLOOD_FRAMES = 120
-- Peak growth allowed while flooded; the received-message queue is held to 16 MiB.
local MAX_GROWTH_KB = 200 * 1024

local phase, expected, got, pong = "burst", 0, 0, false
local floodFrames, idleFrames, handledThisFrame = 0, 0, 0
local startRss, started = 0, os.time()

local function finish()
    test.report()
    Application.Quit()
end

function main()
    local net = Game.NetManager.Instance
    net:RegisterReceiveMsgHandler(function(cmd, msg)
        if cmd == BURST then
            local seq = msg:ReadInt()
            if seq ~= expected and #test.failures < 5 then
                check(false, phase .. ": message " .. seq .. " where " .. expected .. " was due")
            end
            expected = seq + 1
            got = got + 1
            handledThisFrame = handledThisFrame + 1
        elseif cmd == PING then
            pong = true
        end
    end)
    startRss = status("VmRSS")
    -- The server reads the ping only once it has written its whole burst.
    check(net:ConnetServer("127.0.0.1", ports.burst, function() net:send(PING) end), "connect burst")

    UpdateBeat:Add(function()
        if os.time() - started > 60 then
            check(false, "timed out in " .. phase .. " after " .. got .. " messages")
            return finish()
        end
        if phase == "burst" and pong then
            check(got == ports.count, "burst: " .. got .. " of " .. ports.count .. " messages before the echo")
            phase, expected, got = "flood", 0, 0
            net:CloseSocket()
            check(net:ConnetServer("127.0.0.1", ports.flood, nil), "connect flood")
        elseif phase == "flood" and got > 0 then
            floodFrames = floodFrames + 1
            -- A reader that stopped on the full queue and was never started again would leave
            -- every later frame without a message; a busy machine may leave one now and then.
            if handledThisFrame == 0 then idleFrames = idleFrames + 1 end
            if floodFrames == FLOOD_FRAMES then
                check(idleFrames <= FLOOD_FRAMES / 10, "flood: " .. idleFrames .. " frames handled no message")
                local growth = status("VmHWM") - startRss
                print("net flood: " .. got .. " messages in " .. FLOOD_FRAMES .. " frames, peak growth " .. growth .. " kB")
                check(growth < MAX_GROWTH_KB, "flood: memory grew by " .. growth .. " kB")
                check(net:getIsConnet(), "flood: still connected")
                net:CloseSocket()
                return finish()
            end
        end
        handledThisFrame = 0
    end)
end
