#pragma once
// The in-process notification bus (main thread only, no lock). Broadcasts visit, in
// registration order, the mediators registered when the broadcast started.

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/net/Mediator.h"
#include "shell/net/Notification.h"

class Facade {
public:
    static Facade& Instance();

    void sendNotification(const Notification& notification);
    void sendNotification(const std::string& notifyName, std::any data);
    void sendNotification(const std::string& notifyName);
    void sendToMediator(const std::string& mediatorName, const Notification& notification);
    void sendToMediator(const std::string& mediatorName, const std::string& notifyName,
                        std::any data);
    void sendToMediator(const std::string& mediatorName, const std::string& notifyName);
    // Nothing when this very mediator is registered already. A name in use by another mediator
    // raises std::invalid_argument after the mediator has joined the broadcast list.
    void registerMediator(const std::string& name, std::shared_ptr<Mediator> mediator);
    bool deleteMediator(const std::string& name);
    // An unknown name raises std::out_of_range.
    std::shared_ptr<Mediator> getMediator(const std::string& name) const;
    // No mediator registered (tests).
    void Reset();

private:
    std::vector<std::shared_ptr<Mediator>> mediatorList;
    std::map<std::string, std::shared_ptr<Mediator>> dictMeiator;
};
