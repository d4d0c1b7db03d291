# Install rules and the Debian package (cpack -G DEB in the build tree), for every
# command of SEPARER_PLANS_COMMANDES: its executable, its manual page docs/NAME.1 and
# the shell completion. The staged tree (DESTDIR=... cmake --install) is what the
# package holds, so the documentation is laid out the Debian way in both.
include(GNUInstallDirs)
find_program(SEPARER_PLANS_GZIP gzip REQUIRED)

# Where bash-completion loads completions from, by command name; relative to the
# install prefix when under bash-completion's own, so that --prefix and CPack move it.
if(NOT DEFINED SEPARER_PLANS_COMPLETIONS)
  set(completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  find_program(SEPARER_PLANS_PKG_CONFIG pkg-config)
  if(SEPARER_PLANS_PKG_CONFIG)
    foreach(variable prefix completionsdir)
      execute_process(COMMAND ${SEPARER_PLANS_PKG_CONFIG} --variable=${variable} bash-completion
        OUTPUT_VARIABLE pc_${variable} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endforeach()
    string(LENGTH "${pc_prefix}/" longueur)
    string(SUBSTRING "${pc_completionsdir}" 0 ${longueur} debut)
    if(pc_prefix AND debut STREQUAL "${pc_prefix}/")
      string(SUBSTRING "${pc_completionsdir}" ${longueur} -1 completions)
    elseif(IS_ABSOLUTE "${pc_completionsdir}")
      set(completions ${pc_completionsdir})
    endif()
  endif()
  set(SEPARER_PLANS_COMPLETIONS ${completions} CACHE STRING "Where bash-completion finds completions (relative: under the install prefix)")
endif()

# Manual pages and the changelog are compressed as Debian wants them (gzip -9n: no
# name, no time stamp, so the same sources make the same bytes); man reads them so
# everywhere.
set(documents "")
foreach(commande IN LISTS SEPARER_PLANS_COMMANDES)
  set(page ${PROJECT_SOURCE_DIR}/docs/${commande}.1)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "${commande} has no manual page: docs/${commande}.1 is missing")
  endif()
  set(compressee ${PROJECT_BINARY_DIR}/man/${commande}.1.gz)
  add_custom_command(OUTPUT ${compressee}
    COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/man/${commande}.1
    COMMAND ${SEPARER_PLANS_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${commande}.1
    DEPENDS ${page} VERBATIM)
  list(APPEND documents ${compressee})
  install(TARGETS ${commande} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The compiler's and the static runtime's version strings: Debian wants no .comment
  # section in a packaged program (lintian: binary-has-unneeded-section).
  if(CMAKE_OBJCOPY)
    add_custom_command(TARGET ${commande} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${commande}> VERBATIM)
  endif()
  install(FILES ${compressee} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# One completion file serves every command: installed under the first one's name, and
# each other name a relative link to it.
list(GET SEPARER_PLANS_COMMANDES 0 premiere)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/completion)
install(FILES completion/separer-plans.bash DESTINATION ${SEPARER_PLANS_COMPLETIONS} RENAME ${premiere})
foreach(commande IN LISTS SEPARER_PLANS_COMMANDES)
  if(NOT commande STREQUAL premiere)
    file(CREATE_LINK ${premiere} ${PROJECT_BINARY_DIR}/completion/${commande} SYMBOLIC)
    install(FILES ${PROJECT_BINARY_DIR}/completion/${commande} DESTINATION ${SEPARER_PLANS_COMPLETIONS})
  endif()
endforeach()

set(CPACK_PACKAGE_NAME separer-plans)
set(CPACK_PACKAGE_VENDOR "separer-plans developers")
set(CPACK_PACKAGE_CONTACT "separer-plans developers <maintainers@separer-plans.invalid>")

# The Debian changelog, made from NEWS.
set(changelog ${PROJECT_BINARY_DIR}/doc/changelog)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS -DSORTIE=${changelog}
          -DPAQUET=${CPACK_PACKAGE_NAME} -DVERSION=${PROJECT_VERSION}
          "-DMAINTENEUR=${CPACK_PACKAGE_CONTACT}" -P ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
  COMMAND ${SEPARER_PLANS_GZIP} -9nf ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake VERBATIM)
list(APPEND documents ${changelog}.gz)
add_custom_target(documentation ALL DEPENDS ${documents})

# The copyright file in Debian's machine-readable format, the licence text from LICENSE.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*\nCopyright \\(c\\) ([^\n]+)\n\n" "" termes "${licence}")
set(titulaires "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" termes "${termes}")
string(REPLACE "\n\n" "\n.\n" termes "${termes}")
string(REPLACE "\n" "\n " termes "${termes}")
file(WRITE ${PROJECT_BINARY_DIR}/doc/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${titulaires}
License: Expat
 ${termes}
")
install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# One line of the control file each: Debian wants them under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
separer-plans NAME DIM1 DIM2 reads the headerless interleaved image NAME.pic
and writes its red, green and blue planes as NAME.r, NAME.v and NAME.b;
reunir-plans NAME DIM1 DIM2 joins the three planes back into NAME.pic.
Both report every stage on standard output, and never write into a file
that was there before the run. lot-plans runs either over a batch,
redoing only the images not complete, and never removes a file it did
not make.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
