/*
 * Delivers notifications by direct, synchronous calls, either to the whole list of mediators or to
 * one found by name. The list gives the broadcast order and the map gives the lookup, so
 * registering and deleting must update both.
 */
#include "shell/net/Facade.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

Facade& Facade::Instance() {
    static Facade* instance = new Facade();
    return *instance;
}

void Facade::sendNotification(const Notification& notification) {
    // A snapshot: mediators registered by a handler wait for the next broadcast, and deleted ones
    // stay alive until this one is over.
    auto snapshot = mediatorList;
    // With A, B and C registered, C still receives this notification even if A's handler deletes
    // it.
    for (auto& mediator : snapshot) mediator->handleNotification(notification);
}

void Facade::sendNotification(const std::string& notifyName, std::any data) {
    sendNotification(Notification(notifyName, std::move(data)));
}

void Facade::sendNotification(const std::string& notifyName) {
    sendNotification(Notification(notifyName));
}

void Facade::sendToMediator(const std::string& mediatorName, const Notification& notification) {
    auto it = dictMeiator.find(mediatorName);
    if (it == dictMeiator.end()) {
        // An unknown receiver is only printed and the notification is dropped, whereas getMediator
        // throws.
        std::cout << mediatorName << "can not find" << std::flush;
        return;
    }
    // This copy keeps the mediator alive if its own handler deletes it from the facade.
    auto mediator = it->second;
    mediator->handleNotification(notification);
}

void Facade::sendToMediator(const std::string& mediatorName, const std::string& notifyName,
                            std::any data) {
    sendToMediator(mediatorName, Notification(notifyName, std::move(data)));
}

void Facade::sendToMediator(const std::string& mediatorName, const std::string& notifyName) {
    sendToMediator(mediatorName, Notification(notifyName));
}

void Facade::registerMediator(const std::string& name, std::shared_ptr<Mediator> mediator) {
    if (!mediator) throw std::invalid_argument("registerMediator: no mediator given for " + name);
    // The comparison is by pointer, so registering the same mediator under a second name adds
    // nothing and the first name stays the only one.
    if (std::find(mediatorList.begin(), mediatorList.end(), mediator) != mediatorList.end()) return;
    mediatorList.push_back(mediator);
    if (!dictMeiator.emplace(name, std::move(mediator)).second)
        throw std::invalid_argument("a mediator is already registered under the name " + name);
}

bool Facade::deleteMediator(const std::string& name) {
    auto it = dictMeiator.find(name);
    if (it == dictMeiator.end()) return false;
    // Copied before the erase, which invalidates the iterator; the list is then searched for this
    // pointer.
    auto mediator = it->second;
    dictMeiator.erase(it);
    mediatorList.erase(std::remove(mediatorList.begin(), mediatorList.end(), mediator),
                       mediatorList.end());
    return true;
}

std::shared_ptr<Mediator> Facade::getMediator(const std::string& name) const {
    auto it = dictMeiator.find(name);
    if (it == dictMeiator.end())
        throw std::out_of_range("no mediator is registered under the name " + name);
    return it->second;
}

// A broadcast already running continues over its own snapshot.
void Facade::Reset() {
    mediatorList.clear();
    dictMeiator.clear();
}
