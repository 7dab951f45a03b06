# Fails when a folder includes a layer it must not know about.
#   cmake -DSOURCE_DIR=<src> -P check_includes.cmake
# The file layer includes only the log; the core (settings, history) includes
# only the core and the file layer; the main window reaches the program through
# its host interface and includes nothing of app/.

set(rules
  "log|app/ ui/ actions/ platform/ files/ settings/ history/"
  "files|app/ ui/ actions/ platform/ settings/ history/"
  "settings|app/ ui/ actions/ platform/"
  "history|app/ ui/ actions/ platform/"
  "ui/main|app/ actions/"
  "ui/options|app/ actions/")

set(offences "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 forbidden)
  string(REPLACE " " ";" forbidden "${forbidden}")
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      foreach(prefix IN LISTS forbidden)
        if(line MATCHES "\"${prefix}")
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
          list(APPEND offences "${rel}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "Includes across layers:\n  ${text}")
endif()
