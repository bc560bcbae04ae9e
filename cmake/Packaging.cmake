# Install rules and the Debian package (docs/packaging.md).
#
# Two layouts come from the same rules, told apart by install components:
#   ridor_standalone  only a plain `cmake --install`: the executable as
#                     PREFIX/ridorirozoraz, desktop files under PREFIX/share
#   ridor_common      both: the command line as PREFIX/ridorirozoraz-cli, the
#                     vendor CA file under PREFIX/share
#   ridor_deb         only the package (EXCLUDE_FROM_ALL): the executable as
#                     PREFIX/lib/ridorirozoraz.packaged, desktop files under
#                     /usr/share, where the desktop and polkit look for them
# The package's maintainer scripts copy the packaged build to the program's
# place, which dpkg must not own because the program replaces it itself.

# Where the package puts the program; the polkit action and the desktop entry
# name this path.
set(RIDOR_PACKAGE_PREFIX /opt/durorir/RidorirOzoraz)
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${RIDOR_PACKAGE_PREFIX} CACHE PATH "Install prefix" FORCE)
endif()

# A plain install writes the prefix into the desktop entry and the polkit
# action; refuse, before anything is installed, a prefix that cannot stand
# there unquoted.
install(CODE "
  if(NOT IS_ABSOLUTE \"\${CMAKE_INSTALL_PREFIX}\" OR \"\${CMAKE_INSTALL_PREFIX}\" MATCHES \"[ \t\\\"'\\\\\$`%]\")
    message(FATAL_ERROR \"The install prefix must be an absolute path without blanks, quotes, backslashes, \"
                        \"dollar signs, back quotes or percent signs: the desktop entry names the program by it\")
  endif()"
  COMPONENT ridor_standalone)

set(_ridor_pkg_source ${PROJECT_SOURCE_DIR}/packaging)
set(_ridor_pkg_binary ${PROJECT_BINARY_DIR}/packaging)
set(_ridor_packaged_exe ${RIDOR_PACKAGE_PREFIX}/ridorirozoraz)

# --- the vendor's code-signing CA -------------------------------------------
# RIDOR_VENDOR_CA_FILE (cmake/BuildSettings.cmake) is compiled into the
# program, so it names the INSTALLED file. RIDOR_VENDOR_CA_SOURCE names the
# file in the vendor's build tree that is installed there.
set(RIDOR_VENDOR_CA_SOURCE "" CACHE FILEPATH
    "PEM file installed as RIDOR_VENDOR_CA_FILE (which must lie below ${RIDOR_PACKAGE_PREFIX}/)")
if(RIDOR_VENDOR_CA_SOURCE)
  if(NOT EXISTS "${RIDOR_VENDOR_CA_SOURCE}" OR IS_DIRECTORY "${RIDOR_VENDOR_CA_SOURCE}")
    message(FATAL_ERROR "RIDOR_VENDOR_CA_SOURCE names no file: ${RIDOR_VENDOR_CA_SOURCE}")
  endif()
  string(LENGTH "${RIDOR_PACKAGE_PREFIX}/" _ridor_prefix_length)
  string(SUBSTRING "${RIDOR_VENDOR_CA_FILE}" 0 ${_ridor_prefix_length} _ridor_ca_head)
  if(NOT _ridor_ca_head STREQUAL "${RIDOR_PACKAGE_PREFIX}/" OR RIDOR_VENDOR_CA_FILE MATCHES "/\\.\\.?(/|$)")
    message(FATAL_ERROR "RIDOR_VENDOR_CA_SOURCE is installed as RIDOR_VENDOR_CA_FILE, which must then be "
                        "a path below ${RIDOR_PACKAGE_PREFIX}/ (for example "
                        "${RIDOR_PACKAGE_PREFIX}/share/vendor-ca.pem), not \"${RIDOR_VENDOR_CA_FILE}\"")
  endif()
  string(SUBSTRING "${RIDOR_VENDOR_CA_FILE}" ${_ridor_prefix_length} -1 _ridor_ca_relative)
  # The program's own path and lib/ belong to the package's maintainer scripts.
  if(_ridor_ca_relative STREQUAL "" OR _ridor_ca_relative STREQUAL "ridorirozoraz" OR
     _ridor_ca_relative MATCHES "^lib(/|$)")
    message(FATAL_ERROR "RIDOR_VENDOR_CA_FILE cannot be ${RIDOR_VENDOR_CA_FILE}: "
                        "use ${RIDOR_PACKAGE_PREFIX}/share/vendor-ca.pem")
  endif()
  get_filename_component(_ridor_ca_folder "${_ridor_ca_relative}" DIRECTORY)
  get_filename_component(_ridor_ca_name "${_ridor_ca_relative}" NAME)
  if(NOT _ridor_ca_folder)
    set(_ridor_ca_folder .)
  endif()
  install(FILES "${RIDOR_VENDOR_CA_SOURCE}" DESTINATION "${_ridor_ca_folder}" RENAME "${_ridor_ca_name}"
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT ridor_common)
elseif(RIDOR_VENDOR_CA_FILE)
  message(STATUS "RIDOR_VENDOR_CA_FILE is ${RIDOR_VENDOR_CA_FILE}; without RIDOR_VENDOR_CA_SOURCE the "
                 "install rules do not provide that file")
endif()

# --- the executable ------------------------------------------------------------
# install(PROGRAMS), not install(TARGETS): nothing may strip or rewrite the
# file, or the signature block appended after linking would be lost.
install(PROGRAMS $<TARGET_FILE:ridorirozoraz> DESTINATION . COMPONENT ridor_standalone)
install(PROGRAMS $<TARGET_FILE:ridorirozoraz> DESTINATION lib RENAME ridorirozoraz.packaged
        COMPONENT ridor_deb EXCLUDE_FROM_ALL)

# The command line sits beside the program in both layouts. The self-update
# replaces only the program, so the package owns this file like any other.
install(PROGRAMS $<TARGET_FILE:ridorirozoraz-cli> DESTINATION . COMPONENT ridor_common)

# --- documents -------------------------------------------------------------------
# The command line's manual page: plain below a plain install's prefix,
# compressed where the package puts it (as Debian keeps manual pages).
configure_file(${_ridor_pkg_source}/ridorirozoraz-cli.1.in ${_ridor_pkg_binary}/ridorirozoraz-cli.1 @ONLY)
install(FILES ${_ridor_pkg_binary}/ridorirozoraz-cli.1 DESTINATION share/man/man1 COMPONENT ridor_standalone)
install(CODE "
  execute_process(COMMAND gzip -9nc \"${_ridor_pkg_binary}/ridorirozoraz-cli.1\"
                  OUTPUT_FILE \"${_ridor_pkg_binary}/ridorirozoraz-cli.1.gz\" RESULT_VARIABLE _ridor_gzip)
  if(NOT _ridor_gzip EQUAL 0)
    message(FATAL_ERROR \"gzip of the manual page failed: \${_ridor_gzip}\")
  endif()"
  COMPONENT ridor_deb EXCLUDE_FROM_ALL)
install(FILES ${_ridor_pkg_binary}/ridorirozoraz-cli.1.gz DESTINATION /usr/share/man/man1
        COMPONENT ridor_deb EXCLUDE_FROM_ALL)

# The licence agreements, named by language instead of by table number.
set(_ridor_license_languages
    5 cs 7 de 9 en 10 es 12 fr 16 it 17 ja 18 ko 21 pl 25 ru 1028 zh_TW 1046 pt_BR 2052 zh_CN)
file(GLOB _ridor_license_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/shell/texts/licenses/license_*.txt)
set(_ridor_license_copies "")
foreach(_file IN LISTS _ridor_license_files)
  get_filename_component(_name "${_file}" NAME_WE)
  string(REPLACE "license_" "" _table "${_name}")
  list(FIND _ridor_license_languages "${_table}" _at)
  math(EXPR _odd "${_at} % 2")
  if(_at LESS 0 OR _odd)
    message(FATAL_ERROR "No language name for the licence agreement ${_file}: add it to cmake/Packaging.cmake")
  endif()
  math(EXPR _at "${_at} + 1")
  list(GET _ridor_license_languages ${_at} _language)
  configure_file("${_file}" "${_ridor_pkg_binary}/licenses/EULA.${_language}.txt" COPYONLY)
  list(APPEND _ridor_license_copies "${_ridor_pkg_binary}/licenses/EULA.${_language}.txt")
endforeach()

# The copyright file in Debian's machine-readable format, with the English
# agreement as the licence text (continuation lines indented, blank lines ".").
file(READ ${PROJECT_SOURCE_DIR}/src/shell/texts/licenses/license_9.txt _ridor_eula)
string(REPLACE "\r" "" _ridor_eula "${_ridor_eula}")
string(STRIP "${_ridor_eula}" _ridor_eula)
string(REGEX REPLACE "\n\n" "\n.\n" RIDOR_EULA_TEXT "${_ridor_eula}")
string(REPLACE "\n" "\n " RIDOR_EULA_TEXT " ${RIDOR_EULA_TEXT}")
string(TIMESTAMP RIDOR_COPYRIGHT_YEAR "%Y" UTC)
configure_file(${_ridor_pkg_source}/copyright.in ${_ridor_pkg_binary}/copyright @ONLY)

# --- desktop integration ----------------------------------------------------
# ridor_install_desktop_files(SHARE COMPONENT [EXCLUDE_FROM_ALL]) installs the
# desktop entry, the icons, the polkit action and the documents below SHARE.
# The desktop entry and the polkit action are written at install time so that
# both name the executable at the prefix being installed to.
function(ridor_install_desktop_files share component)
  set(exclude ${ARGN})
  set(stage ${_ridor_pkg_binary}/stage-${component})
  install(CODE "
    foreach(_ridor_file ridorirozoraz.desktop org.durorir.ridorirozoraz.policy)
      file(READ \"${_ridor_pkg_source}/\${_ridor_file}\" _ridor_text)
      string(REPLACE \"${_ridor_packaged_exe}\" \"\${CMAKE_INSTALL_PREFIX}/ridorirozoraz\" _ridor_text \"\${_ridor_text}\")
      file(WRITE \"${stage}/\${_ridor_file}\" \"\${_ridor_text}\")
    endforeach()"
    COMPONENT ${component} ${exclude})
  install(FILES ${stage}/ridorirozoraz.desktop DESTINATION ${share}/applications
          COMPONENT ${component} ${exclude})
  install(FILES ${stage}/org.durorir.ridorirozoraz.policy DESTINATION ${share}/polkit-1/actions
          COMPONENT ${component} ${exclude})
  foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${_ridor_pkg_source}/icons/${size}.png DESTINATION ${share}/icons/hicolor/${size}x${size}/apps
            RENAME ridorirozoraz.png COMPONENT ${component} ${exclude})
  endforeach()
  install(FILES ${_ridor_pkg_source}/README ${_ridor_pkg_binary}/copyright DESTINATION ${share}/doc/ridorirozoraz
          COMPONENT ${component} ${exclude})
  install(FILES ${_ridor_license_copies} DESTINATION ${share}/doc/ridorirozoraz/licenses
          COMPONENT ${component} ${exclude})
endfunction()

ridor_install_desktop_files(share ridor_standalone)
ridor_install_desktop_files(/usr/share ridor_deb EXCLUDE_FROM_ALL)

# --- the Debian package -------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ridorirozoraz)
set(CPACK_PACKAGE_VENDOR Durorir)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Durorir <support@durorir.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver and software updates for Durorir scanners and printers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Durorir Update finds a Durorir scanner or multifunction printer on USB\n"
       "or the local network, asks Durorir's web service which drivers and\n"
       "applications exist for the model, and downloads and installs the ones\n"
       "the user chooses. It keeps itself up to date with signed builds from\n"
       "Durorir.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${RIDOR_PACKAGE_PREFIX})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES OFF)  # stripping would cut off the signature block

# One package made of the common and the package-only components.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ridor_common ridor_deb)

set(CPACK_DEBIAN_PACKAGE_NAME ridorirozoraz)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Durorir <support@durorir.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${RIDOR_VENDOR_WEB_SITE_ROOT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pkexec is its own package from Debian 12 on; before, policykit-1 held it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pkexec | policykit-1")
# xdg-open shows the vendor's download page in the user's browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
foreach(_script postinst prerm postrm)
  configure_file(${_ridor_pkg_source}/debian/${_script}.in ${_ridor_pkg_binary}/debian/${_script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${_ridor_pkg_binary}/debian/postinst ${_ridor_pkg_binary}/debian/prerm
    ${_ridor_pkg_binary}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
