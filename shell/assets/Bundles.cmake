shell_library(shell_assets SOURCES AssetbundleManager.cpp DEPS shell_env engine_core)
