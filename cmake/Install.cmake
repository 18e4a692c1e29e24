# What an install puts beside the programs: the manual pages, the shell completions, the
# README and the docs (in the folders the README's links name), the licence; and, in a build
# configured for the Debian package (KV_DEBIAN_PACKAGE, the `package` preset), what Debian
# wants besides (packaging/debian/) and the package itself (cpack -G DEB), whose Depends
# dpkg-shlibdeps computes from the dynamically linked programs.

# kv_install_manual(PAGE SECTION): a manual page, gzip-compressed for the package (with no
# name or time stamp in the header, so that the same page always gives the same bytes).
if(KV_DEBIAN_PACKAGE)
  find_program(KV_GZIP gzip REQUIRED)
endif()
function(kv_install_manual page section)
  set(file ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  if(KV_DEBIAN_PACKAGE)
    get_filename_component(name ${page} NAME)
    set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${KV_GZIP} ${file}
                               ${compressed}
                       DEPENDS ${file} VERBATIM)
    add_custom_target(manual_${name} ALL DEPENDS ${compressed})
    set(file ${compressed})
  endif()
  install(FILES ${file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
kv_install_manual(man/kvhelp.1 1)
kv_install_manual(man/kvhc.1 1)
kv_install_manual(man/kvhelp-source.5 5)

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

if(NOT KV_DEBIAN_PACKAGE)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  return()
endif()

# The Debian package. Its version is the project's with the package's own revision, which the
# changelog's latest entry must name.
set(kv_debian_revision 1)
set(kv_debian_version ${PROJECT_VERSION}-${kv_debian_revision})
file(STRINGS packaging/debian/changelog kv_changelog_head LIMIT_COUNT 1)
if(NOT kv_changelog_head MATCHES "^kvhelp \\(${kv_debian_version}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog does not begin with version ${kv_debian_version}")
endif()

# The licence as Debian's machine-readable copyright file: the copyright line and the text of
# LICENSE, each line indented, blank lines as " .".
file(STRINGS LICENSE kv_license_lines)
set(KV_COPYRIGHT)
set(KV_LICENSE_TEXT " MIT License")
set(kv_in_text FALSE)
foreach(line IN LISTS kv_license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(KV_COPYRIGHT ${CMAKE_MATCH_1})
    set(kv_in_text TRUE)
  elseif(kv_in_text AND line STREQUAL "")
    string(APPEND KV_LICENSE_TEXT "\n .")
  elseif(kv_in_text)
    string(APPEND KV_LICENSE_TEXT "\n ${line}")
  endif()
endforeach()
if(NOT KV_COPYRIGHT)
  message(FATAL_ERROR "LICENSE holds no copyright line")
endif()
configure_file(packaging/debian/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(kv_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${kv_changelog}
                   COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" sh ${KV_GZIP}
                           ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog ${kv_changelog}
                   DEPENDS packaging/debian/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${kv_changelog})
install(FILES ${kv_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kvhelp)

set(CPACK_PACKAGE_NAME kvhelp)
set(CPACK_PACKAGE_VENDOR "The kvhelp developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "context help viewer of KORVELIN, and its help compiler")
# The long description, wrapped as it is to be shown; a blank line between paragraphs.
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/description)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${kv_debian_revision})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The kvhelp developers <kvhelp@users.noreply.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_STRIP_FILES ON)
include(CPack)
