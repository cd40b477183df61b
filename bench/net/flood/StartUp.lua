-- Frame rate of the shell's frame loop while connected to a game server (bench/net.sh). The
-- server either floods 9-byte frames (a sequence number each) without end or stays quiet.
-- After the connect and a few frames to settle, FRAMES frames are timed; the line printed is
--   flood_result frames=N seconds=WALL cpu=CPU messages=M order=ok|broken
local target = require "FloodBenchTarget"

local SETTLE, FRAMES = 30, 300
local frames, messages, expected, order = -1, 0, 0, "ok"
local t0, c0

function main()
    local net = Game.NetManager.Instance
    net:RegisterReceiveMsgHandler(function(cmd, msg)
        local seq = msg:ReadInt()
        if seq ~= expected then order = "broken" end
        expected = seq + 1
        messages = messages + 1
    end)
    net:ConnetServer("127.0.0.1", target.port, function() frames = 0 end)
    UpdateBeat:Add(function()
        if frames < 0 then return end
        frames = frames + 1
        if frames == SETTLE then
            t0, c0, messages = Time.realtimeSinceStartup, os.clock(), 0
        elseif frames == SETTLE + FRAMES then
            print(string.format("flood_result frames=%d seconds=%.4f cpu=%.4f messages=%d order=%s",
                FRAMES, Time.realtimeSinceStartup - t0, os.clock() - c0, messages, order))
            net:CloseSocket()
            Application.Quit()
        end
    end)
end
