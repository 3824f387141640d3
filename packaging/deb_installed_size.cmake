# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
#
# CPack's Installed-Size adds up the sizes that the file system gives every
# entry of the package, folders too: 4096 bytes a folder on ext4, a few dozen
# on tmpfs, so the same sources made on two file systems give two packages.
# Here each Debian package gets the size that dpkg-gencontrol (dpkg 1.21)
# works out, from what the package installs alone: every file and symbolic
# link counts its size rounded up to whole KiB, every folder (the top one
# too) 1 KiB. The package holds no hard links, which that rule counts once.
# The package is then made again with dpkg-deb from its own unpacked entries:
# gzip as CPack uses, owned by root, every time stamp the source's
# (SOURCE_DATE_EPOCH), entries sorted by name.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(QUORVEL_DPKG_DEB dpkg-deb REQUIRED)
find_program(QUORVEL_FIND find REQUIRED)
find_program(QUORVEL_TOUCH touch REQUIRED)
set(epoch ${CPACK_QUORVEL_SOURCE_DATE_EPOCH})
set(ENV{SOURCE_DATE_EPOCH} ${epoch})

# Runs a command and stops cpack when it fails.
function(quorvel_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed:\n${out}${errors}")
  endif()
endfunction()

# KiB for a size in bytes, rounded up.
function(quorvel_kib bytes out)
  math(EXPR kib "(${bytes} + 1023) / 1024")
  set(${out} ${kib} PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(dir ${deb} DIRECTORY)
  set(root ${dir}/_quorvel_installed_size)
  file(REMOVE_RECURSE ${root})
  quorvel_run(${QUORVEL_DPKG_DEB} --raw-extract ${deb} ${root})

  # The top folder counts, as the one that dpkg-gencontrol is given does.
  set(size 1)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    set(path ${root}/${entry})
    if(IS_SYMLINK ${path})
      file(READ_SYMLINK ${path} target)
      string(LENGTH "${target}" bytes)
      quorvel_kib(${bytes} kib)
    elseif(IS_DIRECTORY ${path})
      set(kib 1)
    else()
      file(SIZE ${path} bytes)
      quorvel_kib(${bytes} kib)
    endif()
    math(EXPR size "${size} + ${kib}")
  endforeach()

  set(control_file ${root}/DEBIAN/control)
  file(READ ${control_file} control)
  if(NOT control MATCHES "(^|\n)Installed-Size: [0-9]+\n")
    message(FATAL_ERROR "${deb}: its control file has no Installed-Size:\n${control}")
  endif()
  string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+\n" "\\1Installed-Size: ${size}\n" control "${control}")
  file(WRITE ${control_file} "${control}")

  # dpkg-deb --raw-extract makes the top folder and DEBIAN itself, with the
  # umask's mode and the time of the day; they get the package's own.
  file(CHMOD ${root} ${root}/DEBIAN PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(CHMOD ${control_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  quorvel_run(${QUORVEL_FIND} ${root} -exec ${QUORVEL_TOUCH} -h -d @${epoch} {} +)
  quorvel_run(${QUORVEL_DPKG_DEB} --root-owner-group -Zgzip -z9 --uniform-compression --build ${root} ${deb})
  file(REMOVE_RECURSE ${root})
  message(STATUS "Installed-Size of ${deb}: ${size} KiB")
endforeach()
