# quillbox_windows_resource(<target> <description>)
# On Windows gives a program the gadget's icon and a version resource from the project version.
function(quillbox_windows_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(QUILLBOX_ICO ${QUILLBOX_ICON_FILE})
  set(QUILLBOX_RC_NAME ${target})
  set(QUILLBOX_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/quillbox.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${QUILLBOX_ICON_FILE})
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} quillbox_icon)
endfunction()

# A cross build for Windows runs its tests under Wine, through a wrapper made for this build.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  find_program(QUILLBOX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  find_program(QUILLBOX_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(QUILLBOX_WINE AND QUILLBOX_WINESERVER)
    set(QUILLBOX_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    set(QUILLBOX_QT_PREFIX ${QUILLBOX_WINDOWS_TOOLCHAIN}/qt)
    file(GLOB QUILLBOX_MINGW_RUNTIME LIST_DIRECTORIES true /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  endif()
endif()

# Test cases left out under Wine, each with the reason; the rest of their programs runs.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  # Wine's loopback: a datagram sent from a socket bound to 127.0.0.2 arrives as from
  # 127.0.0.1, and a socket bound to 127.255.255.255 is bound to every address, so it cannot
  # sit beside the controller's unicast socket on one port. Replies from a second loopback
  # address and discovery by loopback broadcast cannot be shown there. Reproduced in plain
  # Winsock by tests/wine/wine_loopback_limits.cpp, which runs in this stage.
  set(QUILLBOX_WINE_SKIP_test_vexelsim
      "VexelSimTest.RepliesCanComeFromAnotherLoopbackAddress:VexelSimTest.BroadcastOnLoopbackIsAnsweredFromTheUnicastAddress")
  # Wine hands a datagram longer than the reader's buffer over as 0 bytes (WSARecvFrom leaves
  # its byte count unset with WSAEMSGSIZE), so a too-long one is not seen as such;
  # reproduced in the same program.
  set(QUILLBOX_WINE_SKIP_test_communicator_sim
      "SimLinkTest.DatagramsTooLongForAControllerAreCountedAsDiscarded:SimLinkTest.RepliesFromAnotherAddressThanTheControllerAreIgnored:SimLinkTest.BroadcastOnLoopbackFindsTheControllerAndTargetsIt:SimLinkTest.LocateControllerTargetsTheAddressThatAnswered:SimLinkTest.AStaticBroadcastAddressLocatesTheControllerThatAnswers")
endif()
