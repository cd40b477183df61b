# Content limits from the scripts' side; the run writes a precompiled module into the
# persistent folder's loose-script folder, which must exist.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lua-tests/limits/Android/Lua)
shell_lua_test(limits limits 5 --set content.json_max_depth=50 --set content.label_max_chars=8)
