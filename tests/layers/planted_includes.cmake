# Runs the layer check on small trees: one with a file in every layer of App, each
# including the layer beneath it, passes; the same tree with one upward include planted
# fails, naming the file, the line and the include.
# -DCHECK=<check_layers.cmake> -DWIDGETS_HEADERS=<the Qt Widgets headers> -DWORK_DIR=<a scratch folder>
cmake_minimum_required(VERSION 3.25)

function(plant_clean_tree root)
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/native/usb_detect.h "#pragma once\n#include <string>\n")
  file(WRITE ${root}/app/toolkit/engine.h "#pragma once\n#include <QString>\n")
  file(WRITE ${root}/app/utils/log.h "#pragma once\n#include \"toolkit/engine.h\"\n")
  file(WRITE ${root}/app/bridge/native_lib.h "#pragma once\n#include \"utils/log.h\"\n")
  file(WRITE ${root}/app/cloud/cloud.cpp "#include <memory>\n#include \"bridge/native_lib.h\"\n")
  file(WRITE ${root}/app/cloud/cloud_device.h "#pragma once\n")
  file(WRITE ${root}/app/application.h "#pragma once\n#include \"cloud/cloud_device.h\"\n")
  file(WRITE ${root}/app/updater/devices/device.h "#pragma once\n#include \"application.h\"\n")
  file(WRITE ${root}/app/updater/updaters/auto_updater.cpp "#include \"updater/devices/device.h\"\n")
  file(WRITE ${root}/app/updater/ui/pages/side_menu.h "#pragma once\n#include <QWidget>\n#include \"../../devices/device.h\"\n")
  file(WRITE ${root}/app/main.h "#pragma once\n")
  file(WRITE ${root}/app/main.cpp "#include \"main.h\"\n#include \"updater/ui/pages/side_menu.h\"\n")
endfunction()

function(run_check root outputOut resultOut)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DWIDGETS_HEADERS=${WIDGETS_HEADERS} -P ${CHECK}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  set(${outputOut} "${output}" PARENT_SCOPE)
  set(${resultOut} "${result}" PARENT_SCOPE)
endfunction()

set(FAILURES "")
set(root ${WORK_DIR}/tree)

plant_clean_tree(${root})
run_check(${root} output result)
if(NOT result EQUAL 0)
  string(APPEND FAILURES "The clean tree fails the check:\n${output}\n")
endif()

# name | file | line appended | what the check must print
set(CASES
  "the cloud reads the engine's device|app/cloud/cloud.cpp|#include \"updater/devices/device.h\"|app/cloud/cloud.cpp:3: #include \"updater/devices/device.h\": cloud may not include updater, which lies above it"
  "the engine ends the process through the entry point|app/updater/updaters/auto_updater.cpp|#include \"main.h\"|app/updater/updaters/auto_updater.cpp:2: #include \"main.h\": updater may not include main, which lies above it"
  "the menu ends the process through the entry point|app/updater/ui/pages/side_menu.h|#include \"main.h\"|app/updater/ui/pages/side_menu.h:4: #include \"main.h\": updater/ui may not include main, which lies above it"
  "the application reads the engine's paths|app/application.h|  #  include <updater/devices/device.h>|app/application.h:3:   #  include <updater/devices/device.h>: application may not include updater, which lies above it"
  "utilities reach the bridge beside them|app/utils/log.h|#include \"../bridge/native_lib.h\"|app/utils/log.h:3: #include \"../bridge/native_lib.h\": utils may not include bridge, which lies above it"
  "a file outside every layer|app/stray.cpp|#include \"main.h\"|app/stray.cpp: has no place in the table of App's layers")
foreach(case IN LISTS CASES)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 planted)
  list(GET fields 2 line)
  list(GET fields 3 expected)
  plant_clean_tree(${root})
  file(APPEND ${root}/${planted} "${line}\n")
  run_check(${root} output result)
  string(FIND "${output}" "${expected}\n" at)
  if(result EQUAL 0 OR at EQUAL -1)
    string(APPEND FAILURES "${name}: expected the check to fail with\n  ${expected}\nbut it printed\n${output}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${root})

if(FAILURES)
  message(FATAL_ERROR "${FAILURES}")
endif()
