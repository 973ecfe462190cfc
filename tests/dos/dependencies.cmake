# Decides whether QUORL.EXE's tests are built; sets quorl_build_tests. They
# need DOSBox to run it, Python to build the cases and check the results,
# mtools for the floppy images, and compare with the Linux build's quorl and
# make_sample_log (the default preset's, in build/).
set(QUORL_LINUX_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "The Linux build whose quorl and make_sample_log the DOS tests compare with")
string(TOUPPER "${QUORL_TESTS}" quorl_tests_choice)
set(quorl_build_tests OFF)
include(${PROJECT_SOURCE_DIR}/cmake/tests_choice.cmake)

if(quorl_tests_choice STREQUAL "AUTO" OR QUORL_TESTS)
  find_program(QUORL_DOSBOX dosbox)
  find_package(Python3 QUIET COMPONENTS Interpreter)
  set(quorl_tests_missing "")
  if(NOT QUORL_DOSBOX)
    list(APPEND quorl_tests_missing "DOSBox")
  endif()
  if(NOT Python3_Interpreter_FOUND)
    list(APPEND quorl_tests_missing "Python 3")
  endif()
  # The floppy images of the cases that need DOS's own rules on a disk.
  find_program(QUORL_MFORMAT mformat)
  if(NOT QUORL_MFORMAT)
    list(APPEND quorl_tests_missing "mtools")
  endif()
  # The second DOS, DOSBox-X: the emulators package under Node, installed
  # by npm as tests/dos/dosbox-x/package-lock.json pins it (.ci/run does).
  find_program(QUORL_NODE node)
  if(NOT QUORL_NODE)
    list(APPEND quorl_tests_missing "Node")
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/tests/dos/dosbox-x/node_modules/emulators/package.json)
    list(APPEND quorl_tests_missing
         "the emulators package (npm ci --prefix tests/dos/dosbox-x)")
  endif()
  quorl_decide_tests("${quorl_tests_missing}" "QUORL.EXE" "the DOSBox tests"
                     "dosbox python3 mtools nodejs npm")
endif()
