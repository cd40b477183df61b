#pragma once
// The one failure type of the game-server link: reads and writes that must fail loudly raise it,
// and the binding layer turns it into a Lua error.

#include <stdexcept>
#include <string>

class NetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
