# Writes OUTPUT, a .tar.gz of the files git tracks in SOURCE_DIR at HEAD,
# under PREFIX/. Outside a git checkout (an unpacked source archive, say)
# there is nothing to make it from, and it says so and makes nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT=....tar.gz -DPREFIX=quorl-1.1
#         -P make_source_archive.cmake
cmake_minimum_required(VERSION 3.25)

find_program(GIT git)
set(toplevel "")
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE toplevel OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE status)
endif()
# The source directory must be the checkout's top, not a directory that
# happens to lie inside some other repository.
file(REAL_PATH "${SOURCE_DIR}" source_dir)
if(NOT toplevel STREQUAL "")
  file(REAL_PATH "${toplevel}" toplevel)
endif()
if(NOT toplevel STREQUAL source_dir)
  message(STATUS "${SOURCE_DIR} is not a git checkout: no source archive made")
  return()
endif()

execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                OUTPUT_VARIABLE changed)
if(NOT changed STREQUAL "")
  message(WARNING "Tracked files have uncommitted changes; "
    "${OUTPUT} holds the last commit without them")
endif()

execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} archive --format=tar.gz
                        --prefix=${PREFIX}/ --output=${OUTPUT} HEAD
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git archive failed (${status})")
endif()
message(STATUS "Source archive: ${OUTPUT}")
