# QUORL.EXE from the linked ELF image (cmake/dos-exe.ld writes its MZ
# header), the figures of its two segments printed at every build, and
# `cpack -G ZIP` in the dos build tree (the `dos` workflow) making
# QUORL11.zip: QUORL.EXE, QUORL.TXT for the sysop (the DOS guide,
# docs/dos.txt.in), the licence and the changes, all with 8.3 names and
# CR LF line ends.
set(quorl_exe ${PROJECT_BINARY_DIR}/QUORL.EXE)
add_custom_command(
  TARGET quorl POST_BUILD
  COMMAND ${QUORL_DOS_OBJCOPY} -O binary $<TARGET_FILE:quorl> ${quorl_exe}
  COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:quorl> -DEXE=${quorl_exe}
          -DNM=${CMAKE_NM} -P ${PROJECT_SOURCE_DIR}/cmake/dos_image_report.cmake
  BYPRODUCTS ${quorl_exe}
  VERBATIM)

include(cmake/crlf_copy.cmake)
string(REPLACE "." "" quorl_dos_version ${PROJECT_VERSION})
# QUORL.TXT names the memory a sysop must have free, which only the link
# knows: configured with its tables and version, then filled in from the
# linked image whenever either changes.
set(dos_text ${PROJECT_BINARY_DIR}/dos/QUORL.TXT)
set(QUORL_DOS_BYTES "@QUORL_DOS_BYTES@")
set(QUORL_DOS_KB "@QUORL_DOS_KB@")
quorl_configure_document(${PROJECT_SOURCE_DIR}/docs/dos.txt.in ${dos_text}.in text CRLF)
add_custom_command(
  OUTPUT ${dos_text}
  COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:quorl> -DNM=${CMAKE_NM} -DTEXT_IN=${dos_text}.in
          -DTEXT_OUT=${dos_text} -P ${PROJECT_SOURCE_DIR}/cmake/dos_image_report.cmake
  DEPENDS quorl ${dos_text}.in ${PROJECT_SOURCE_DIR}/cmake/dos_image_report.cmake
  VERBATIM)
add_custom_target(dos_text ALL DEPENDS ${dos_text})
set(dos_licence ${PROJECT_BINARY_DIR}/dos/LICENSE.TXT)
quorl_crlf_copy(${PROJECT_SOURCE_DIR}/LICENSE ${dos_licence})
set(dos_changes ${PROJECT_BINARY_DIR}/dos/CHANGES.TXT)
quorl_crlf_copy(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${dos_changes})

install(FILES ${quorl_exe} ${dos_text} ${dos_licence} ${dos_changes} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorl)
set(CPACK_PACKAGE_VENDOR "quorl developers")
set(CPACK_PACKAGE_FILE_NAME QUORL${quorl_dos_version})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
