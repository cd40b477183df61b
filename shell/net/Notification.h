#pragma once
// A named notification of the in-process bus, with an optional payload.

#include <any>
#include <string>

class Notification {
public:
    Notification() = default;
    explicit Notification(std::string name, std::any data = {})
        : _name(std::move(name)), _data(std::move(data)) {}

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    const std::any& Data() const { return _data; }
    void SetData(std::any data) { _data = std::move(data); }

private:
    std::string _name;
    std::any _data;
};
