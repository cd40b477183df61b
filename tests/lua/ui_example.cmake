# The worked example of docs/ui.md (its code blocks are checked against these files below).
shell_lua_test(ui_example ui_example 30 --set resources.dev_dirs=${CMAKE_CURRENT_SOURCE_DIR}/ui_example/Resources)
