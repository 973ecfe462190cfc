# `cpack -G ZIP` in a Windows build tree (or `cmake --workflow --preset
# windows`) makes quorl-<version>-windows-x86_64.zip: quorl.exe, the
# Windows guide's README (docs/windows.txt.in), the licence and the
# changelog, all three with CR LF line ends for Notepad, and the Windows
# manual as HTML (docs/windows.html.in).

set(windows_readme ${PROJECT_BINARY_DIR}/README-windows.txt)
quorl_configure_document(${PROJECT_SOURCE_DIR}/docs/windows.txt.in ${windows_readme} text CRLF)
include(cmake/crlf_copy.cmake)
set(windows_licence ${PROJECT_BINARY_DIR}/LICENSE.txt)
quorl_crlf_copy(${PROJECT_SOURCE_DIR}/LICENSE ${windows_licence})
set(windows_changelog ${PROJECT_BINARY_DIR}/CHANGELOG.txt)
quorl_crlf_copy(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${windows_changelog})
# The manual of the Windows program, not the Linux manual page: the Task
# Scheduler, batch files and the statuses as Windows gives them.
set(windows_manual ${PROJECT_BINARY_DIR}/quorl.html)
quorl_configure_document(${PROJECT_SOURCE_DIR}/docs/windows.html.in ${windows_manual} html CRLF)

install(TARGETS quorl RUNTIME DESTINATION .)
install(FILES ${windows_readme} ${windows_licence} ${windows_changelog}
              ${windows_manual} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorl)
set(CPACK_PACKAGE_VENDOR "quorl developers")
set(CPACK_PACKAGE_FILE_NAME quorl-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
