# The uv download: release bases, HTTP, digest check, the ZIP reader on zlib and the
# extraction of uv.exe. The decisions and the ZIP reader are pure and build everywhere.
target_sources(vm_pure PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/uv_release.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uv_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_status.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proxy_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zip_reader.cpp)
if(WIN32)
  # MinGW's static zlib.
  target_link_libraries(vm_pure PUBLIC z)
  target_sources(vm_steps PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/uv_download.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zip_file_source.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uv_extract.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uv_acquisition.cpp)
else()
  find_package(ZLIB REQUIRED)
  target_link_libraries(vm_pure PUBLIC ZLIB::ZLIB)
endif()
