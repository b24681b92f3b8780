# Every program of the sanitizer tree (tests, fuzz targets, vornctl, flash, vorn7q-sim)
# carries its own sanitizer settings and the leak suppressions of lsan.supp, so a test
# run by hand or a program started by a test reports exactly as under ./test.

set(lsan_file ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lsan_file})
file(READ ${lsan_file} VORN_LSAN_SUPPRESSIONS)
find_program(VORN_LLVM_SYMBOLIZER NAMES llvm-symbolizer-14 llvm-symbolizer
             HINTS /usr/lib/llvm-14/bin)
if(NOT VORN_LLVM_SYMBOLIZER)
  set(VORN_LLVM_SYMBOLIZER "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.cpp.in
               ${CMAKE_BINARY_DIR}/sanitizer_options.cpp @ONLY)
add_library(vorn_sanitizer_options OBJECT ${CMAKE_BINARY_DIR}/sanitizer_options.cpp)
set_target_properties(vorn_sanitizer_options PROPERTIES AUTOMOC OFF AUTORCC OFF)

vorn_all_targets(targets)
foreach(target ${targets})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_link_libraries(${target} PRIVATE vorn_sanitizer_options)
  endif()
endforeach()
