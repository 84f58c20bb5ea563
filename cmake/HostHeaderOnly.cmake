# A header-only library of the host for a cross build: its folder is copied
# into the build tree and only that copy goes on the include path, never the
# host's /usr/include, whose system headers would shadow the target's.
function(nrv_host_header_only target folder)
  if(TARGET ${target})
    return()
  endif()
  get_filename_component(_name ${folder} NAME)
  set(_root ${CMAKE_BINARY_DIR}/host-headers/${_name}-root)
  file(COPY ${folder} DESTINATION ${_root})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_root})
endfunction()
