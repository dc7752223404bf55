# Cross-build of the converter's core for the browser: WebAssembly with WASI's C library,
# from Debian's clang, lld, wasi-libc and wasm32 libc++. CMake knows no WASI platform, so the
# system is Generic and the target triple says the rest.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(ZARVO_WASM ON)

find_program(ZARVO_WASM_CLANG NAMES clang-14 clang REQUIRED)
find_program(ZARVO_WASM_CLANGXX NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${ZARVO_WASM_CLANG})
set(CMAKE_CXX_COMPILER ${ZARVO_WASM_CLANGXX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# A test program cannot run here: CMake's compiler checks build a static library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Debian's wasm32 libc++abi is built without exception support. Every current browser has sign
# extension and saturating float-to-int conversions, which make the code smaller.
set(ZARVO_WASM_FEATURES "-msign-ext -mnontrapping-fptoint")
set(CMAKE_C_FLAGS_INIT "${ZARVO_WASM_FEATURES}")
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti ${ZARVO_WASM_FEATURES}")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
