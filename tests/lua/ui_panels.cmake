# Panels driven from a script: the panel manager and the behaviour bridge as the scripts see
# them. The panel templates come from ui_panels/Resources.
shell_lua_test(ui_panels ui_panels 60 --set resources.dev_dirs=${CMAKE_CURRENT_SOURCE_DIR}/ui_panels/Resources)
