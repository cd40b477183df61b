#pragma once
// Per-command handler table of the scripts: the first handler registered for a command wins.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/MemoryStream.h"

class NetMessage;

class MsgBaseCommand {
public:
    using Handler = std::function<void(std::shared_ptr<NetMessage>)>;

    void RegisterHandler(int16_t cmd, Handler _action);
    // Routes one message to its handler; reading continues at the stream's current position.
    // A failing handler is logged and does not stop later messages.
    void ParseMsg(int16_t cmd, std::shared_ptr<engine::MemoryStream> ms);
    bool HasHandler(int16_t cmd) const { return _dictHandlers.count(cmd) > 0; }

    void sendNotification(const std::string& notifyName, std::any data);
    void sendNotification(const std::string& notifyName);

private:
    std::map<int16_t, Handler> _dictHandlers;
};
