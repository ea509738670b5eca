# Settings fixed at build time. They reach the program through one generated header,
# build_settings.h, so that nothing of this kind is written into the sources.
set(LANMEI_SERVICE_HOST "127.0.0.1:8765" CACHE STRING "Host (and port) of the content service")
set(LANMEI_DEFAULT_PARENTAL_PASSWORD "907184" CACHE STRING "Parental password of a fresh install")
set(LANMEI_PASSWORD_RECOVERY_CONTACT "support@lanmei.example" CACHE STRING
    "Contact named in the wrong-password message")
set(LANMEI_FLASH_CABINET_HOST "127.0.0.1:8765" CACHE STRING "Host of the Flash cabinet address")
set(LANMEI_VOICE_LIBRARY_PAGE "http://127.0.0.1:8765/lmwz/voice.htm" CACHE STRING
    "Page where a speech voice library can be downloaded")
set(LANMEI_CATALOG_KEY "417" CACHE STRING "Three-digit key at the end of every catalog")
set(LANMEI_SCRAMBLER_KEYS "23,07,61,88,14,45" CACHE STRING "Key list of the gateway scrambler")
set(LANMEI_TRUSTED_SIGNER "" CACHE STRING "Ed25519 public key (hex) of the update signer")
set(LANMEI_HTTP_TIME_LIMIT_SECONDS "120" CACHE STRING
    "Longest a synchronous GET or HEAD may take before it counts as failed")
set(LANMEI_HTTP_LOW_SPEED_BYTES_PER_SECOND "1" CACHE STRING
    "A synchronous GET or HEAD slower than this for LANMEI_HTTP_LOW_SPEED_SECONDS fails")
set(LANMEI_HTTP_LOW_SPEED_SECONDS "30" CACHE STRING
    "How long a synchronous GET or HEAD may stay below the low-speed limit")
set(LANMEI_STARTUP_NETWORK_SECONDS "5" CACHE STRING
    "Bound shared by all network requests made before the main window appears")
set(LANMEI_UPDATE_DOWNLOAD_LIMIT_MIB "256" CACHE STRING
    "Largest update package the program downloads, and the most its archive may unpack, in MiB")
set(LANMEI_CONTENT_DOWNLOAD_LIMIT_MIB "4096" CACHE STRING
    "Largest content file (a video, say) the program downloads into its data folder, in MiB")
set(LANMEI_GUARD_SOCKET "/run/lanmei-guard/guard.sock" CACHE STRING
    "Unix socket on which the parents' guard answers every local account")
set(LANMEI_GUARD_STATE_DIR "/var/lib/lanmei-guard" CACHE STRING
    "Folder, readable by the guard's own user only, that holds the lock's settings and record")
set(LANMEI_GUARD_MARKER "/etc/lanmei-guard.conf" CACHE STRING
    "File the guard's install writes; where it is, the program asks the guard")
set(LANMEI_FILE_VERSION "${PROJECT_VERSION}" CACHE STRING "File version recorded in the program file")

if(NOT LANMEI_CATALOG_KEY MATCHES "^[0-9][0-9][0-9]$")
    message(FATAL_ERROR "LANMEI_CATALOG_KEY must be three decimal digits")
endif()
if(NOT LANMEI_SCRAMBLER_KEYS MATCHES "^[0-9][0-9](,[0-9][0-9])*$")
    message(FATAL_ERROR "LANMEI_SCRAMBLER_KEYS must be two-digit numbers separated by commas")
endif()

foreach(number_setting LANMEI_HTTP_TIME_LIMIT_SECONDS LANMEI_HTTP_LOW_SPEED_BYTES_PER_SECOND
                       LANMEI_HTTP_LOW_SPEED_SECONDS LANMEI_STARTUP_NETWORK_SECONDS
                       LANMEI_UPDATE_DOWNLOAD_LIMIT_MIB LANMEI_CONTENT_DOWNLOAD_LIMIT_MIB)
    if(NOT ${number_setting} MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?$")
        message(FATAL_ERROR "${number_setting} must be a whole number from 1 to 99999")
    endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(lanmei_build_settings INTERFACE)
target_include_directories(lanmei_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
