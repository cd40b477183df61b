shell_library(shell_assets SOURCES AssetbundleManager.cpp DevContent.cpp LuaBundleSource.cpp ResManager.cpp
    DEPS shell_env shell_update engine_core engine_asset engine_io engine_audio shell_pack_lib)
