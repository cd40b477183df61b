/*
 * Maps command numbers to handlers, wraps an arriving stream in a NetMessage for the matching
 * handler, and forwards notifications to the shared Facade.
 */
#include "shell/net/MsgBaseCommand.h"

#include "engine/core/Log.h"
#include "shell/env/Logger.h"
#include "shell/net/Facade.h"
#include "shell/net/NetMessage.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Net};
}  // namespace

void MsgBaseCommand::RegisterHandler(int16_t cmd, Handler _action) {
    // emplace alone would also keep the first entry; checking beforehand lets a duplicate be
    // logged.
    if (_dictHandlers.count(cmd)) {
        kLog.Info("已经注册过该方法，请监听此消息的事件即可");
        return;
    }
    _dictHandlers.emplace(cmd, std::move(_action));
}

void MsgBaseCommand::ParseMsg(int16_t cmd, std::shared_ptr<engine::MemoryStream> ms) {
    auto it = _dictHandlers.find(cmd);
    if (it == _dictHandlers.end()) {
        kLog.Info("消息:{},没有对应的方法", cmd);
        return;
    }
    Handler handler = it->second;  // the handler may register others meanwhile
    try {
        // A handler registered empty raises std::bad_function_call here, which the first catch
        // logs.
        handler(std::make_shared<NetMessage>(std::move(ms)));
    } catch (const std::exception& e) {
        Logger::LogError(e.what());
    } catch (...) {
        // A thrown value not derived from std::exception has no what(), so the command number
        // identifies the failure.
        Logger::LogError("unknown failure in the handler of command " + std::to_string(cmd));
    }
}

void MsgBaseCommand::sendNotification(const std::string& notifyName, std::any data) {
    // Moving the payload avoids copying what the std::any holds.
    Facade::Instance().sendNotification(notifyName, std::move(data));
}

void MsgBaseCommand::sendNotification(const std::string& notifyName) {
    Facade::Instance().sendNotification(notifyName);
}
