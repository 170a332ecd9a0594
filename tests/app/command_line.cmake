# The program answers --help and --version and ends at once, before its single-instance
# check; an unknown option is refused. Started as the gadget it would run until the timeout.
function(run)
  execute_process(COMMAND ${PROGRAM} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 20)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run(--help)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Usage: [^\n]*quillbox" OR NOT out MATCHES "--version" OR NOT out MATCHES "--verbose")
  message(FATAL_ERROR "--help: ${rc}\n${out}\n${err}")
endif()

run(--version)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^quillbox ${VERSION}\n$")
  message(FATAL_ERROR "--version: ${rc}\n${out}\n${err}")
endif()

run(--no-such-option)
if(rc EQUAL 0 OR NOT rc MATCHES "^[0-9]+$" OR NOT err MATCHES "no-such-option")
  message(FATAL_ERROR "an unknown option was not refused: ${rc}\n${out}\n${err}")
endif()
