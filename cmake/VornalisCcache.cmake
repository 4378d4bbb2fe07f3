# ccache when present; precompiled headers need the sloppiness below to be cached at all.
find_program(VORNALIS_CCACHE ccache)
if(VORNALIS_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${VORNALIS_CCACHE})
endif()
