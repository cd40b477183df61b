// The receive callback as the scripts see it: every message is a userdata of its own, so one a
// script keeps stays readable, with its own bytes and position, after later receives refill
// the messages nobody kept.

#include <gtest/gtest.h>

#include "shell/bind/Bind.h"
#include "shell/net/NetManager.h"
#include "tests/engine/lua/LuaFixture.h"

class NetBindTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        bind::BindNet(L);
        net->Init();
    }
    void TearDown() override {
        net->RegisterReceiveMsgHandler(nullptr);
        net->Init();
        LuaTest::TearDown();
    }
    // Queues one message per command, body {cmd, cmd+1, cmd+2, cmd+3}, and pumps them all.
    void Receive(int from, int to) {
        auto queue = net->ReceiveQueue();
        for (int c = from; c <= to; ++c) {
            auto b = static_cast<uint8_t>(c);
            queue->receiveMsg(static_cast<int16_t>(c),
                              {b, uint8_t(b + 1), uint8_t(b + 2), uint8_t(b + 3)});
        }
        // (A slow machine may spend a frame's budget before the last of them.)
        while (queue->queued() > 0) net->Update();
    }
    Game::NetManager* net = Game::NetManager::Instance();
};

TEST_F(NetBindTest, KeptMessagesKeepTheirBytesAcrossLaterReceives) {
    Run(R"(
        kept, seen = {}, 0
        Game.NetManager.Instance:RegisterReceiveMsgHandler(function(cmd, msg)
            seen = seen + 1
            -- Messages 10, 20 and 30 are kept, the first of them read halfway.
            if cmd == 10 then assert(msg:ReadByte() == 10) end
            if cmd <= 30 and cmd % 10 == 0 then kept[#kept + 1] = msg return end
            assert(msg:ReadByte() == cmd % 256 and msg:ReadByte() == (cmd + 1) % 256)
        end)
    )");
    Receive(1, 10);
    Receive(11, 20);
    Run("collectgarbage() collectgarbage()");  // the unkept ones are freed and refilled next
    Receive(21, 30);
    for (int round = 0; round < 3; ++round) {
        Run("collectgarbage()");
        Receive(100 + round * 300, 399 + round * 300);
    }
    Run(R"(
        assert(seen == 30 + 900, seen)
        assert(#kept == 3)
        assert(kept[1]:ReadByte() == 11 and kept[1]:ReadByte() == 12 and kept[1]:ReadByte() == 13)
        for i = 2, 3 do
            local c = i * 10
            for k = 0, 3 do assert(kept[i]:ReadByte() == c + k, i) end
        end
        for i = 1, 3 do assert(kept[i].memStream.Position == 4) end
    )");
}

TEST_F(NetBindTest, AMessageHandedBackIsTheSameMessage) {
    Run(R"(
        Game.NetManager.Instance:RegisterReceiveMsgHandler(function(cmd, msg)
            if cmd == 1 then first = msg return end
            second = msg
        end)
    )");
    Receive(1, 1);
    Run("first:ReadByte() Game.NetManager.Instance:HandleMessage(2, first)");
    // The same message: equal, and one position shared by both handles.
    Run("assert(second == first)");
    Run("assert(second:ReadByte() == 2 and first:ReadByte() == 3)");
}

// Every other way a script keeps a received message's bytes also keeps them from the pool: its
// stream alone, a message made over that stream, the message a handler gets from ParseMsg, a
// suspended coroutine's argument.
TEST_F(NetBindTest, EveryHoldOfAMessageOrItsStreamKeepsItsBytes) {
    Run(R"(
        local N = Game.NetManager.Instance
        N:RegisterHandler(7, function(m) parsed = m end)
        N:RegisterReceiveMsgHandler(function(cmd, msg)
            if cmd == 5 then streamOnly = msg.memStream end
            if cmd == 6 then again = NetMessage(msg.memStream) end
            if cmd == 7 then N:ParseMsg(cmd, msg.memStream) end
            if cmd == 8 then
                co = coroutine.create(function(m) coroutine.yield() return m:ReadByte() end)
                coroutine.resume(co, msg)
            end
        end)
    )");
    Receive(5, 8);
    for (int round = 0; round < 5; ++round) {
        Run("collectgarbage() collectgarbage()");
        Receive(100 + round * 300, 399 + round * 300);
    }
    Run(R"(
        local a = streamOnly:ToArray()
        assert(a[0] == 5 and a[3] == 8, a[0])
        assert(again:ReadByte() == 6)
        assert(parsed:ReadByte() == 7)
        local ok, v = coroutine.resume(co)
        assert(ok and v == 8, v)
    )");
}
