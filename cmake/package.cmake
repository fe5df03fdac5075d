# The Debian package: cpack -G DEB in the build tree writes
# os2-karvex_<version>_<arch>.deb, installable with apt install ./<file>.deb.
# It holds exactly what cmake/install.cmake installs, under /usr; the
# run-time libraries are found by dpkg-shlibdeps from the programs
# themselves (for the agent and pmpost: X11, Xext, Xft, fontconfig), so the
# declared dependencies follow what the build actually linked.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KARVEX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "OS/2 Karvex developers")
set(CPACK_PACKAGE_CONTACT "OS/2 Karvex maintainers <maintainers@karvex.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "diagnostic kit: which files of the boot drive have changed")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"OS/2 Karvex answers one question for a user whose system has begun to
misbehave: which files of the boot drive have changed since a moment when
the system was sound, and is anything essential missing?
.
karvex-agent is a small window with one button, Collect info; each press
records the size and CRC-32 of every file of the boot drive in a capsule.
os2karvex later checks a drive against its latest capsule and writes an
HTML report: changed and missing files, missing system directories and
DLLs, large files on the desktop and the free space.  pmpost posts a
message to the agent's window from outside.
.
The kit is written for OS/2; here its drives are mapped onto host folders
with OS2_DRIVE_<L>, and the agent's window is shown through X11.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KARVEX_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Dependencies from the linked libraries.  Fonts for the agent's window:
# fontconfig falls back on whatever face is installed, so the sans-serif
# face that stands in for WarpSans is recommended and the Courier clone of
# the URW fonts suggested.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-urw-base35")

# Debian ships programs without their symbols.
set(CPACK_STRIP_FILES ON)

# Nothing but the install rules of this project, run anew by cpack.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_SOURCE_GENERATOR "")

include(CPack)
