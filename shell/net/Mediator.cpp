/*
 * Looks up the handler for a notification's name and runs it with the data; sending goes out
 * through the shared Facade.
 */
#include "shell/net/Mediator.h"

#include <stdexcept>

#include "shell/net/Facade.h"

void Mediator::addHandler(const std::string& key, HandlerDelegate fun) {
    if (!handlerDict.emplace(key, std::move(fun)).second)
        throw std::invalid_argument("a handler is already registered for " + key);
}

void Mediator::handleNotification(const Notification& notification) {
    auto it = handlerDict.find(notification.Name());
    // A broadcast also reaches mediators with no handler for the name, so a miss is normal.
    if (it == handlerDict.end()) return;
    auto handler = it->second;
    handler(notification.Data());
}

void Mediator::sendNotification(const std::string& msg, std::any data) {
    Facade::Instance().sendNotification(msg, std::move(data));
}

void Mediator::sendNotification(const std::string& msg) {
    Facade::Instance().sendNotification(msg);
}
