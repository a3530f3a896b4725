# The Windows package: a ZIP of talsift.exe, the manual page as plain text
# and the README.
#
#   cpack -G ZIP (in build/windows)   talsift-<version>-win64.zip
#
# Windows has no man command, so the manual page is rendered on the build
# machine, at build time, with groff into UTF-8 text without escape codes,
# overstriking or hyphenation, with CR LF line ends.

find_program(TALSIFT_GROFF groff REQUIRED DOC "groff, for the manual page as text (package groff-base)")

set(talsift_manual_text ${CMAKE_CURRENT_BINARY_DIR}/talsift.txt)
add_custom_command(
  OUTPUT ${talsift_manual_text}
  COMMAND ${CMAKE_COMMAND} -DGROFF=${TALSIFT_GROFF} -DSOURCE=${PROJECT_SOURCE_DIR}/docs/talsift.1
          -DOUTPUT=${talsift_manual_text} -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/talsift.1 ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
  COMMENT "Rendering the manual page as text"
  VERBATIM)
add_custom_target(talsift_manual_text ALL DEPENDS ${talsift_manual_text})

install(TARGETS talsift RUNTIME DESTINATION .)
install(FILES ${talsift_manual_text} ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME talsift)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME talsift-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)

include(CPack)
