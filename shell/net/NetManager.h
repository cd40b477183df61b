#pragma once
// Network facade. Stand-in: created on first access, pumped every frame.

namespace Game {

class NetManager {
public:
    static NetManager* Instance();
    void Update() { ++updates; }
    long updates = 0;
};

}  // namespace Game
