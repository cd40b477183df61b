/*
 * Checks the notification bus: mediators register with the Facade under a name, and a notification
 * runs the handler each of them holds for that key. Handlers append to a log local to the test, so
 * order and number of deliveries can be compared. The last part feeds connection states into
 * NetManager and watches which notifications come out. Tests that register by hand have to fill
 * names themselves for the cleanup.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/env/Logger.h"
#include "shell/net/Facade.h"
#include "shell/net/NetManager.h"
#include "tests/shell/net/NetTestUtil.h"

namespace {

// The bus is one per process: each test registers under its own names and removes them.
class Bus : public ::testing::Test {
protected:
    void TearDown() override {
        // Deleting an unknown name just returns false, so names a test has already deleted may
        // stay in the list.
        for (auto& n : names) Facade::Instance().deleteMediator(n);
        Logger::enable = false;
    }
    std::shared_ptr<Mediator> Add(const std::string& name, const std::string& key,
                                  std::vector<std::string>& log) {
        auto m = std::make_shared<Mediator>();
        // The log is held by reference and dies with the test body, so nothing may be sent between
        // then and TearDown. Data other than a std::string makes any_cast throw.
        m->addHandler(key, [&log, name](const std::any& data) {
            log.push_back(name + (data.has_value() ? ":" + std::any_cast<std::string>(data) : ""));
        });
        Facade::Instance().registerMediator(name, m);
        names.push_back(name);
        return m;
    }
    std::vector<std::string> names;
};

TEST_F(Bus, BroadcastVisitsMediatorsInRegistrationOrder) {
    std::vector<std::string> log;
    Add("A", "ping", log);
    Add("B", "ping", log);
    Add("C", "other", log);
    // The explicit std::string matters: a bare literal would be stored as a char pointer and the
    // handler's any_cast would throw.
    Facade::Instance().sendNotification("ping", std::string("x"));
    Facade::Instance().sendNotification("nobody handles this");
    EXPECT_EQ(log, (std::vector<std::string>{"A:x", "B:x"}));
}

TEST_F(Bus, DirectedSendsReachOneMediatorOrSayTheNameIsUnknown) {
    std::vector<std::string> log;
    Add("A", "ping", log);
    Add("B", "ping", log);
    testing::internal::CaptureStdout();
    Facade::Instance().sendToMediator("B", "ping");
    Facade::Instance().sendToMediator("X", "ping");
    Facade::Instance().sendNotification("silence");
    // The unknown mediator name is printed with no line break. The broadcast nobody handles prints
    // nothing, so the output is exactly this.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Xcan not find");
    EXPECT_EQ(log, (std::vector<std::string>{"B"}));
}

TEST_F(Bus, RegistrationRules) {
    std::vector<std::string> log;
    auto a = Add("A", "rules", log);
    Facade::Instance().registerMediator("A2", a);  // the same object: ignored
    // The ignored call must not leave an alias behind: the second name stays unknown.
    EXPECT_THROW(Facade::Instance().getMediator("A2"), std::out_of_range);
    Facade::Instance().sendNotification("rules");
    EXPECT_EQ(log.size(), 1u) << "registered once, delivered once";

    // A taken name is refused, but the mediator has joined the broadcast list by then (and
    // stays there for the process: it handles only this test's notification).
    auto other = std::make_shared<Mediator>();
    other->addHandler("rules", [&](const std::any&) { log.push_back("other"); });
    EXPECT_THROW(Facade::Instance().registerMediator("A", other), std::invalid_argument);
    EXPECT_EQ(Facade::Instance().getMediator("A"), a);
    Facade::Instance().sendNotification("rules");
    // The first A is from the broadcast before the refusal; A and other are from the one after it.
    EXPECT_EQ(log, (std::vector<std::string>{"A", "A", "other"}));

    // A mediator holds one handler per key, and a second is refused, not swapped in.
    EXPECT_THROW(a->addHandler("rules", [](const std::any&) {}), std::invalid_argument);
    EXPECT_TRUE(Facade::Instance().deleteMediator("A"));
    EXPECT_FALSE(Facade::Instance().deleteMediator("A"));
    Facade::Instance().sendNotification("rules");
    EXPECT_EQ(log.back(), "other") << "the deleted mediator no longer receives";
    // Three entries from before plus one from the mediator that is still in the broadcast list.
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(Bus, AMediatorRegisteredDuringABroadcastWaitsForTheNextOne) {
    std::vector<std::string> log;
    auto late = std::make_shared<Mediator>();
    late->addHandler("ping", [&](const std::any&) { log.push_back("late"); });
    auto first = std::make_shared<Mediator>();
    // The registration happens while the broadcast is running, so the list changes under it. On
    // the second broadcast this handler registers late again, which is ignored as the object is
    // already known.
    first->addHandler("ping", [&](const std::any&) {
        log.push_back("first");
        Facade::Instance().registerMediator("late", late);
    });
    Facade::Instance().registerMediator("first", first);
    names = {"first", "late"};
    first->sendNotification("ping");
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    // Sent from a command object this time; it goes to the same mediators, and late now gets its
    // first delivery.
    MsgBaseCommand().sendNotification("ping");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "first", "late"}));
}

TEST_F(Bus, ConnectionStatesBecomeNotifications) {
    nettest::LogCapture capture;
    // The state lines go through the switchable logger, so without this nothing would be captured.
    Logger::enable = true;
    std::vector<std::string> log;
    auto m = std::make_shared<Mediator>();
    for (const char* key : {"NetManager.CONNECTED_SUCCESS", "NetManager.DIS_CONNECTED",
                            "NetManager.CONNECTED_FAILED", "renamed"})
        m->addHandler(key, [&log, key](const std::any& data) {
            // The +data suffix would reveal a notification that carries a value; the expected
            // lists have none.
            log.push_back(std::string(key) + (data.has_value() ? "+data" : ""));
        });
    Facade::Instance().registerMediator("states", m);
    names = {"states"};
    auto* net = Game::NetManager::Instance();
    struct Case {
        int state;
        std::vector<std::string> notified;
        const char* line;
    };
    // States 2 and 5 send a notification, while 4 and 3 only write their log line. The handler for
    // the failed connect is registered as well, so an unexpected send would show.
    const Case cases[] = {
        {2, {"NetManager.CONNECTED_SUCCESS"}, "[Log] Net be Change State =E_CNWS_CONNECTED"},
        {4, {}, "[Log] Net be Change State =E_CNWS_ON_CONNECTED_FAILED"},
        {5, {"NetManager.DIS_CONNECTED"}, "[Log] Net be Change State =E_CNWS_ON_DISCONNECTED"},
        {3, {}, "[Log] Net be Change State =E_CNWS_NORMAL"},
    };
    for (const auto& c : cases) {
        log.clear();
        capture.Clear();
        net->NetWorkStateHandler(c.state);
        EXPECT_EQ(log, c.notified) << c.state;
        EXPECT_EQ(capture.Texts(), std::vector<std::string>{c.line}) << c.state;
    }
    // The names are read when sending, so a script's assignment counts.
    auto saved = Game::NetManager::CONNECTED_SUCCESS;
    // The name is a process-wide static, so it is put back right after the send and before the
    // check.
    Game::NetManager::CONNECTED_SUCCESS = "renamed";
    log.clear();
    net->NetWorkStateHandler(2);
    Game::NetManager::CONNECTED_SUCCESS = saved;
    EXPECT_EQ(log, std::vector<std::string>{"renamed"});
}

TEST(Notification, CarriesNameAndData) {
    Notification n("a");
    EXPECT_EQ(n.Name(), "a");
    EXPECT_FALSE(n.Data().has_value());
    n.SetName("b");
    n.SetData(5);
    EXPECT_EQ(n.Name(), "b");
    // any_cast needs the exact stored type: SetData(5) stores an int.
    EXPECT_EQ(std::any_cast<int>(n.Data()), 5);
}

}  // namespace
