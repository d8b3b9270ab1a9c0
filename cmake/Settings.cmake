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
  add_executable(${name} ${CMAKE_SOURCE_DIR}/src/launcher/main.cpp ${CMAKE_SOURCE_DIR}/src/launcher/build_settings.cpp)
  target_include_directories(${name} PRIVATE ${settings_dir})
  target_link_libraries(${name} PRIVATE vm_steps)
  target_link_options(${name} PRIVATE -municode)
endfunction()
