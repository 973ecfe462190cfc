# `cpack -G ZIP` in a Windows build tree (or `cmake --workflow --preset
# windows-package`) makes quorl-<version>-windows-x64.zip: quorl.exe, a
# README for Windows sysops, the licence and the changelog, all three with
# CR LF line ends for Notepad, and the manual as HTML.
find_program(QUORL_MANDOC mandoc REQUIRED)

set(windows_readme ${PROJECT_BINARY_DIR}/README-windows.txt)
configure_file(packaging/README-windows.txt.in ${windows_readme} @ONLY NEWLINE_STYLE CRLF)
# A copy with CR LF line ends, taken as it is (configure_file would replace
# any @NAME@ in it); made again when the source changes.
function(quorl_crlf_copy source destination)
  file(READ ${source} text)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
set(windows_licence ${PROJECT_BINARY_DIR}/LICENSE.txt)
quorl_crlf_copy(${PROJECT_SOURCE_DIR}/LICENSE ${windows_licence})
set(windows_changelog ${PROJECT_BINARY_DIR}/CHANGELOG.txt)
quorl_crlf_copy(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${windows_changelog})
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/man/quorl.html
  COMMAND ${QUORL_MANDOC} -T html quorl.1 > quorl.html
  DEPENDS ${PROJECT_BINARY_DIR}/man/quorl.1
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man)
add_custom_target(manual ALL DEPENDS ${PROJECT_BINARY_DIR}/man/quorl.html)

install(TARGETS quorl RUNTIME DESTINATION .)
install(FILES ${windows_readme} ${windows_licence} ${windows_changelog}
              ${PROJECT_BINARY_DIR}/man/quorl.html DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorl)
set(CPACK_PACKAGE_VENDOR "quorl developers")
set(CPACK_PACKAGE_FILE_NAME quorl-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
