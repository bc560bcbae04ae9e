# Proves the layer checks of cmake/CheckLayers.cmake fail where they must:
# each case writes a small source tree with one file and runs the include
# check on it, expecting it to pass or to name the offending include.
#
#   cmake -DCHECKER=<cmake/CheckLayers.cmake> -DDOC=<docs/architecture.md> -DWORK=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ExpectOutcome.cmake)

# file below src/ | the include line it holds | the check's expected failure ("" = passes)
set(cases
  "platform/Spooler.h|#include \"shell/FixedText.h\"|platform may not use shell"
  "platform/linux/CodeSignature_linux.cpp|#include \"shell/BuildSettings.h\"|platform may not use shell"
  "install/InstallThreadProc.cpp|#include \"update/UpdateRun.h\"|install may not use update"
  "selfupdate/SelfUpdateWorkers.h|#include \"download/ProgressWorkers.h\"|selfupdate may not use download"
  "ui/kit/SkinDialog.cpp|#include \"ui/CRidorirOzorazDlg.h\"|ui/kit may not use ui"
  "shell/Log.cpp|  #  include \"devices/DeviceInfo.h\"|shell may not use devices"
  "catalogue/Reader.cpp|#include \"nosuch/Thing.h\"|that folder is not in the layer table"
  "newfolder/Thing.cpp|#include \"shell/Log.h\"|its folder is not in the layer table"
  "download/DownloadEngine.cpp|#include \"platform/HttpClient.h\"|"
  "download/DownloadEngine.cpp|#include \"download/DownloadRun.h\"|"
  "ui/CRidorirOzorazDlg.cpp|#include \"ui/kit/SkinDialog.h\"|"
  "app/main/main.cpp|#include \"app/CRidorirOzorazApp.h\"|"
  "install/InstallThreadProc.cpp|// #include \"ui/CRidorirOzorazDlg.h\"|"
  "shell/Log.cpp|#include \"Local.h\"|"
)

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  list(LENGTH fields n)
  set(expected "")
  if(n GREATER 2)
    list(GET fields 2 expected)
  endif()
  set(tree ${WORK}/case${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/src/${file} "${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${tree}/src -P ${CHECKER}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  # The check names the file, then the include it refuses (when it is one).
  if(NOT expected STREQUAL "" AND NOT expected MATCHES "^its folder")
    string(REGEX REPLACE ".*include[ \t]*(\"[^\"]*\").*" "\\1" included "${line}")
    set(expected "#include ${included}: ${expected}")
  endif()
  if(NOT expected STREQUAL "")
    set(expected "${file}: ${expected}")
  endif()
  ridor_expect_outcome("${file} with '${line}'" "${rc}" "${err}" "${expected}" failures)
  math(EXPR index "${index} + 1")
endforeach()

# The document's table: a copy with one row changed no longer matches, and
# the update mode puts it right again.
set(doc ${WORK}/architecture.md)
file(READ ${DOC} text)
string(REPLACE "| `ridor_install` | `src/install` | `ridor_download` |" "| `ridor_install` | `src/install` | `ridor_shell` |"
       changed "${text}")
if(changed STREQUAL text)
  string(APPEND failures "the install row of ${DOC} was not found\n")
endif()
file(WRITE ${doc} "${changed}")
execute_process(COMMAND ${CMAKE_COMMAND} -DDOC=${doc} -P ${CHECKER} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  string(APPEND failures "a changed layer table row was not noticed\n")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DDOC=${doc} -DUPDATE_DOCS=ON -P ${CHECKER} RESULT_VARIABLE rc OUTPUT_QUIET
                ERROR_QUIET)
file(READ ${doc} rewritten)
if(NOT rc EQUAL 0 OR NOT rewritten STREQUAL text)
  string(APPEND failures "the update mode did not restore the table\n")
endif()

if(failures)
  message(FATAL_ERROR "layer checker cases failed:\n${failures}")
endif()
list(LENGTH cases n)
message(STATUS "${n} include cases and the table check behave")
