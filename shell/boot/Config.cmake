# shell_config: game-wide constants and the colour helper.
shell_library(shell_config
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GameConfig.cpp ${CMAKE_CURRENT_LIST_DIR}/MyColor.cpp
    DEPS shell_env engine_core)
