# torvel_glob_sources(<out-var> <dir> [EXCLUDE_DIRS d1 d2 ...])
# Collects the .cpp files below <dir>, leaving out the widgets/ and tests/ folders (and any
# further folders named), so each area's CMakeLists stays stable while files are added.
function(torvel_glob_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  set(result "")
  foreach(f IN LISTS found)
    file(RELATIVE_PATH rel "${dir}" "${f}")
    set(skip FALSE)
    foreach(ex widgets tests ${ARG_EXCLUDE_DIRS})
      if(rel MATCHES "(^|/)${ex}/")
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND result "${f}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# torvel_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
# Tests run offscreen, with a pinned time zone and the C numeric locale. Each test has an area of
# its own under the build's temporary folder, Testing/Temporary/<name>/<test>: its HOME, XDG
# folders, working folder and TMPDIR, and the folder for what it would keep beside itself (trace
# log, trap files, quarantine, settings). A test that is killed leaves its temporary folders in
# its own area, not in /tmp. CTest runs the tests of one program side by side, so one
# area per program would let one test's clean-up take another's files. Nothing is written beside
# the real programs in bin/ or in the user's home. Every test needs the fixture torvel_traces,
# which checks that at the end.
function(torvel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} torvel_testarea GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # A test's own code is set-up and assertions around the optimised libraries it links: built
  # unoptimised it compiles in two thirds of the time, and the test run takes no longer.
  target_compile_options(${name} PRIVATE -O0)
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${name}_TESTS)
  # gtest_discover_tests flattens a list-valued ENVIRONMENT to its first item, so the
  # environment is set by a file CTest includes after the discovered tests are defined; the
  # areas' folders are made there too, as CTest starts.
  set(area ${CMAKE_BINARY_DIR}/Testing/Temporary/${name})
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_file}
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  string(MAKE_C_IDENTIFIER \"\${test}\" folder)\n"
    "  set(area ${area}/\${folder})\n"
    "  foreach(dir own home config data cache state runtime work tmp)\n"
    "    file(MAKE_DIRECTORY \${area}/\${dir})\n"
    "  endforeach()\n"
    "  file(CHMOD \${area}/runtime PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)\n"
    "  set_tests_properties(\${test} PROPERTIES\n"
    "    ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;TZ=Europe/Moscow;LC_ALL=C.UTF-8;TORVEL_SOURCE_DIR=${CMAKE_SOURCE_DIR};TORVEL_BINARY_DIR=${CMAKE_BINARY_DIR};TORVEL_TEST_AREA=\${area}/own;HOME=\${area}/home;XDG_CONFIG_HOME=\${area}/config;XDG_DATA_HOME=\${area}/data;XDG_CACHE_HOME=\${area}/cache;XDG_STATE_HOME=\${area}/state;XDG_RUNTIME_DIR=\${area}/runtime;TMPDIR=\${area}/tmp\"\n"
    "    WORKING_DIRECTORY \${area}/work\n"
    "    FIXTURES_REQUIRED torvel_traces)\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# torvel_test_fixture_setup(<name> <fixture> <regex>): the discovered tests of torvel_add_test
# <name> whose names match <regex> set up the CTest fixture <fixture>, so that a test requiring it
# (FIXTURES_REQUIRED) runs after them, and with them when it is run alone.
function(torvel_test_fixture_setup name fixture regex)
  set(setup_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_${fixture}.cmake)
  file(WRITE ${setup_file}
    "if(${name}_TESTS)\n"
    "  set(_setup \${${name}_TESTS})\n"
    "  list(FILTER _setup INCLUDE REGEX \"${regex}\")\n"
    "  if(_setup)\n"
    "    set_tests_properties(\${_setup} PROPERTIES FIXTURES_SETUP ${fixture})\n"
    "  endif()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${setup_file})
endfunction()

# Adds every child folder of the current source folder that has a CMakeLists, in name order;
# the folders named after FIRST come before the others (later layers link them).
function(torvel_add_child_dirs)
  cmake_parse_arguments(ARG "" "" "FIRST" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  list(REMOVE_ITEM children ${ARG_FIRST})
  foreach(child IN LISTS ARG_FIRST children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
