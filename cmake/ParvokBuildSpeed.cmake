# What keeps a cold build short. Most of a file's compile time goes to the Qt
# and standard headers, so each target precompiles the common ones, and the
# libraries compile their files in batches (unity build) so that one batch
# parses those headers once. Both can be switched off to check that every file
# still includes what it uses. On by default in the sanitizer tree, the one CI
# builds from cold.
option(PARVOK_PCH "Precompile the common Qt and standard headers" ${PARVOK_SANITIZE})
option(PARVOK_UNITY "Compile the libraries' files in batches" ${PARVOK_SANITIZE})
set(PARVOK_UNITY_BATCH 16 CACHE STRING "Files per batch of a unity build")

set(PARVOK_PCH_DIR "${CMAKE_CURRENT_LIST_DIR}/pch")

# parvok_build_speed(<target> core|ui [TEST] [UNITY])
#  core/ui: which precompiled set; TEST adds the test framework's headers;
#  UNITY compiles the target's files in batches.
function(parvok_build_speed target set)
  cmake_parse_arguments(S "TEST;UNITY" "" "" ${ARGN})
  if(PARVOK_PCH)
    set(headers "${PARVOK_PCH_DIR}/${set}.h")
    if(S_TEST)
      list(APPEND headers "${PARVOK_PCH_DIR}/test.h")
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
  if(PARVOK_UNITY AND S_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PARVOK_UNITY_BATCH})
  endif()
endfunction()

# Linking the many test programs against the static libraries is a good part
# of a build; lld does it several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" PARVOK_HAVE_LLD)
if(PARVOK_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# ccache can reuse objects built with a precompiled header only when told
# that the header's time stamps and the compiler's own macros may be ignored.
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND}" -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "${CCACHE_PROGRAM}")
endif()
