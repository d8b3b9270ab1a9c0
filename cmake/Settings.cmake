# The build settings reach the code through one generated header per launcher, so that the
# test build can link extra launchers whose hosts point at loopback servers.
function(vellumorph_settings_header dir code_hosting proxy_a proxy_b domestic_index public_index uv_sha256)
  set(KESTRUNE_CODE_HOSTING_HOST "${code_hosting}")
  set(KESTRUNE_DOWNLOAD_PROXY_A_HOST "${proxy_a}")
  set(KESTRUNE_DOWNLOAD_PROXY_B_HOST "${proxy_b}")
  set(KESTRUNE_DOMESTIC_INDEX_HOST "${domestic_index}")
  set(KESTRUNE_PUBLIC_INDEX_HOST "${public_index}")
  set(KESTRUNE_UV_ARCHIVE_SHA256 "${uv_sha256}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in ${dir}/build_settings.h @ONLY)
endfunction()

# A launcher executable: the entry plus the settings compiled for it.
function(vellumorph_add_launcher name settings_dir)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/src/launcher/main.cpp ${CMAKE_SOURCE_DIR}/src/base/build_settings.cpp)
  target_include_directories(${name} PRIVATE ${settings_dir})
  target_link_libraries(${name} PRIVATE vm_launcher)
  target_link_options(${name} PRIVATE -municode)
  vellumorph_add_resources(${name})
endfunction()

# Version information, application manifest (asInvoker, long paths, Windows 10/11) and icon,
# compiled into a launcher. A distributor replaces the icon with -DVELLUMORPH_ICON=<file.ico>.
if(WIN32)
  enable_language(RC)
  set(VELLUMORPH_ICON "${CMAKE_SOURCE_DIR}/src/launcher/resources/vellumorph.ico" CACHE FILEPATH "Icon of the launcher executable")
  set(VM_ICON "${VELLUMORPH_ICON}")
  set(VM_MANIFEST "${CMAKE_BINARY_DIR}/generated/resources/vellumorph.manifest")
  set(VM_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(VM_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  configure_file(${CMAKE_SOURCE_DIR}/src/launcher/resources/vellumorph.manifest ${VM_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/src/launcher/resources/vellumorph.rc.in
                 ${CMAKE_BINARY_DIR}/generated/resources/vellumorph.rc @ONLY)
  set_source_files_properties(${CMAKE_BINARY_DIR}/generated/resources/vellumorph.rc PROPERTIES
    OBJECT_DEPENDS "${VM_ICON};${VM_MANIFEST}")
endif()

function(vellumorph_add_resources target)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/resources/vellumorph.rc)
endfunction()
