if(WIN32)
  target_sources(vm_steps PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pending_uv.cpp)
endif()
