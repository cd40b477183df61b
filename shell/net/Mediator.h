#pragma once
// A subscriber of the bus: one handler per notification name.

#include <any>
#include <functional>
#include <map>
#include <string>

#include "shell/net/Notification.h"

class Mediator {
public:
    using HandlerDelegate = std::function<void(const std::any&)>;

    virtual ~Mediator() = default;
    // A second handler for the same key raises std::invalid_argument.
    void addHandler(const std::string& key, HandlerDelegate fun);
    void handleNotification(const Notification& notification);
    void sendNotification(const std::string& msg, std::any data);
    void sendNotification(const std::string& msg);

private:
    std::map<std::string, HandlerDelegate> handlerDict;
};
