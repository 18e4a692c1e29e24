# What an install puts beside the programs: the manual pages, the shell completions, the
# README and the docs for users (in the folders the README's links name), the licence. The
# Debian package (debian/, KV_DEBIAN_PACKAGE) takes the same install; debhelper adds what
# Debian wants besides: the copyright file in place of the licence, the changelog, the lintian
# overrides, the manual pages compressed, Depends from dpkg-shlibdeps.

install(FILES man/kvhelp.1 man/kvhc.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES man/kvhelp-source.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# bash-completion loads a command's completion from a file named after the command.
install(FILES completions/kvhelp.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kvhelp)
install(FILES completions/kvhelp.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME kvhc)
install(FILES completions/_kvhelp completions/_kvhc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

# The docs keep the source tree's layout, so that the README's links hold where it is installed.
# Only the users' docs: the developers' pages (bench/, fuzz/) stay in the source tree.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md")

# The package's changelog names the project's version.
if(KV_DEBIAN_PACKAGE)
  file(STRINGS debian/changelog kv_changelog_head LIMIT_COUNT 1)
  if(NOT kv_changelog_head MATCHES "^kvhelp \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "debian/changelog does not begin with version ${PROJECT_VERSION}")
  endif()
else()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
