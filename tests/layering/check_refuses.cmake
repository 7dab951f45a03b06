# Runs the include check on the fixture, where each kind of offence is planted,
# and fails unless the check refuses the fixture and tells every offence.
#   cmake -DCHECK=<check_includes.cmake> -DFIXTURE=<folder> -P check_refuses.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE told ERROR_VARIABLE told)
message("${told}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed the fixture")
endif()
set(expected
  # A core header, and a backend, including the application shell.
  "history/ReachesTheApp.h: #include \"app/App.h\""
  "platform/x11/ReachesTheApp.h: #include \"app/App.h\""
  # One backend including the other.
  "platform/x11/UsesTheOtherBackend.h: #include \"platform/wayland/ReachesTheOptions.h\""
  # Two folders that include each other, and three folders round a cycle.
  "a cycle of folders: history/ -> settings/ -> history/\n"
  "a cycle of folders: platform/wayland/ -> ui/options/ -> ui/main/ -> platform/wayland/\n"
  "    ui/options/UsesTheWindow.h: #include \"ui/main/ReachesTheBackend.h\"\n"
  "    ui/main/ReachesTheBackend.h: #include \"platform/wayland/ReachesTheOptions.h\"\n")
foreach(text IN LISTS expected)
  string(FIND "${told}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not tell: ${text}")
  endif()
endforeach()
# A backend including the folder that picks it is no cycle.
string(FIND "${told}" "a cycle of folders: platform/ " at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the check took a backend and the folder above it for a cycle")
endif()
