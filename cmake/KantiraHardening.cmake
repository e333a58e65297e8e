# Debian's hardening flags, as dpkg-buildflags gives them with every
# hardening feature on: fortified functions, stack protector, format checks,
# read-only relocations bound at start (relro, BIND_NOW). The installed
# programs face the network and files from outside, and lintian checks them.
# The build type keeps its own -g and -O; the file prefix map is left out so
# that builds in different folders share the compiler cache.
option(KANTIRA_HARDENING "Compile and link with Debian's hardening flags (dpkg-buildflags)" ON)
if(NOT KANTIRA_HARDENING OR KANTIRA_SANITIZE)
  return()
endif()
# _FORTIFY_SOURCE needs an optimised build.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  message(STATUS "Hardening flags left out of the Debug build")
  return()
endif()
find_program(KANTIRA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KANTIRA_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (package dpkg-dev): building without hardening flags")
  return()
endif()

function(kantira_hardening_flags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${KANTIRA_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

kantira_hardening_flags(CPPFLAGS KANTIRA_HARDENING_CPPFLAGS)
kantira_hardening_flags(CFLAGS KANTIRA_HARDENING_CFLAGS)
kantira_hardening_flags(CXXFLAGS KANTIRA_HARDENING_CXXFLAGS)
kantira_hardening_flags(LDFLAGS KANTIRA_HARDENING_LDFLAGS)
add_compile_options(${KANTIRA_HARDENING_CPPFLAGS})
foreach(flag IN LISTS KANTIRA_HARDENING_CFLAGS)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
endforeach()
foreach(flag IN LISTS KANTIRA_HARDENING_CXXFLAGS)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()
add_link_options(${KANTIRA_HARDENING_LDFLAGS})
message(STATUS "Hardening flags: ${KANTIRA_HARDENING_CPPFLAGS} ${KANTIRA_HARDENING_CXXFLAGS} ${KANTIRA_HARDENING_LDFLAGS}")
