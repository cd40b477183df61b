#include "shell/script/bind/Bind.h"

namespace bind {
void BindResources(lua_State*) {}
}  // namespace bind
