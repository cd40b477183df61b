# Cross build for arm64 (aarch64) Linux with Debian's cross compiler; the libraries are the
# arm64 packages of multiarch (/usr/lib/aarch64-linux-gnu), the headers shared with the host.
# Test programs run under user-mode emulation: CTest prefixes every test executable with
# CMAKE_CROSSCOMPILING_EMULATOR, and the tests hand it on to the programs they start
# (SHELL_EMULATOR, cmake/Shell.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 libraries live beside the host's: search the host tree, but only the arm64
# library folders (CMAKE_LIBRARY_ARCHITECTURE), never a host program's library.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The loader and libraries of the arm64 packages are under / (multiarch): qemu finds
# /lib/ld-linux-aarch64.so.1 there.
find_program(SHELL_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SHELL_QEMU_AARCH64})
