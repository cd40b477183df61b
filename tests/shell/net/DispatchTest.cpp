/*
 * Tests how received messages travel from a queue to callbacks, and how outgoing frames are laid
 * out. Bodies go straight into the queue behind NetManager, with no socket. Update drains that
 * queue into the one receive callback, which may pass a message's stream on to ParseMsg for a
 * per-command handler. NetManager is a shared instance, so the fixture renews its state around
 * each test. Init replaces the queue, so a queue fetched or configured before Init is no longer
 * the one that Update drains.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "shell/env/Logger.h"
#include "shell/env/Settings.h"
#include "shell/net/MsgSender.h"
#include "shell/net/NetManager.h"
#include "tests/shell/net/NetTestUtil.h"

using Game::NetManager;
using nettest::Hex;
using nettest::LogCapture;
using nettest::ToHex;

namespace {

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        net = NetManager::Instance();
        // Gives the test an empty queue and an empty table of per-command handlers.
        net->Init();
        // The receive callback outlives Init, so it has to be cleared separately.
        net->RegisterReceiveMsgHandler(nullptr);
    }
    // The callbacks capture locals of the test body by reference, so none may stay registered once
    // the body has returned. The logger switch is global too, and one test turns it on.
    void TearDown() override {
        net->RegisterReceiveMsgHandler(nullptr);
        Logger::enable = false;
    }
    // Looks the queue up on every call, so that a message sent after Init lands in the new queue
    // and not in the abandoned one.
    void Arrive(int16_t cmd, const char* body) { net->MsgHanlder()->receiveMsg(cmd, Hex(body)); }
    NetManager* net = nullptr;
};

// Integers are read high byte first, so 00 00 00 02 is 2. The second body has a spare FF that
// nobody reads; it must not leak into the message after it. The last Update finds the queue empty
// and calls nothing.
TEST_F(Dispatch, MessagesReachTheReceiveCallbackInArrivalOrderAtTheirFirstField) {
    std::vector<std::string> seen;
    net->RegisterReceiveMsgHandler([&](int16_t cmd, std::shared_ptr<NetMessage> msg) {
        seen.push_back(std::to_string(cmd) + ":" + std::to_string(msg->ReadInt()));
    });
    Arrive(10, "00 00 00 01");
    Arrive(-20, "00 00 00 02 FF");
    Arrive(30, "00 00 00 03");
    EXPECT_TRUE(seen.empty()) << "nothing is handed over before Update";
    net->Update();
    EXPECT_EQ(seen, (std::vector<std::string>{"10:1", "-20:2", "30:3"}));
    net->Update();
    EXPECT_EQ(seen.size(), 3u);
}

// Bodies on both sides of the size kept inside a record, and kept messages beside refilled ones:
// every message reads its own bytes, whole.
TEST_F(Dispatch, EveryBodySizeArrivesWhole) {
    const size_t sizes[] = {
        0, 1, MessageBody::kInline - 1, MessageBody::kInline, MessageBody::kInline + 1, 1000, 5000};
    std::vector<std::vector<uint8_t>> sent, got;
    std::vector<std::shared_ptr<NetMessage>> kept;
    net->RegisterReceiveMsgHandler([&](int16_t, std::shared_ptr<NetMessage> msg) {
        got.push_back(msg->ToArray());
        // Keeps the 1st, 3rd, 5th message and so on, so kept[k] is message 2k. A round has seven
        // sizes, an odd number, so the sizes kept in one round are the ones let go in the next,
        // and both kinds of body get held while others are refilled.
        if (got.size() % 2) kept.push_back(msg);
    });
    for (int round = 0; round < 3; ++round) {
        for (size_t n : sizes) {
            std::vector<uint8_t> body(n);
            // The pattern depends on the size and the round, so bytes left over from another
            // message show up as a mismatch. The first byte for size 1, for example, is 1, 2 and 3
            // in the three rounds.
            for (size_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(i * 7 + n + round);
            net->MsgHanlder()->receiveMsg(static_cast<int16_t>(n), body);
            sent.push_back(std::move(body));
        }
        net->Update();
    }
    EXPECT_EQ(got, sent);
    // Read again only after all rounds, when a record wrongly reused while still held would
    // already have been overwritten.
    for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k]->ToArray(), sent[2 * k]) << k;
}

// A server that sent as fast as the scripts handled kept Update, and so the frame, going for
// ever: each Update hands over what was queued when it began, within its time budget, and the
// rest waits for the next one, in order.
TEST_F(Dispatch, AnUpdateHandsOverOnlyWhatWasQueuedWhenItBeganWithinItsBudget) {
    using std::chrono::nanoseconds;
    struct Case {
        const char* name;
        nanoseconds budget;  // zero: no time limit
        int queued;
        bool refill;  // every message handled makes one more arrive (a few dozen at most)
        // Messages expected from each Update in turn; the length of the list also sets how many
        // Updates are run.
        std::vector<int> perUpdate;
    };
    // With refill and no time limit, 3 messages are handled while 3 more arrive, so every Update
    // counts 3. A one-nanosecond budget is used up by the first message, yet that message is still
    // delivered: an Update with something queued makes progress however small its budget. Three
    // queued messages therefore take three Updates, and a fourth finds nothing.
    const Case cases[] = {
        {"what arrives during the drain waits", nanoseconds(0), 3, true, {3, 3, 3}},
        {"more than one take of the queue", nanoseconds(0), 1000, false, {1000, 0}},
        {"a budget spent by each message", nanoseconds(1), 3, false, {1, 1, 1, 0}},
        {"a budget spent while messages arrive", nanoseconds(1), 2, true, {1, 1, 1}},
        {"the default budget, a few quick messages", std::chrono::milliseconds(8), 5, false, {5}},
    };
    for (const auto& c : cases) {
        // Drops what the previous case left queued. It has to precede SetBudget, which acts on the
        // current queue only.
        net->Init();
        net->MsgHanlder()->SetBudget(c.budget);
        int16_t next = 0, expected = 0, handled = 0;
        bool inOrder = true;
        net->RegisterReceiveMsgHandler([&](int16_t cmd, std::shared_ptr<NetMessage>) {
            // Commands are numbered in sending order, so each must equal the running count. After
            // the first mismatch the flag stays false.
            inOrder = inOrder && cmd == expected++;
            ++handled;
            // The cap of 40 lets a drain that never stopped by itself come to an end and fail on
            // its count. It doesn't affect the expected numbers: the first case sends only 3 + 9 =
            // 12 messages.
            if (c.refill && next < 40) net->MsgHanlder()->receiveMsg(next++, {});
            // A budget of a nanosecond is spent once the clock has moved on.
            if (c.budget == nanoseconds(1))
                for (auto t = std::chrono::steady_clock::now();
                     std::chrono::steady_clock::now() == t;) {
                }
        });
        for (int i = 0; i < c.queued; ++i) net->MsgHanlder()->receiveMsg(next++, {});
        std::vector<int> perUpdate;
        for (size_t u = 0; u < c.perUpdate.size(); ++u) {
            handled = 0;
            net->Update();
            perUpdate.push_back(handled);
        }
        EXPECT_EQ(perUpdate, c.perUpdate) << c.name;
        EXPECT_TRUE(inOrder) << c.name;
    }
}

// The received-message queue is held to its limit in bytes: the reader is told to stop once
// it is reached and is resumed by the Update that takes the queue down to half of it.
TEST_F(Dispatch, TheQueueLimitStopsAndResumesItsReader) {
    // The limit is read when Init makes the queue. Raising the setting straight afterwards leaves
    // this queue at 4000 and keeps the small limit away from later tests.
    Settings::Set("net.receive_queue_max_bytes", "4000");
    net->Init();
    Settings::Set("net.receive_queue_max_bytes", "16777216");
    auto queue = net->MsgHanlder();
    ASSERT_EQ(queue->maxBytes(), 4000u);
    int handled = 0;
    net->RegisterReceiveMsgHandler([&](int16_t, std::shared_ptr<NetMessage>) { ++handled; });
    // Bodies of 100 bytes each. Ten stay under half the limit of 4000 as long as the overhead per
    // message is below 100 bytes; fifty exceed the limit by their bodies alone, at 5000 bytes.
    auto Batch = [](int n) {
        std::vector<MessageBody> b;
        for (int i = 0; i < n; ++i) b.emplace_back(1, std::vector<uint8_t>(100, 7));
        return b;
    };
    auto batch = Batch(10);
    const size_t cost = MsgHandlerManager::Cost(batch[0]);
    EXPECT_TRUE(queue->receiveBatch(batch)) << "under the limit";
    EXPECT_EQ(queue->queuedBytes(), 10 * cost);
    int resumed = 0;
    // A false result means the callback was not stored. The count of exactly 1 after the later
    // Update confirms it, as a stored one would have been run as well.
    EXPECT_FALSE(queue->Park([&] { ++resumed; })) << "under half the limit: read on";
    batch = Batch(40);
    EXPECT_FALSE(queue->receiveBatch(batch)) << "over the limit: the reader should stop";
    // The limit is advice to the reader: a batch that crosses it is still queued whole, and only
    // the return value asks for a stop.
    EXPECT_EQ(queue->queued(), 50u) << "nothing is dropped";
    EXPECT_TRUE(queue->Park([&] { ++resumed; }));
    EXPECT_EQ(resumed, 0);
    net->Update();
    EXPECT_EQ(handled, 50);
    EXPECT_EQ(resumed, 1) << "drained: the reader reads again";
    EXPECT_EQ(queue->queuedBytes(), 0u);

    // Abandoned by Init, a queue resumes its stopped reader, which reads into the new queue.
    batch = Batch(50);
    queue->receiveBatch(batch);
    // Must be parked before Init, because this part checks that Init itself runs the stored
    // callback, without any Update.
    ASSERT_TRUE(queue->Park([&] { ++resumed; }));
    // The next queue needs the small limit too, so that the batch of fifty below fills it.
    Settings::Set("net.receive_queue_max_bytes", "4000");
    net->Init();
    Settings::Set("net.receive_queue_max_bytes", "16777216");
    EXPECT_EQ(resumed, 2);
    // A reader that found the old queue full just before Init and stops on it just after
    // would wait for an Update that never comes: nobody drains an abandoned queue.
    auto abandoned = net->MsgHanlder();
    batch = Batch(50);
    ASSERT_FALSE(abandoned->receiveBatch(batch));
    net->Init();
    EXPECT_FALSE(abandoned->Park([&] { ++resumed; })) << "abandoned: read on";
    EXPECT_EQ(abandoned->parked(), 0u);
}

// The value starts at -1, so reading 0 shows that the callback did run and that the failed read
// returned zero instead of throwing.
TEST_F(Dispatch, EmptyBodyReadsFailAsAtTheEnd) {
    LogCapture log;
    int value = -1;
    net->RegisterReceiveMsgHandler(
        [&](int16_t, std::shared_ptr<NetMessage> msg) { value = msg->ReadInt(); });
    Arrive(5, "");
    net->Update();
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(log.Logged("read int error:"));
}

// The message is taken off the queue even though nobody receives it, so it is not saved up for a
// callback registered later.
TEST_F(Dispatch, WithoutAReceiveCallbackMessagesAreDroppedSilently) {
    LogCapture log;
    Arrive(5, "01");
    net->Update();
    EXPECT_EQ(net->MsgHanlder()->queued(), 0u);
    EXPECT_TRUE(log.Texts().empty());
}

// The exception leaves Update after the failing message has been taken off the queue. Messages 3
// and 4 stay, 5 joins behind them, and the next Update delivers all three without repeating 2.
TEST_F(Dispatch, AFailingReceiveCallbackEndsTheUpdateAndTheRestWait) {
    std::vector<int16_t> seen;
    net->RegisterReceiveMsgHandler([&](int16_t cmd, std::shared_ptr<NetMessage>) {
        seen.push_back(cmd);
        if (cmd == 2) throw std::runtime_error("script error");
    });
    Arrive(1, "");
    Arrive(2, "");
    Arrive(3, "");
    Arrive(4, "");
    EXPECT_THROW(net->Update(), std::runtime_error);
    EXPECT_EQ(seen, (std::vector<int16_t>{1, 2}));
    Arrive(5, "");
    net->Update();
    EXPECT_EQ(seen, (std::vector<int16_t>{1, 2, 3, 4, 5}))
        << "the failed message is consumed, order is kept";
}

TEST_F(Dispatch, PerCommandHandlersContinueAtTheStreamPosition) {
    std::vector<std::string> seen;
    net->RegisterHandler(1001, [&](std::shared_ptr<NetMessage> msg) {
        seen.push_back("h:" + std::to_string(msg->ReadInt()));
    });
    net->RegisterReceiveMsgHandler([&](int16_t cmd, std::shared_ptr<NetMessage> msg) {
        seen.push_back("first:" + std::to_string(msg->ReadInt()));
        // ParseMsg is given the stream and not the message, with four bytes already consumed. The
        // handler thus reads 0x16, which is 22; a rewound stream would give it 11 again.
        net->ParseMsg(cmd, msg->memStream());
    });
    Arrive(1001, "00 00 00 0B 00 00 00 16");
    net->Update();
    EXPECT_EQ(seen, (std::vector<std::string>{"first:11", "h:22"}));
}

TEST_F(Dispatch, TheFirstHandlerOfACommandWins) {
    LogCapture log;
    std::string who;
    net->RegisterHandler(1001, [&](std::shared_ptr<NetMessage>) { who = "first"; });
    // Discards whatever the first registration logged, so that the comparison covers the refused
    // one alone.
    log.Clear();
    net->RegisterHandler(1001, [&](std::shared_ptr<NetMessage>) { who = "second"; });
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"lua reg handler : cmd = 1001",
                                                     "已经注册过该方法，请监听此消息的事件即可"}));
    net->ParseMsg(1001, std::make_shared<engine::MemoryStream>());
    EXPECT_EQ(who, "first");
    // Init empties the handler table, which makes the same command free to be registered again.
    net->Init();
    net->RegisterHandler(1001, [&](std::shared_ptr<NetMessage>) { who = "after init"; });
    net->ParseMsg(1001, std::make_shared<engine::MemoryStream>());
    EXPECT_EQ(who, "after init");
}

// An exception from a per-command handler is caught in ParseMsg and logged, unlike one from the
// receive callback, which leaves Update. A command without a handler is only logged as well.
TEST_F(Dispatch, RoutingFailuresAreLoggedAndDoNotStopLaterMessages) {
    LogCapture log;
    Logger::enable = true;
    int handled = 0;
    net->RegisterHandler(7, [&](std::shared_ptr<NetMessage>) {
        // Counts before throwing, so the second call returns normally and brings the count to 2.
        if (++handled == 1) throw std::runtime_error("handler broke");
    });
    net->ParseMsg(77, std::make_shared<engine::MemoryStream>());
    EXPECT_TRUE(log.Logged("消息:77,没有对应的方法"));
    net->ParseMsg(7, std::make_shared<engine::MemoryStream>());
    EXPECT_TRUE(log.Logged("[Error] handler broke"));
    net->ParseMsg(7, std::make_shared<engine::MemoryStream>());
    EXPECT_EQ(handled, 2);
}

TEST_F(Dispatch, InitDropsQueuedMessages) {
    int seen = 0;
    net->RegisterReceiveMsgHandler([&](int16_t, std::shared_ptr<NetMessage>) { ++seen; });
    Arrive(1, "");
    auto old = net->MsgHanlder();
    net->Init();
    EXPECT_NE(net->MsgHanlder(), old);
    net->Update();
    EXPECT_EQ(seen, 0);
    Arrive(2, "");
    net->Update();
    EXPECT_EQ(seen, 1) << "the receive callback survives Init";
}

// The second Remove returns false, which shows that the refused duplicate left no entry behind.
TEST_F(Dispatch, RegisterTableKeepsTheFirstCommandEntry) {
    LogCapture log;
    auto a = std::make_shared<MsgBaseCommand>();
    auto b = std::make_shared<MsgBaseCommand>();
    net->Register(9, a);
    net->Register(9, b);
    EXPECT_TRUE(log.Logged("已经注册过该方法，请监听此消息的事件即可 : 9"));
    EXPECT_TRUE(net->Remove(9));
    EXPECT_FALSE(net->Remove(9));
}

TEST_F(Dispatch, ErrorCodeCallbackAndReceiveCallbackReplacement) {
    std::vector<std::string> seen;
    net->DoErrorHandler(3);  // none stored: nothing happens
    net->RegisterErrorCode([&](int code) { seen.push_back("error " + std::to_string(code)); });
    net->DoErrorHandler(3);
    net->RegisterReceiveMsgHandler(
        [&](int16_t, std::shared_ptr<NetMessage>) { seen.push_back("old"); });
    // Registering again replaces the callback and does not add to it, so only "new" is seen.
    net->RegisterReceiveMsgHandler(
        [&](int16_t, std::shared_ptr<NetMessage>) { seen.push_back("new"); });
    Arrive(1, "");
    net->Update();
    EXPECT_EQ(seen, (std::vector<std::string>{"error 3", "new"}));
}

// A frame is one type byte, a two-byte length, a two-byte command and the body, with high bytes
// first. The length counts the whole frame: a 4-byte body gives 1 + 2 + 2 + 4 = 9. Command 300 is
// 01 2C, and -1 is FF FF.
TEST(MsgSender, FramesCarryTypeTotalLengthCommandAndBody) {
    struct Case {
        const char* name;
        int16_t cmd;
        const char* body;
        uint8_t sign;
        const char* frame;
    };
    const Case cases[] = {
        {"int body", 300, "00 00 00 07", MsgSender::sign_data, "01 00 09 01 2C 00 00 00 07"},
        {"no body", 300, "", MsgSender::sign_data, "01 00 05 01 2C"},
        {"heartbeat", -1, "AA", MsgSender::sign_heart, "03 00 06 FF FF AA"},
        {"authentication", 2, "", MsgSender::sign_auth, "02 00 05 00 02"},
    };
    for (const auto& c : cases) {
        auto body = Hex(c.body);
        EXPECT_EQ(ToHex(MsgSender::BuildFrame(c.cmd, body.data(), body.size(), c.sign)), c.frame)
            << c.name;
    }
    // The largest body fills the length field exactly: FF FF is 65535, of which 5 bytes are header
    // and command.
    std::vector<uint8_t> largest(MsgSender::MaxBody);
    auto frame = MsgSender::BuildFrame(1, largest.data(), largest.size(), 1);
    EXPECT_EQ(ToHex({frame.begin(), frame.begin() + 3}), "01 FF FF");
    // One byte more would need a length of 65536, which does not fit in two bytes, so BuildFrame
    // throws.
    std::vector<uint8_t> tooBig(MsgSender::MaxBody + 1);
    EXPECT_THROW(MsgSender::BuildFrame(1, tooBig.data(), tooBig.size(), 1), NetError);
}

}  // namespace
