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
set(LANMEI_FILE_VERSION "${PROJECT_VERSION}" CACHE STRING "File version recorded in the program file")

if(NOT LANMEI_CATALOG_KEY MATCHES "^[0-9][0-9][0-9]$")
    message(FATAL_ERROR "LANMEI_CATALOG_KEY must be three decimal digits")
endif()
if(NOT LANMEI_SCRAMBLER_KEYS MATCHES "^[0-9][0-9](,[0-9][0-9])*$")
    message(FATAL_ERROR "LANMEI_SCRAMBLER_KEYS must be two-digit numbers separated by commas")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
add_library(lanmei_build_settings INTERFACE)
target_include_directories(lanmei_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
