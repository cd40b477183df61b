#include "shell/script/bind/Bind.h"

namespace bind {
void BindUI(lua_State*) {}
}  // namespace bind
