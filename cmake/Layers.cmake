# The layer table: each source folder, the target it builds, the folders it
# may use directly and what it holds. A folder may use the folders it names
# and, through them, everything they may use; nothing else. This one table
# drives three checks:
#   - the link check (cmake/LinkRules.cmake, at configure time): every target
#     below src/ is in the table, and links only targets of folders it may use;
#   - the include check (cmake/CheckLayers.cmake, the layer_includes test):
#     every #include "folder/..." in src/ names the file's own folder or one
#     it may use;
#   - the target table of docs/architecture.md, which is written from it
#     (cmake -P cmake/CheckLayers.cmake -DUPDATE_DOCS=ON) and compared with it
#     by the layer_table test.
# Usable from a CMake project and from a script (cmake -P).

set(RIDOR_LAYERS "")

# ridor_layer(<folder below src/> TARGET <target> [USES <folder>...] HOLDS <text>)
macro(ridor_layer folder)
  cmake_parse_arguments(_RL "" "TARGET;HOLDS" "USES" ${ARGN})
  list(APPEND RIDOR_LAYERS ${folder})
  set(RIDOR_LAYER_TARGET_${folder} ${_RL_TARGET})
  set(RIDOR_LAYER_USES_${folder} ${_RL_USES})
  set(RIDOR_LAYER_HOLDS_${folder} "${_RL_HOLDS}")
endmacro()

ridor_layer(platform TARGET ridor_platform
  HOLDS "everything that differs between operating systems: interfaces here, the Linux layer in `platform/linux`, `FixedText`")
ridor_layer(shell TARGET ridor_shell USES platform
  HOLDS "diagnostic log, `Format`, text helpers, build settings, string tables, workers, the sleeper, `StatusTarget`, dialog ports")
ridor_layer(transfer TARGET ridor_transfer USES shell
  HOLDS "the HTTPS transfer behind `HttpTransport`, the administrator's settings and the mirror routing (`MirrorTransport`)")
ridor_layer(devices TARGET ridor_devices USES shell
  HOLDS "`DeviceInfo`, `DeviceList`")
ridor_layer(discovery TARGET ridor_discovery USES devices
  HOLDS "the USB, mDNS, scanner and printer searches")
ridor_layer(catalogue TARGET ridor_catalogue USES devices transfer
  HOLDS "the catalogue request, cache and readers")
ridor_layer(download TARGET ridor_download USES catalogue
  HOLDS "the download engine (`DownloadRun`) and its display workers")
ridor_layer(install TARGET ridor_install USES download
  HOLDS "the install worker (`InstallRun`), archives, installers, print queues")
ridor_layer(selfupdate TARGET ridor_selfupdate USES catalogue
  HOLDS "the self-update's version check, download and verification")
ridor_layer(mirror TARGET ridor_mirror USES download selfupdate
  HOLDS "the mirror job: the vendor's catalogues, packages and installer copied into a folder a web server serves")
ridor_layer(devicesearch TARGET ridor_devicesearch USES discovery catalogue
  HOLDS "the full device search and the catalogue pre-fetch")
ridor_layer(record TARGET ridor_record USES shell
  HOLDS "the machine's install record (`InstallRecord`)")
ridor_layer(update TARGET ridor_update USES install record
  HOLDS "one update run (`UpdateRun`): the engine and the install worker side by side")
ridor_layer(ui/kit TARGET ridor_uikit USES shell
  HOLDS "the dialog kit on Qt Widgets")
ridor_layer(ui TARGET ridor_ui USES ui/kit update selfupdate devicesearch
  HOLDS "the dialogs")
ridor_layer(app TARGET ridor_app USES ui
  HOLDS "the composition root: the application object and its start-up")
ridor_layer(app/main TARGET ridorirozoraz USES app
  HOLDS "`main`, the executable")
ridor_layer(cli TARGET ridor_cli USES update selfupdate devicesearch record mirror
  HOLDS "the command line's subcommands, its terminal ports and output")
ridor_layer(cli/main TARGET ridorirozoraz-cli USES cli
  HOLDS "`main` of the command line, its executable")

# ridor_layer_closure(<folder> <out>): the folders <folder> may use, directly
# or through the folders it uses.
function(ridor_layer_closure folder out)
  set(result "")
  set(pending ${RIDOR_LAYER_USES_${folder}})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST result)
      list(APPEND result ${next})
      list(APPEND pending ${RIDOR_LAYER_USES_${next}})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# ridor_layer_of_path(<path below src/> <out>): the table folder a path
# belongs to (the longest table folder it lies in), or empty.
function(ridor_layer_of_path path out)
  set(best "")
  foreach(folder IN LISTS RIDOR_LAYERS)
    string(LENGTH "${folder}" n)
    string(LENGTH "${best}" b)
    if(path MATCHES "^${folder}/" AND n GREATER b)
      set(best ${folder})
    endif()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()
