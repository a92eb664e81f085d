# Which library a source file belongs to is decided by its folder, so a new
# file needs no edit of any CMake list. The rule, in one place:
#  - ui:   src/widget/, src/routes/, src/layout/, src/pages/ and src/platform/ui/
#  - core: everything else under src/ except src/main.cpp and src/modules/
function(parvok_collect_sources out_core out_ui)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
       RELATIVE "${PROJECT_SOURCE_DIR}"
       "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.h")
  set(core "")
  set(ui "")
  foreach(f IN LISTS all)
    # src/main.cpp is the executable; src/modules/<name>/ are modules of
    # their own, loaded at run time (src/CMakeLists.txt).
    if(f STREQUAL "src/main.cpp" OR f MATCHES "^src/modules/")
      continue()
    endif()
    if(f MATCHES "^src/(widget|routes|layout|pages)/" OR f MATCHES "^src/platform/ui/")
      list(APPEND ui "${PROJECT_SOURCE_DIR}/${f}")
    else()
      list(APPEND core "${PROJECT_SOURCE_DIR}/${f}")
    endif()
  endforeach()
  set(${out_core} "${core}" PARENT_SCOPE)
  set(${out_ui} "${ui}" PARENT_SCOPE)
endfunction()
