# What the package holds beyond the programs and the window's files, and the Debian
# package itself (cpack -G DEB from a build folder).

# Man pages and shell completions are generated at build time from the commands'
# descriptions, into these folders of the build; whatever lies there when installing
# is installed, and nothing is required:
#   LINTROPE_MAN_DIR               *.1 pages (lintrope.1, lintrope-warp.1, ...)
#   LINTROPE_BASH_COMPLETION_DIR   one file per command, named as the command
#   LINTROPE_ZSH_COMPLETION_DIR    one file per command, named _COMMAND
set(LINTROPE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(LINTROPE_BASH_COMPLETION_DIR ${CMAKE_BINARY_DIR}/completions/bash)
set(LINTROPE_ZSH_COMPLETION_DIR ${CMAKE_BINARY_DIR}/completions/zsh)
install(DIRECTORY ${LINTROPE_MAN_DIR}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL
  FILES_MATCHING PATTERN "*.1")
# Where bash-completion loads a command's completion from when it is first completed,
# and where Debian's zsh looks for the completions of packages.
install(DIRECTORY ${LINTROPE_BASH_COMPLETION_DIR}/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions OPTIONAL)
install(DIRECTORY ${LINTROPE_ZSH_COMPLETION_DIR}/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions OPTIONAL)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lintrope
  RENAME copyright)

set(LINTROPE_MAINTAINER "The Lintrope authors <lintrope@localhost>"
  CACHE STRING "The Debian package's maintainer: name <e-mail>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lintrope)
set(CPACK_PACKAGE_VENDOR "The Lintrope authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "feature-line image warping: window and command-line tools")
set(CPACK_PACKAGE_DESCRIPTION
  "Lintrope warps a picture by moving feature lines: every pixel of the result is mapped
back through all line pairs at once and the source is sampled there. The package holds
the window (lintrope), the command-line programs lintrope-warp (warp a picture, or write
the frames of a warp), lintrope-morph (morph one picture into another) and
lintrope-template (edit, scale and check warping templates), and their guide.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed into a staging DESTDIR with the prefix /usr itself, so that what is made when
# installing (the desktop entry) names /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LINTROPE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, computed from the binaries by dpkg-shlibdeps. Qt loads
# the reader of WebP pictures as a plug-in, and the programs load libtiff with the first
# TIFF: no binary names either, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, ${LINTROPE_LIBTIFF_PACKAGE}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")

include(CPack)
