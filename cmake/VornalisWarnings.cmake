# Warnings and sanitizers shared by every target of the project.
add_library(vornalis_options INTERFACE)
target_compile_options(vornalis_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(VORNALIS_UNITY)
  # A unity batch includes the sources it compiles, so GCC takes every class they define for one
  # defined in a header and warns wherever it holds a type of an anonymous namespace (coroutine
  # frames above all): hundreds of warnings about how the build batches files, none about the code.
  target_compile_options(vornalis_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()
target_compile_definitions(vornalis_options INTERFACE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
if(VORNALIS_SANITIZE)
  target_compile_options(vornalis_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(vornalis_options INTERFACE -fsanitize=address,undefined)
endif()

