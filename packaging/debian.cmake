# `cpack -G DEB` in a build tree (or `cmake --workflow --preset package`)
# makes quorl_<version>_<arch>.deb holding the program, its manual page, and
# the copyright and changelog that Debian wants in /usr/share/doc/quorl.
set(QUORL_PACKAGE_MAINTAINER "quorl developers <quorl@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The copyright file in Debian's machine-readable form, with the licence
# text taken from LICENSE so that it is written in one place only.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${license}")
set(QUORL_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" start)
if(QUORL_COPYRIGHT STREQUAL "" OR start EQUAL -1)
  message(FATAL_ERROR "LICENSE has no copyright line or no MIT licence text")
endif()
string(SUBSTRING "${license}" ${start} -1 license)
string(STRIP "${license}" license)
# In the copyright file each line of the text starts with a space, and a
# blank line is a lone dot.
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " QUORL_LICENSE_TEXT " ${license}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)

# The changelog in Debian's form, made from CHANGELOG.md; compressed with
# -9n, as Debian wants it.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
  COMMAND ${QUORL_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/documents.py changelog
          ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog quorl ${PROJECT_VERSION}
          ${QUORL_PACKAGE_MAINTAINER}
  COMMAND gzip -9nf changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/tools/documents.py
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/doc
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)
# The sysop's guide, the home of how to run it, which the manual page
# points to; compressed as Debian wants a document of its size.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/doc/sysop.md.gz
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/sysop.md > sysop.md.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/sysop.md
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/doc)
add_custom_target(sysop_guide ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/sysop.md.gz)
# `cmake --install` puts them in share/doc/quorl as well.
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        ${PROJECT_BINARY_DIR}/doc/sysop.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorl)
set(CPACK_PACKAGE_VENDOR "quorl developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian wants the long description in lines of under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "quorl reads the caller log of a bulletin board system (LASTCALL.BBS,"
  "fixed 118-byte records) and writes a bulletin of the callers three"
  "times: an ANSI colour screen (.ANS), plain CP437 text (.ASC) and an"
  "Avatar/0 colour screen (.AVT). Each bulletin is written beside its"
  "target and renamed over it only when complete, so callers never see"
  "half a bulletin. It is made to run nightly: the package brings a systemd"
  "timer, disabled until the sysop sets /etc/default/quorl and enables it,"
  "and an example crontab line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# install() sets the files' modes; this sets the directories'.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_modes.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The timer is taken down with the package, and /etc/default/quorl, the
# sysop's settings for it, kept until a purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(QUORL_DEBIAN_ARCHITECTURE)
  # Cross-built: the toolchain file (cmake/<triple>.cmake) names the
  # architecture and what the program depends on.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUORL_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QUORL_DEBIAN_DEPENDS}")
else()
  # Depends is worked out from the program's shared libraries.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
