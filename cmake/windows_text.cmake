# Writes INPUT as a text for Windows, with CR LF line ends; with GROFF, INPUT
# is a manual page and is written as plain UTF-8 text, without bold,
# underline or hyphenation.
#   cmake [-DGROFF=...] -DINPUT=... -DOUTPUT=... -P windows_text.cmake
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -rHY=0 -P-cbou ${INPUT}
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${INPUT}: groff exited with ${status}:\n${warnings}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
