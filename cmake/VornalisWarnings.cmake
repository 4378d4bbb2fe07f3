# Warnings and sanitizers shared by every target of the project.
add_library(vornalis_options INTERFACE)
target_compile_options(vornalis_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
target_compile_definitions(vornalis_options INTERFACE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
if(VORNALIS_SANITIZE)
  target_compile_options(vornalis_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(vornalis_options INTERFACE -fsanitize=address,undefined)
endif()
