# Installation and the Debian package.
#
#   cmake --install <build> --prefix <dir>   bin/talsift, share/man/man1/talsift.1.gz,
#                                            share/doc/talsift/ (README, scheduler examples,
#                                            the KEEP.LST example, copyright, changelog)
#   cpack -G DEB (in <build>)                talsift_<version>_<arch>.deb
#
# Debian policy wants manual pages and larger documents compressed with
# gzip -9n: -n leaves the file name and the time stamp out of the gzip
# header, so the same source gives the same bytes on every build.

include(GNUInstallDirs)

find_program(TALSIFT_GZIP gzip REQUIRED)

# talsift_gzip(<source> <output name>): compresses source into the build
# directory at build time, as part of ALL. The copy is compressed in place
# (gzip replaces it), so no shell redirection is needed.
function(talsift_gzip source name)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/compressed
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${TALSIFT_GZIP} -9nf ${copy}
    COMMAND ${CMAKE_COMMAND} -E touch ${copy}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${name} with gzip -9n"
    VERBATIM)
  set(talsift_gzip_output ${copy}.gz PARENT_SCOPE)
endfunction()

talsift_gzip(${PROJECT_SOURCE_DIR}/docs/talsift.1 talsift.1)
set(talsift_manual_page ${talsift_gzip_output})
talsift_gzip(${PROJECT_SOURCE_DIR}/README.md README.md)
set(talsift_readme ${talsift_gzip_output})
# A native package's changelog is changelog.gz, in Debian's format.
talsift_gzip(${PROJECT_SOURCE_DIR}/debian/changelog changelog)
set(talsift_changelog ${talsift_gzip_output})
add_custom_target(talsift_docs ALL DEPENDS ${talsift_manual_page} ${talsift_readme} ${talsift_changelog})

install(TARGETS talsift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (CPack, cmake --install --strip) also loses the
# compiler's .comment and the .note section, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(
      COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/talsift\"
      RESULT_VARIABLE talsift_strip_status)
    if(NOT talsift_strip_status EQUAL 0)
      message(FATAL_ERROR \"strip of bin/talsift failed: \${talsift_strip_status}\")
    endif()
  endif()")
install(FILES ${talsift_manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${talsift_readme} ${talsift_changelog} ${PROJECT_SOURCE_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
          ${PROJECT_SOURCE_DIR}/examples/KEEP.LST
          ${PROJECT_SOURCE_DIR}/examples/talsift.cron
          ${PROJECT_SOURCE_DIR}/examples/talsift.service
          ${PROJECT_SOURCE_DIR}/examples/talsift.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talsift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TALSIFT developers <talsift@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator database cleaner for packet-radio hosts")
set(CPACK_STRIP_FILES ON)
# A source package (make package_source) holds the tracked tree, not the
# build trees and scratch runs beside it.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/scratch/")

set(CPACK_DEBIAN_PACKAGE_NAME talsift)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The first line (the summary above) is prepended by CPack.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TALSIFT tidies the operator database of a packet-radio host. It reads the
export that the host's UNLOAD OPER command writes (OPER.ASC), drops the
stations not heard of for more than a given number of days, implausible and
locked-out callsigns and duplicate entries, cleans the Name and QTH columns
on request, and writes OPER.NEW for the host's RELOAD OPER command. A report
(OPER.RPT) names every dropped record and the reason.

It runs at the console, where it shows its settings and asks before it
touches anything, or unattended from cron or a systemd timer.")

include(CPack)
