# Warnings and sanitizers shared by every target of the project.
add_library(tovaris_options INTERFACE)
target_compile_options(tovaris_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-multichar)
if(TOVARIS_WERROR)
  target_compile_options(tovaris_options INTERFACE -Werror)
endif()

# Each function and datum in a section of its own, so that an executable linked with
# tovaris_lean_executable keeps only the ones it reaches.
target_compile_options(tovaris_options INTERFACE -ffunction-sections -fdata-sections)

if(TOVARIS_SANITIZE)
  string(REPLACE "," ";" _san_list "${TOVARIS_SANITIZE}")
  add_compile_options(-fsanitize=${TOVARIS_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${TOVARIS_SANITIZE})
  if("undefined" IN_LIST _san_list)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  # Every test of a sanitizer build reads the suppressions of tests/sanitizers, added to whatever
  # options the caller has set, so that ctest run by hand passes as scripts/test.sh does.
  set(_supp ${CMAKE_SOURCE_DIR}/tests/sanitizers)
  if("address" IN_LIST _san_list)
    list(APPEND TOVARIS_TEST_ENVIRONMENT
      "LSAN_OPTIONS=string_append: suppressions=${_supp}/lsan.supp")
  endif()
  if("thread" IN_LIST _san_list)
    list(APPEND TOVARIS_TEST_ENVIRONMENT
      "TSAN_OPTIONS=string_append: suppressions=${_supp}/tsan.supp")
  endif()
endif()

# tovaris_kit(NAME SOURCES... DEPENDS kits...): one library per kit, its folder as public include dir.
function(tovaris_kit name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(kit_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kit_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(kit_${name} PUBLIC tovaris_options ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# tovaris_test(NAME SOURCES... LIBS... [LABELS ...]): a GoogleTest executable on the shared test main.
function(tovaris_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tovaris_test_main ${ARG_LIBS})
  gtest_discover_tests(${name} PROPERTIES TIMEOUT 300 DISCOVERY_TIMEOUT 60)
  if(ARG_LABELS)
    # Labels are set after discovery, from the list it leaves: a list value does not survive the
    # layers of argument passing inside gtest_discover_tests.
    set(_labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${_labels_file}
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels_file})
  endif()
  if(TOVARIS_TEST_ENVIRONMENT)
    # After discovery too, for the same reason as the labels.
    set(_environment_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
    file(WRITE ${_environment_file} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} "
      "PROPERTIES ENVIRONMENT_MODIFICATION \"${TOVARIS_TEST_ENVIRONMENT}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_environment_file})
  endif()
endfunction()

# tovaris_fuzzer(NAME SOURCES... LIBS...): a libFuzzer target, only in the fuzz build.
function(tovaris_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TOVARIS_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

if(TOVARIS_FUZZ)
  # Every library gets coverage instrumentation; only fuzz targets link the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, in name order,
# so that a new area needs no edit of a shared file.
function(tovaris_add_subfolders)
  file(GLOB _entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _entries)
  foreach(_e ${_entries})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_e} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_e}/CMakeLists.txt)
      add_subdirectory(${_e})
    endif()
  endforeach()
endfunction()

# tovaris_embed_icon(TARGET PNG): links the PNG file into the target as the application icon its
# windows show (the interface kit reads it as the platform reads an icon among an application's
# resources), so that the executable shows it wherever it is copied or installed. The build scales
# it to the sizes desktops show, so that no start has to.
function(tovaris_embed_icon target png)
  if(NOT TARGET tovaris_icon_sizes)
    pkg_check_modules(TOVARIS_ICON_CAIRO REQUIRED IMPORTED_TARGET cairo)
    add_executable(tovaris_icon_sizes ${CMAKE_SOURCE_DIR}/cmake/IconSizes.cpp)
    target_link_libraries(tovaris_icon_sizes PRIVATE tovaris_options PkgConfig::TOVARIS_ICON_CAIRO)
  endif()
  set(_source ${CMAKE_CURRENT_BINARY_DIR}/${target}_icon.cpp)
  add_custom_command(OUTPUT ${_source}
    COMMAND tovaris_icon_sizes ${png} ${_source}
    DEPENDS ${png} tovaris_icon_sizes
    COMMENT "Embedding the icon of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_source})
endfunction()

# tovaris_lean_executable(TARGET): links a long-running program for a small resident size. The code
# it never reaches is dropped; libraries it does not call are not loaded; relocations are packed.
# The C++ runtime is linked in (only the parts used), as nothing else the program loads needs the
# shared one: looking up the program's symbols in it touched 1.2 MB of its pages at start. Not
# with the sanitizers, whose runtimes stand in for parts of it.
function(tovaris_lean_executable target)
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,-O1 -Wl,--as-needed
    -Wl,-z,pack-relative-relocs)
  if(NOT TOVARIS_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
