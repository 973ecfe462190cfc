# `cpack -G DEB` in a build tree (or `cmake --workflow --preset package`)
# makes quorl_<version>_<arch>.deb holding the program and its manual page.
set(QUORL_PACKAGE_MAINTAINER "quorl developers <quorl@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorl)
set(CPACK_PACKAGE_VENDOR "quorl developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian wants the long description in lines of under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "quorl reads the caller log of a bulletin board system (LASTCALL.BBS,"
  "fixed 118-byte records) and writes a bulletin of the callers three"
  "times: an ANSI colour screen (.ANS), plain CP437 text (.ASC) and an"
  "Avatar/0 colour screen (.AVT). Each bulletin is written beside its"
  "target and renamed over it only when complete, so callers never see"
  "half a bulletin. It is made to run nightly from cron.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out from the program's shared libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
