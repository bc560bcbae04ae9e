# Build settings: the only configuration the program has besides its command
# line. Each becomes a constant in the generated header shell/BuildSettings.h.
# The defaults are the demo world's values; a vendor build overrides them with
# -D on the cmake command line.
set(RIDOR_CATALOGUE_HOST "support.durorir.example" CACHE STRING
    "Host name of the vendor's catalogue web service (HTTPS, port 443)")
set(RIDOR_QUERY_KEY_SUFFIX "Rz7kQ2w" CACHE STRING
    "Seven ASCII characters appended to the model name before the query key digest")
set(RIDOR_VENDOR_DOWNLOAD_PAGE "https://www.durorir.example/support/downloads" CACHE STRING
    "Vendor download page opened in the user's browser")
set(RIDOR_VENDOR_WEB_SITE_ROOT "https://www.durorir.example/" CACHE STRING
    "Vendor web site root URL used by the connectivity check at start")
set(RIDOR_TARGET_VENDOR_ID "0x3D2F" CACHE STRING
    "The vendor's 16-bit USB vendor ID")
set(RIDOR_SNMP_COMMUNITY "public" CACHE STRING
    "SNMP community of the printer vendor query")
set(RIDOR_INSTALLED_PROGRAM "/opt/durorir/RidorirOzoraz/ridorirozoraz" CACHE FILEPATH
    "The installed program: the only file a self-update may replace (docs/self-update.md)")
set(RIDOR_STATE_DIR "/var/lib/ridorirozoraz" CACHE PATH
    "System state folder: the install record lives here")
set(RIDOR_ADMIN_SETTINGS_FILE "/etc/ridorirozoraz/settings.ini" CACHE FILEPATH
    "The administrator's settings file (docs/fleet.md): absent, the program uses the vendor's hosts")
set(RIDOR_VENDOR_CA_FILE "" CACHE FILEPATH
    "PEM file of the vendor's code-signing CA, trusted in addition to the system store")

string(LENGTH "${RIDOR_QUERY_KEY_SUFFIX}" _ridor_suffix_len)
if(NOT _ridor_suffix_len EQUAL 7)
  message(FATAL_ERROR "RIDOR_QUERY_KEY_SUFFIX must be exactly 7 ASCII characters")
endif()
if(NOT RIDOR_TARGET_VENDOR_ID MATCHES "^0x[0-9A-Fa-f]+$")
  message(FATAL_ERROR "RIDOR_TARGET_VENDOR_ID must be a hexadecimal number such as 0x3D2F")
endif()

if(NOT IS_ABSOLUTE "${RIDOR_INSTALLED_PROGRAM}")
  message(FATAL_ERROR "RIDOR_INSTALLED_PROGRAM must be an absolute path")
endif()

if(NOT IS_ABSOLUTE "${RIDOR_ADMIN_SETTINGS_FILE}")
  message(FATAL_ERROR "RIDOR_ADMIN_SETTINGS_FILE must be an absolute path")
endif()

if(NOT IS_ABSOLUTE "${RIDOR_STATE_DIR}")
  message(FATAL_ERROR "RIDOR_STATE_DIR must be an absolute path")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/shell/BuildSettings.h @ONLY)
