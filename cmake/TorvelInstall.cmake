# The install rule: `cmake --install build --prefix DIR` gives DIR/bin as the build's bin/ holds
# it: every program and shared library, the report modules in bin/Reports, the shipped maps in
# bin/Maps and a default Torvel.ini (only where none is there yet). The programs carry the
# schema scripts and find everything else relative to themselves, so DIR/bin works with the
# source and build trees gone.
#
# torvel_install_deliverables() runs once at the end of the top-level CMakeLists, over the same
# targets as the version texts (everything outside tests/ and bench/), and writes the list of
# their files to <build>/deliverables.txt for the tests that check them.

function(torvel_install_deliverables)
  torvel_collect_deliverables("${CMAKE_SOURCE_DIR}" targets)
  set(listing "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(dir ${t} RUNTIME_OUTPUT_DIRECTORY)
    else()
      get_target_property(dir ${t} LIBRARY_OUTPUT_DIRECTORY)
    endif()
    if(NOT dir)
      set(dir ${CMAKE_BINARY_DIR}/bin)
    endif()
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR}/bin ${dir})
    set(destination bin)
    if(rel)
      set(destination bin/${rel})
    endif()
    install(TARGETS ${t} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
    string(APPEND listing "$<TARGET_FILE:${t}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deliverables.txt CONTENT "${listing}")
  if(TARGET shipped_maps)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/Maps DESTINATION bin)
  endif()
  # A settings file of the user's is never replaced by a reinstall (file(INSTALL) adds DESTDIR
  # itself; the test for an existing file must add it by hand). Every user who runs a seat reads
  # it (0644): it is the seats' shared default and holds only the seats' account.
  set(ini ${CMAKE_SOURCE_DIR}/tools/dbinit/Torvel.ini.default)
  install(CODE "
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/Torvel.ini\")
    if(NOT EXISTS \"\${target}\")
      file(INSTALL \"${ini}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/bin\"
           RENAME Torvel.ini PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()")
endfunction()
