# Runs one fuzz target: FUZZER on a scratch copy of CORPUS under WORK, for
# SECONDS seconds. Crash inputs land in WORK too; any finding fails the test.
# A passing run leaves libFuzzer's closing line in WORK/summary.txt; a
# failing one prints all its output.
if(NOT IS_DIRECTORY ${CORPUS})
  message(FATAL_ERROR "no seed corpus at ${CORPUS}")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/run)
file(COPY ${CORPUS}/ DESTINATION ${WORK}/corpus)
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
          -artifact_prefix=${WORK}/ ${WORK}/corpus
  WORKING_DIRECTORY ${WORK}/run
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${output}\n${FUZZER} failed (${result}); inputs kept in ${WORK}")
endif()
string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second\\(s\\)" done "${output}")
get_filename_component(name ${FUZZER} NAME)
file(WRITE ${WORK}/summary.txt "${name}: ${done}\n")
