#include "shell/script/bind/Bind.h"

namespace bind {
void BindAssets(lua_State*) {}
}  // namespace bind
