# Compiles one man page from its scdoc source and compresses it as Debian
# installs man pages. scdoc refuses a malformed source, which makes this the
# man pages' lint: the build fails on the first error, naming file and line.
#   cmake -DSCDOC=... -DIN=page.1.scd -DOUT=page.1.gz -P ScdocPage.cmake
get_filename_component(name ${IN} NAME)
string(REGEX REPLACE "\\.gz$" "" page ${OUT})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${page} ERROR_VARIABLE problem RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${page})
  message(FATAL_ERROR "${IN}: ${problem}")
endif()
# -n leaves the file name and time out of the archive: the same page gives
# the same bytes.
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot compress ${page}")
endif()
