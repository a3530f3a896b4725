# cmake -DGROFF=<groff> -DSOURCE=<page.1> -DOUTPUT=<page.txt> -P render_manual.cmake
#
# Renders a manual page as plain UTF-8 text for readers without man: no
# SGR escapes, no overstriking for bold and underline (-P-cbou), no
# hyphenation (-rHY=0), CR LF line ends.
execute_process(
  COMMAND ${GROFF} -man -rHY=0 -Tutf8 -P-cbou ${SOURCE}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${SOURCE}: ${status}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
