# The build options that are not about one app carry the launcher family's name, KESTRUNE_.
# Earlier builds named them VELLUMORPH_: a build tree or a script that still sets one of those
# is stopped with the new name, rather than built without the option (an unsigned exe where a
# signed one was asked for). An old name that only holds its old default is dropped silently:
# that is what an earlier configuration of the same tree leaves in its cache.
#   <old name> <new name> <the old default>
set(vm_renamed_options
  "VELLUMORPH_TESTS|KESTRUNE_TESTS|*"
  "VELLUMORPH_OPTIMIZATION|KESTRUNE_OPTIMIZATION|-Os"
  "VELLUMORPH_SIGN_PKCS12|KESTRUNE_SIGN_PKCS12|"
  "VELLUMORPH_SIGN_TIMESTAMP_URL|KESTRUNE_SIGN_TIMESTAMP_URL|"
  "VELLUMORPH_APP_DIR|KESTRUNE_APP_DIR|"
  "VELLUMORPH_CONFIG_FILE|KESTRUNE_CONFIG_FILE|"
  "VELLUMORPH_OFFLINE|KESTRUNE_OFFLINE|OFF"
  "VELLUMORPH_OFFLINE_INDEX|KESTRUNE_OFFLINE_INDEX|"
  "VELLUMORPH_ICON|KESTRUNE_ICON|${CMAKE_SOURCE_DIR}/src/launcher/resources/vellumorph.ico")
foreach(vm_renamed IN LISTS vm_renamed_options)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" vm_matched "${vm_renamed}")
  set(vm_old "${CMAKE_MATCH_1}")
  set(vm_new "${CMAKE_MATCH_2}")
  set(vm_old_default "${CMAKE_MATCH_3}")
  if(DEFINED CACHE{${vm_old}})
    if(NOT vm_old_default STREQUAL "*" AND NOT "$CACHE{${vm_old}}" STREQUAL vm_old_default)
      message(FATAL_ERROR "${vm_old} is now called ${vm_new}: configure with -D${vm_new}=... "
                          "(and -U${vm_old}, or a fresh build folder).")
    endif()
    unset(${vm_old} CACHE)
  endif()
endforeach()
