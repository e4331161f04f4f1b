# Native (Linux) build: pure code under AddressSanitizer and UBSan.
option(VENEER_SANITIZE "Build native code with ASan and UBSan" ON)
if(VENEER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra)
find_package(GTest REQUIRED)
include(GoogleTest)
