# shell_resources: remote resource settings, image textures from the persistent folder, texts.
shell_library(shell_resources SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResourceManager.cpp
    DEPS shell_env shell_platform engine_asset engine_io engine_core)
