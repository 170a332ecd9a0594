# Drives quillbox-config.exe under Wine and checks the registry key it writes, with reg.exe.
# Arguments: RUN (the build's wine-run), TOOL (quillbox-config.exe).
set(key "HKCU\\Software\\Molvarine\\Meridyn Gadgets\\Quillbox")

function(run out_var)
  execute_process(COMMAND ${RUN} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${out_var}_rc "${rc}" PARENT_SCOPE)
  set(${out_var}_err "${err}" PARENT_SCOPE)
endfunction()

function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}:\n${text}")
  endif()
endfunction()

run(ignored reg delete "${key}" /f)
run(ignored reg delete "HKCU\\Software\\Molvarine\\Meridyn Gadgets/Quillbox" /f)

run(out ${TOOL} --user-name "Room 12" --room-index 3 --nad 10000 --password hunter2 --light-count 2
            --static-ip 127.0.0.1:9000)
if(NOT out_rc EQUAL 0)
  message(FATAL_ERROR "provisioning failed: ${out_rc} ${out_err}")
endif()
if(out MATCHES "hunter2")
  message(FATAL_ERROR "the password was shown in clear:\n${out}")
endif()
expect("${out}" "settings: \\\\HKEY_CURRENT_USER\\\\Software\\\\Molvarine\\\\Meridyn Gadgets\\\\Quillbox"
       "the tool does not name the gadget's key")

# The values are in the key itself, numbers as DWORDs, and nothing went to a key named with a slash.
run(written reg query "${key}")
foreach(expect "UserName[ \t]+REG_SZ[ \t]+Room 12" "RoomIndex[ \t]+REG_DWORD[ \t]+0x3"
               "VexelNad[ \t]+REG_DWORD[ \t]+0x2710" "LightCount[ \t]+REG_DWORD[ \t]+0x2"
               "VexelStaticIP[ \t]+REG_SZ[ \t]+127.0.0.1:9000" "Password[ \t]+REG_SZ")
  expect("${written}" "${expect}" "the key does not hold ${expect}")
endforeach()
run(slashed reg query "HKCU\\Software\\Molvarine\\Meridyn Gadgets/Quillbox")
if(slashed_rc EQUAL 0)
  message(FATAL_ERROR "values went to a key named with a slash:\n${slashed}")
endif()

# An invalid value is refused and nothing is written.
run(out ${TOOL} --user-name Other --light-count 9)
if(out_rc EQUAL 0 OR NOT out_err MATCHES "light count")
  message(FATAL_ERROR "an invalid light count was not refused: ${out_rc} ${out_err}")
endif()
run(after reg query "${key}")
if(NOT after STREQUAL written)
  message(FATAL_ERROR "a refused call changed the key:\n${after}")
endif()

# Options that contradict each other are refused with a message and nothing is written.
foreach(contradiction "--password;other;--password-stdin" "--static-ip;127.0.0.1;--clear-static-ip")
  run(out ${TOOL} --user-name Other ${contradiction})
  list(GET contradiction 0 first)
  list(GET contradiction 2 second)
  if(out_rc EQUAL 0 OR NOT out_err MATCHES "${first} or ${second}, not both")
    message(FATAL_ERROR "${first} with ${second} was not refused: ${out_rc} ${out_err}")
  endif()
  run(after reg query "${key}")
  if(NOT after STREQUAL written)
    message(FATAL_ERROR "a refused ${first} with ${second} changed the key:\n${after}")
  endif()
endforeach()

# Texts stand in the key as written and are shown as they stand there, "@" and all.
run(out ${TOOL} --user-name "@@Room 12" --static-ip "127.0.0.1")
if(NOT out_rc EQUAL 0)
  message(FATAL_ERROR "provisioning texts beginning with @ failed: ${out_rc} ${out_err}")
endif()
run(verbatim reg query "${key}")
expect("${verbatim}" "UserName[ \t]+REG_SZ[ \t]+@@Room 12\r?\n" "the tool did not write the user name as given")
expect("${out}" "UserName = @@Room 12\r?\n" "the tool does not show the user name as written")
run(ignored reg add "${key}" /v UserName /t REG_SZ /d "@ByteArray(Room 12)" /f)
run(out ${TOOL})
expect("${out}" "UserName = @ByteArray\\(Room 12\\)\r?\n" "a text written with reg.exe is not shown as written")

# The help names the adapter as Windows does, on standard output (a program started without a
# console window, as Wine starts it, would otherwise show it in a message box).
run(out ${TOOL} --help)
expect("${out}" "--adapter <id>[^\n]*\n?[^-]*{GUID}" "the help does not show the Windows adapter form")

# A number stored as text counts as missing, as the gadget reads it.
run(ignored reg add "${key}" /v RoomIndex /t REG_SZ /d 3 /f)
run(out ${TOOL})
expect("${out}" "RoomIndex = \\(wrong type, counts as missing\\)" "a REG_SZ room index is not shown as missing")
expect("${out}" "VexelNad = 10000" "the controller's NAD is not shown")
run(ignored reg delete "${key}" /f)
