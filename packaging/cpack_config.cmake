# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE).

# The Debian generator dates every entry of the package from
# SOURCE_DATE_EPOCH: the source's time, as the build was configured with it.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_QUORVEL_SOURCE_DATE_EPOCH})

# The Debian package alone adds the install component "debian": its own
# changelog and its lintian overrides. Each project to install is four
# entries: build folder, name, component, folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_dir)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${build_dir} quorvel debian /)
endif()

# A cross build's Debian package. dpkg-shlibdeps cannot work out its
# dependencies from this machine's own libraries, so it reads the program's
# libraries in the cross root (/usr/aarch64-linux-gnu). Debian's packages
# there (libc6-arm64-cross and so on) are the target's packages repacked, and
# they name them as libc6:arm64 or as libgcc-s1-arm64-cross: the dependencies
# go back to the target's own names, libc6 and libgcc-s1.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_QUORVEL_CROSS_ROOT)
  set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  set(work ${CPACK_PACKAGE_DIRECTORY}/_quorvel_shlibdeps)
  file(REMOVE_RECURSE ${work})
  file(WRITE ${work}/debian/control "")
  execute_process(COMMAND dpkg-shlibdeps -l${CPACK_QUORVEL_CROSS_ROOT}/lib -O ${CPACK_QUORVEL_PROGRAM}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE depends ERROR_VARIABLE errors RESULT_VARIABLE failed)
  file(REMOVE_RECURSE ${work})
  if(failed OR NOT depends MATCHES "^shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps on ${CPACK_QUORVEL_PROGRAM} failed:\n${errors}")
  endif()
  string(REGEX REPLACE "(:${arch}|-${arch}-cross)( |,|$)" "\\2" depends "${CMAKE_MATCH_1}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
  message(STATUS "Depends of the ${arch} package: ${depends}")
endif()
