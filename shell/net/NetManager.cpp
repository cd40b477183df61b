#include "shell/net/NetManager.h"

namespace Game {

NetManager* NetManager::Instance() {
    static NetManager* instance = new NetManager();
    return instance;
}

}  // namespace Game
