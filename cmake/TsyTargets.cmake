# tsy_add_area_library(<target> DEPS <libs...>)
# Builds every .cpp/.h directly in the calling folder into one static library.
# Sub-folders of an area (such as editor/validators) are picked up as well,
# except those that are areas of their own (platform/widgets).
function(tsy_add_area_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(dir IN LISTS ARG_EXCLUDE_DIRS)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  add_library(${target} STATIC ${sources})
  file(RELATIVE_PATH area ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  tsy_expose_headers(${target} ${area} "${sources}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# tsy_expose_headers(<target> <area> <sources>)
# Headers are included by their path in src/ ("store/Entities.h"). Each area
# library offers only its own headers under that path, through a folder of
# links in the build tree, so a file sees exactly the headers of the
# libraries it links: including an area it may not use fails to compile.
function(tsy_expose_headers target area sources)
  set(root ${PROJECT_BINARY_DIR}/area-headers/${target})
  file(REMOVE_RECURSE ${root})
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.h$")
      file(RELATIVE_PATH path ${CMAKE_CURRENT_SOURCE_DIR} ${source})
      get_filename_component(folder ${root}/${area}/${path} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${source} ${root}/${area}/${path} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# tsy_add_area_tests(DEPS <libs...>)
# Every tst_*.cpp in the calling folder becomes one QtTest executable,
# registered with CTest. Helper sources without the tst_ prefix are linked
# into each of them.
function(tsy_add_area_tests)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER helpers EXCLUDE REGEX "/tst_[^/]*\\.cpp$")
  foreach(test_source IN LISTS tests)
    get_filename_component(name ${test_source} NAME_WE)
    add_executable(${name} ${test_source} ${helpers})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} tsy_testsupport Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSY_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}"
        TIMEOUT 300 LABELS "${ARG_LABEL}")
  endforeach()
endfunction()

# tsy_xvfb_run(<out-var>)
# The command that runs a test on a virtual X display of its own (xvfb-run).
# xvfb-run takes the first display number from its start whose lock file is
# absent, so two tests starting at one number at the same moment can both
# take it, and one of them then cannot reach its display: each test starts
# its search at a number of its own.
function(tsy_xvfb_run out)
  find_program(TSY_XVFB_RUN xvfb-run REQUIRED)
  get_property(first GLOBAL PROPERTY TSY_NEXT_DISPLAY)
  if(NOT first)
    set(first 100)
  endif()
  math(EXPR next "${first} + 10")
  set_property(GLOBAL PROPERTY TSY_NEXT_DISPLAY ${next})
  set(${out} ${TSY_XVFB_RUN} -a -n ${first} -s "-screen 0 1024x768x24" PARENT_SCOPE)
endfunction()

# tsy_add_reader_test(<target>)
# Registers the executable <target> as a test of what a screen reader hears:
# it runs on a virtual display with an accessibility bus of its own (a
# private session bus and AT-SPI's bus launcher), where Qt sends its
# accessibility events.
function(tsy_add_reader_test target)
  tsy_xvfb_run(xvfb_run)
  find_program(TSY_DBUS_RUN_SESSION dbus-run-session REQUIRED)
  find_program(TSY_ATSPI_BUS_LAUNCHER at-spi-bus-launcher PATHS /usr/libexec /usr/lib/at-spi2-core REQUIRED)
  add_test(NAME ${target}
      COMMAND ${xvfb_run}
              ${TSY_DBUS_RUN_SESSION} -- sh -c "\"$1\" --launch-immediately & exec \"$2\""
              sh ${TSY_ATSPI_BUS_LAUNCHER} $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1" TIMEOUT 300)
endfunction()
