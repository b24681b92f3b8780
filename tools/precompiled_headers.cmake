# Included once every target is defined (VORN_PCH). Each target that links Qt Widgets or
# GoogleTest gets a precompiled header, built once per tree by one of three holders:
#   ui_qt              Qt Widgets                 the windows, the programs, the benchmark
#   vorn_test_main_qt  Qt Widgets and GoogleTest  the tests of the windows
#   vorn_test_support  GoogleTest                 the Qt-free tests
# A user must be compiled as its holder is: Qt code with -fPIC, the rest without, and with
# every macro of the holder (clang refuses the header otherwise; gcc quietly ignores it,
# which -Winvalid-pch makes visible).

set(vorn_pch_std
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <sstream> <string> <string_view>
  <thread> <vector>)
set(vorn_pch_qt
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDir> <QEvent> <QFileDialog>
  <QFont> <QFontMetrics> <QIcon> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMenu>
  <QMenuBar> <QMessageBox> <QPainter> <QPixmap> <QPointer> <QPushButton> <QRadioButton>
  <QSlider> <QString> <QThread> <QTimer> <QWidget>)
set(vorn_pch_gtest <gmock/gmock.h> <gtest/gtest.h>)

# Every target <target> links, directly or through others.
function(vorn_linked_targets target out)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link ${links})
      if(NOT link MATCHES "^\\$<")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(vorn_pch_holder holder)
  target_precompile_headers(${holder} PRIVATE ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${holder} PRIVATE -Winvalid-pch)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # No time stamps in the .pch, so ccache can cache it and the sources built with it.
    target_compile_options(${holder} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
endfunction()

set(vorn_pch_holders)
if(TARGET ui_qt)
  vorn_pch_holder(ui_qt ${vorn_pch_std} ${vorn_pch_qt})
  list(APPEND vorn_pch_holders ui_qt)
endif()
if(TARGET vorn_test_main_qt)
  vorn_pch_holder(vorn_test_main_qt ${vorn_pch_std} ${vorn_pch_qt} ${vorn_pch_gtest})
  list(APPEND vorn_pch_holders vorn_test_main_qt)
endif()
vorn_pch_holder(vorn_test_support ${vorn_pch_std} ${vorn_pch_gtest})
list(APPEND vorn_pch_holders vorn_test_support)

vorn_all_targets(targets)
foreach(target ${targets})
  get_target_property(type ${target} TYPE)
  if(target IN_LIST vorn_pch_holders OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
    continue()
  endif()
  vorn_linked_targets(${target} linked)
  set(holder)
  if("Qt6::Widgets" IN_LIST linked AND "GTest::gtest" IN_LIST linked)
    set(holder vorn_test_main_qt)
  elseif("Qt6::Widgets" IN_LIST linked)
    set(holder ui_qt)
  elseif("GTest::gtest" IN_LIST linked)
    set(holder vorn_test_support)
  endif()
  if(holder)
    target_precompile_headers(${target} REUSE_FROM ${holder})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Winvalid-pch)
    endif()
  endif()
endforeach()
