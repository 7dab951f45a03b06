# Fails when a folder includes a layer it must not know about.
#   cmake -DSOURCE_DIR=<src> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
# The file layer includes only the log; the core (settings, history) includes
# only the core and the file layer. The main window and the item actions reach
# the program through their host interfaces and include nothing of app/; the
# options dialog reaches the main window through its view interface, never its
# widgets (the colour, twips and state helpers of ui/main are shared).

set(rules
  "log|app/ ui/ actions/ platform/ files/ settings/ history/"
  "files|app/ ui/ actions/ platform/ settings/ history/"
  "settings|app/ ui/ actions/ platform/"
  "history|app/ ui/ actions/ platform/"
  "ui/main|app/ actions/"
  "actions|app/"
  "ui/options|app/ actions/ ui/main/Tessaloro ui/main/Grid ui/main/ButtonStrip ui/main/MainHost")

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

# No two folders may include each other: every dependency between folders goes
# one way. A folder is the first part of a path, or the first two under ui/
# and platform/ (each clipboard backend is a folder of its own there).
function(folder_of path out)
  string(REPLACE "/" ";" parts "${path}")
  list(LENGTH parts n)
  list(GET parts 0 top)
  if((top STREQUAL "ui" OR top STREQUAL "platform") AND n GREATER 2)
    list(GET parts 1 second)
    set(top "${top}/${second}")
  endif()
  set(${out} "${top}" PARENT_SCOPE)
endfunction()

set(edges "")
file(GLOB_RECURSE all_files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS all_files)
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  folder_of("${rel}" from)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    folder_of("${target}" to)
    if(NOT from STREQUAL to)
      list(APPEND edges "${from}>${to}")
      string(MAKE_C_IDENTIFIER "example ${from} ${to}" key)
      if(NOT DEFINED ${key})
        set(${key} "${rel}: ${line}")
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES edges)
foreach(edge IN LISTS edges)
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 from)
  list(GET ends 1 to)
  if("${to}>${from}" IN_LIST edges AND from STRLESS to)
    string(MAKE_C_IDENTIFIER "example ${from} ${to}" there)
    string(MAKE_C_IDENTIFIER "example ${to} ${from}" back)
    list(APPEND offences "${from}/ and ${to}/ include each other:" "  ${${there}}" "  ${${back}}")
  endif()
endforeach()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "Includes across layers:\n  ${text}")
endif()
