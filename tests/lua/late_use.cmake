# Sound, text and screenshots used for the first time well after the start (each is opened on
# first use).
shell_lua_test(late_use late_use 40 --set resources.dev_dirs=${CMAKE_CURRENT_SOURCE_DIR}/late_use/Resources)
