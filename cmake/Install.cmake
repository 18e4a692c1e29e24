# What an install puts beside the programs: the manual pages, the shell completions, the licence,
# the README and the docs; and a Debian package of all of it (cpack -G DEB), whose Depends are
# computed from the binaries by dpkg-shlibdeps.
install(FILES man/kvhelp.1 man/kvhc.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/kvhelp-source.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# bash-completion loads a command's completion from a file named after the command.
install(FILES completions/kvhelp.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kvhelp)
install(FILES completions/kvhelp.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kvhc)
install(FILES completions/_kvhelp completions/_kvhc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")

set(CPACK_PACKAGE_NAME kvhelp)
set(CPACK_PACKAGE_VENDOR "The kvhelp developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "context help viewer of KORVELIN, and its help compiler")
set(CPACK_PACKAGE_DESCRIPTION
    "kvhelp shows the help of the command group a KORVELIN user was working in, in a terminal, "
    "then starts the host program again. kvhc compiles, decompiles and checks its help files.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The kvhelp developers <kvhelp@users.noreply.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
