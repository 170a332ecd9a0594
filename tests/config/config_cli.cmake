# Drives quillbox-config against a settings folder of its own and checks what it wrote.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{XDG_CONFIG_HOME} ${WORK})
set(conf "${WORK}/Molvarine/Meridyn Gadgets/Quillbox.conf")

execute_process(COMMAND ${TOOL} --user-name "Room 12" --room-index 3 --nad 10000 --password "hunter2"
                        --light-count 2 --static-ip 127.0.0.1:9000
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "provisioning failed: ${rc} ${err}")
endif()
if(out MATCHES "hunter2")
  message(FATAL_ERROR "the password was shown in clear:\n${out}")
endif()
if(NOT out MATCHES "Password = \\*\\*\\*\\*\\*\\*\\*\\*")
  message(FATAL_ERROR "the password is not shown masked:\n${out}")
endif()
file(READ "${conf}" written)
foreach(expect "UserName=Room 12" "RoomIndex=3" "VexelNad=10000" "LightCount=2" "VexelStaticIP=127.0.0.1:9000")
  string(FIND "${written}" "${expect}" at)
  if(at LESS 0)
    message(FATAL_ERROR "missing ${expect} in:\n${written}")
  endif()
endforeach()
execute_process(COMMAND stat -c %a "${conf}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode STREQUAL "600")
  message(FATAL_ERROR "settings holding the password are mode ${mode}, not 600")
endif()

# An invalid value is refused with a message and nothing is written.
execute_process(COMMAND ${TOOL} --user-name "Other" --light-count 9
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "light count")
  message(FATAL_ERROR "an invalid light count was not refused: ${rc} ${err}")
endif()
file(READ "${conf}" after)
if(NOT after STREQUAL written)
  message(FATAL_ERROR "a refused call changed the settings")
endif()

# Options that contradict each other are refused with a message and nothing is written.
foreach(contradiction "--password;other;--password-stdin" "--static-ip;127.0.0.1;--clear-static-ip")
  execute_process(COMMAND ${TOOL} --user-name "Other" ${contradiction} INPUT_FILE ${conf}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  list(GET contradiction 0 first)
  list(GET contradiction 2 second)
  if(rc EQUAL 0 OR NOT err MATCHES "${first} or ${second}, not both")
    message(FATAL_ERROR "${first} with ${second} was not refused: ${rc} ${err}")
  endif()
  file(READ "${conf}" after)
  if(NOT after STREQUAL written)
    message(FATAL_ERROR "a refused ${first} with ${second} changed the settings")
  endif()
endforeach()

# A store that cannot be written ends with a non-zero exit code and the reason.
file(WRITE "${WORK}/blocker" "")
set(ENV{XDG_CONFIG_HOME} "${WORK}/blocker/config")
execute_process(COMMAND ${TOOL} --user-name "Room 12"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "cannot write .*blocker/config.*: .*cannot be written")
  message(FATAL_ERROR "a failed write was not reported: ${rc} ${err}")
endif()

# The help names the adapter as this system does.
execute_process(COMMAND ${TOOL} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--adapter <id>[^\n]*\n?[^-]*eth0")
  message(FATAL_ERROR "the help does not show the adapter's form:\n${out}")
endif()
