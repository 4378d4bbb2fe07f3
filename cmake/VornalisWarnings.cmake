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

# Warnings as errors, for the project's own code only: the test command (what CI runs) turns it on,
# a developer's build keeps warnings as warnings, so that a newer compiler's new warning does not
# stop it. Targets created from here on take it; code the project does not own opts out with
# vornalis_warnings_stay_warnings().
if(VORNALIS_WARNINGS_AS_ERRORS)
  set(CMAKE_COMPILE_WARNING_AS_ERROR ON)
endif()

# vornalis_warnings_stay_warnings(<target>...): warnings in these targets never fail the build.
function(vornalis_warnings_stay_warnings)
  set_target_properties(${ARGN} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
endfunction()

# vornalis_generated_code_warnings_stay_warnings(<dir>): the files moc writes for the targets of
# <dir> and below are Qt's code, not the project's: their warnings never fail the build.
function(vornalis_generated_code_warnings_stay_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                  PROPERTIES COMPILE_OPTIONS -Wno-error)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vornalis_generated_code_warnings_stay_warnings(${subdir})
  endforeach()
endfunction()
