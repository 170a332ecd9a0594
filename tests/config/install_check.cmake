# Installs the build into a prefix of its own and checks that a desktop finds
# what it needs there: the three programs, the desktop entry and its icon.
# Arguments: BUILD (build dir), PREFIX (scratch prefix), CONFIG (may be empty).
file(REMOVE_RECURSE ${PREFIX})
set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} ${config_args}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}\n${out}${err}")
endif()

foreach(program quillbox vexelsim quillbox-config)
  if(NOT EXISTS ${PREFIX}/bin/${program} OR IS_DIRECTORY ${PREFIX}/bin/${program})
    message(FATAL_ERROR "bin/${program} was not installed")
  endif()
endforeach()

# The installed command-line programs run from the prefix, away from the build tree.
foreach(program vexelsim quillbox-config)
  execute_process(COMMAND ${PREFIX}/bin/${program} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "Usage")
    message(FATAL_ERROR "installed ${program} --help failed: ${rc}\n${out}${err}")
  endif()
endforeach()

set(entry ${PREFIX}/share/applications/quillbox.desktop)
if(NOT EXISTS ${entry})
  message(FATAL_ERROR "share/applications/quillbox.desktop was not installed")
endif()
file(STRINGS ${entry} lines)
foreach(expect "[Desktop Entry]" "Type=Application" "Icon=quillbox")
  list(FIND lines "${expect}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry lacks the line ${expect}")
  endif()
endforeach()
# XWayland unless the user chose a platform (the launcher turns \\$ into $ for the shell).
file(READ ${entry} text)
string(FIND "${text}" [=[Exec=sh -c "exec env QT_QPA_PLATFORM=\\${QT_QPA_PLATFORM:-'xcb;wayland'} quillbox"]=] at)
if(at LESS 0)
  message(FATAL_ERROR "the desktop entry does not start quillbox under XWayland")
endif()

# Icon=quillbox resolves through the hicolor theme to a 256 x 256 PNG.
set(icon ${PREFIX}/share/icons/hicolor/256x256/apps/quillbox.png)
if(NOT EXISTS ${icon})
  message(FATAL_ERROR "share/icons/hicolor/256x256/apps/quillbox.png was not installed")
endif()
file(READ ${icon} signature LIMIT 8 HEX)
file(READ ${icon} size OFFSET 16 LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT size STREQUAL "0000010000000100")
  message(FATAL_ERROR "the icon is not a 256 x 256 PNG (signature ${signature}, IHDR size ${size})")
endif()
file(REMOVE_RECURSE ${PREFIX})
