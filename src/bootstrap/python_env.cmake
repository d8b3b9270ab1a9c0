# uv settings and cache folder, managed interpreter, virtual environment, source stamp and
# dependency sync. The decisions are pure and unit-tested natively.
target_sources(vm_pure PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/path_order.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cache_choice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/source_stamp.cpp)
if(WIN32)
  target_sources(vm_steps PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/uv_settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/managed_python.cpp
    ${CMAKE_CURRENT_LIST_DIR}/venv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dependency_sync.cpp)
endif()
