#pragma once
// Downloads for scripts: class WWW over engine::Download (library engine_lua_io_bind).

struct lua_State;

namespace lua::bind {
void BindDownload(lua_State* L);
}
