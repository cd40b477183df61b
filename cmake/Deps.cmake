# Every dependency is a Debian package installed by scripts/bootstrap; each becomes a deps:: target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
# LuaJIT is linked statically where its archive is installed: every call of a binding into the
# Lua C API is then a direct call instead of one through the PLT, and a bound call is mostly
# such calls. The executables export the Lua API so that lua-cjson (a shared library that
# leaves the lua_* symbols to its host) binds to this copy.
option(SHELL_LUAJIT_STATIC "Link LuaJIT statically when libluajit-5.1.a is installed" ON)
find_library(LUAJIT_ARCHIVE NAMES libluajit-5.1.a HINTS ${LUAJIT_LIBRARY_DIRS})
if(SHELL_LUAJIT_STATIC AND LUAJIT_ARCHIVE)
    add_library(deps_luajit INTERFACE)
    target_include_directories(deps_luajit SYSTEM INTERFACE ${LUAJIT_INCLUDE_DIRS})
    target_link_libraries(deps_luajit INTERFACE ${LUAJIT_ARCHIVE} ${CMAKE_DL_LIBS} m)
    target_link_options(deps_luajit INTERFACE "LINKER:--export-dynamic-symbol=lua*")
    add_library(deps::luajit ALIAS deps_luajit)
else()
    add_library(deps::luajit ALIAS PkgConfig::LUAJIT)
endif()

# Linked by file, never through its pkg-config file: that one pulls in PUC Lua 5.1.
find_library(CJSON_LIBRARY NAMES lua5.1-cjson liblua5.1-cjson.so.0 REQUIRED)
add_library(deps_cjson INTERFACE)
target_link_libraries(deps_cjson INTERFACE ${CJSON_LIBRARY})
add_library(deps::cjson ALIAS deps_cjson)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(deps_asio INTERFACE)
target_include_directories(deps_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(deps_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(deps_asio INTERFACE Threads::Threads)
add_library(deps::asio ALIAS deps_asio)

find_package(CURL REQUIRED)
add_library(deps::curl ALIAS CURL::libcurl)
# libcurl's headers only: engine/io opens the library itself on first use (CurlLibrary.cpp).
add_library(deps_curl_api INTERFACE)
target_include_directories(deps_curl_api SYSTEM INTERFACE ${CURL_INCLUDE_DIRS})
target_link_libraries(deps_curl_api INTERFACE ${CMAKE_DL_LIBS})
add_library(deps::curl_api ALIAS deps_curl_api)
find_package(ZLIB REQUIRED)
add_library(deps::zlib ALIAS ZLIB::ZLIB)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(deps::zip ALIAS PkgConfig::LIBZIP)
find_package(OpenSSL REQUIRED)
add_library(deps::crypto ALIAS OpenSSL::Crypto)
# libzip's and libcrypto's headers only: engine/io opens the libraries on first use
# (ZipLibrary.cpp, CryptoLibrary.cpp).
add_library(deps_zip_api INTERFACE)
target_include_directories(deps_zip_api SYSTEM INTERFACE ${LIBZIP_INCLUDE_DIRS})
add_library(deps::zip_api ALIAS deps_zip_api)
add_library(deps_crypto_api INTERFACE)
target_include_directories(deps_crypto_api SYSTEM INTERFACE ${OPENSSL_INCLUDE_DIR})
add_library(deps::crypto_api ALIAS deps_crypto_api)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
add_library(deps::stb ALIAS PkgConfig::STB)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
add_library(deps::vorbisfile ALIAS PkgConfig::VORBISFILE)
# vorbisfile's headers only: engine/asset opens the library on first use (VorbisLibrary.cpp).
add_library(deps_vorbisfile_api INTERFACE)
target_include_directories(deps_vorbisfile_api SYSTEM INTERFACE ${VORBISFILE_INCLUDE_DIRS})
add_library(deps::vorbisfile_api ALIAS deps_vorbisfile_api)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
add_library(deps::sdl2 ALIAS PkgConfig::SDL2)
pkg_check_modules(SDL2TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
add_library(deps::sdl2_ttf ALIAS PkgConfig::SDL2TTF)
# SDL2's and SDL2_ttf's headers only: engine/sdl opens the libraries on first use (SdlLibrary.cpp).
add_library(deps_sdl2_api INTERFACE)
target_include_directories(deps_sdl2_api SYSTEM INTERFACE ${SDL2_INCLUDE_DIRS} ${SDL2TTF_INCLUDE_DIRS})
target_compile_options(deps_sdl2_api INTERFACE ${SDL2_CFLAGS_OTHER})
target_link_libraries(deps_sdl2_api INTERFACE ${CMAKE_DL_LIBS})
add_library(deps::sdl2_api ALIAS deps_sdl2_api)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(deps_rapidjson INTERFACE)
target_include_directories(deps_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})
add_library(deps::rapidjson ALIAS deps_rapidjson)
# toml++ compiled into the two files that read TOML (header-only mode) rather than linked: its
# shared library is C++, and loading and relocating it cost every launch (bench/boot.sh).
pkg_check_modules(TOMLPP REQUIRED tomlplusplus)
add_library(deps_toml INTERFACE)
target_include_directories(deps_toml SYSTEM INTERFACE ${TOMLPP_INCLUDE_DIRS})
target_compile_definitions(deps_toml INTERFACE TOML_HEADER_ONLY=1)
add_library(deps::toml ALIAS deps_toml)

find_package(GTest REQUIRED)
if(SHELL_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
add_library(deps_cli11 INTERFACE)
target_include_directories(deps_cli11 SYSTEM INTERFACE ${CLI11_INCLUDE_DIR})
add_library(deps::cli11 ALIAS deps_cli11)
