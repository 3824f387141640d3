# The time that every time stamp of a release is taken from, in seconds since
# 1970 (SOURCE_DATE_EPOCH, as reproducible builds name it): the environment's
# SOURCE_DATE_EPOCH when it is set; else the time of the last commit when the
# source folder is a git checkout; else the time of its newest file, build
# folders left out.
#   include(): quorvel_source_date_epoch(<source folder> <variable>)
#   cmake -P cmake/source_date_epoch.cmake prints the time for this source tree.
function(quorvel_source_date_epoch source_dir out)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "" AND EXISTS ${source_dir}/.git)
    execute_process(COMMAND git log -1 --format=%ct
      WORKING_DIRECTORY ${source_dir}
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch 0)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${source_dir} ${source_dir}/*)
    list(FILTER files EXCLUDE REGEX "^(build[^/]*|\\.git)/")
    foreach(file IN LISTS files)
      file(TIMESTAMP ${source_dir}/${file} time %s UTC)
      if(time GREATER epoch)
        set(epoch ${time})
      endif()
    endforeach()
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  quorvel_source_date_epoch(${CMAKE_CURRENT_LIST_DIR}/.. epoch)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${epoch})
endif()
