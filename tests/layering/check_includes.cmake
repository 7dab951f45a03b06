# Fails when a folder includes a layer it must not know about, or when folders
# include each other round a cycle of any length. The build runs it on src/.
#   cmake -DSOURCE_DIR=<src> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
# The file layer includes only the log; the core (settings, history) includes
# only the core and the file layer. The desktop facilities (platform/) link only
# the log: nothing above them, and neither clipboard backend knows the other.
# The main window and the item actions reach the program through their host
# interfaces and include nothing of app/; the options dialog reaches the main
# window through its view interface, never its widgets (the colour, twips and
# state helpers of ui/main are shared).

set(rules
  "log|app/ ui/ actions/ platform/ files/ settings/ history/"
  "files|app/ ui/ actions/ platform/ settings/ history/"
  "platform|app/ ui/ actions/ settings/ history/ files/"
  "platform/x11|platform/wayland/"
  "platform/wayland|platform/x11/"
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

# Every dependency between folders goes one way: no cycle of folders of any
# length. A folder is the first part of a path, or the first two under ui/ and
# platform/ (each clipboard backend is a folder of its own there).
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

# The edges "from>to" between folders, each with the first include that makes it.
# A backend includes the interfaces of platform/ above it, which picks one of
# the backends: that edge up to the parent folder is the one not counted.
set(edges "")
file(GLOB_RECURSE all_files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS all_files)
  file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
  folder_of("${rel}" from)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    folder_of("${target}" to)
    string(FIND "${from}" "${to}/" up)
    if(NOT from STREQUAL to AND NOT up EQUAL 0)
      list(APPEND edges "${from}>${to}")
      string(MAKE_C_IDENTIFIER "example ${from} ${to}" key)
      if(NOT DEFINED ${key})
        set(${key} "${rel}: ${line}")
      endif()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES edges)

# The first edge of edges that leaves folder, in out ("" when none).
function(edge_from folder edges out)
  foreach(edge IN LISTS edges)
    string(FIND "${edge}" "${folder}>" at)
    if(at EQUAL 0)
      set(${out} "${edge}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Edges into folders that lead nowhere cannot be on a cycle: drop them until none
# is left. What remains holds a cycle whenever it is not empty, and every folder
# reached there has an edge onwards: walking from any of them comes round to a
# folder seen before. Each cycle found is told and broken at one edge, until none is left.
set(live ${edges})
while(TRUE)
  set(dropped TRUE)
  while(dropped)
    set(dropped FALSE)
    set(kept "")
    foreach(edge IN LISTS live)
      string(REPLACE ">" ";" ends "${edge}")
      list(GET ends 1 to)
      edge_from("${to}" "${live}" onwards)
      if(onwards)
        list(APPEND kept "${edge}")
      else()
        set(dropped TRUE)
      endif()
    endforeach()
    set(live ${kept})
  endwhile()
  if(NOT live)
    break()
  endif()

  list(GET live 0 edge)
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 folder)
  set(path "")
  while(NOT folder IN_LIST path)
    list(APPEND path "${folder}")
    edge_from("${folder}" "${live}" edge)
    string(REPLACE ">" ";" ends "${edge}")
    list(GET ends 1 folder)
  endwhile()
  list(FIND path "${folder}" start)
  list(SUBLIST path ${start} -1 cycle)
  list(APPEND cycle "${folder}")
  list(JOIN cycle "/ -> " text)
  list(APPEND offences "a cycle of folders: ${text}/")
  list(LENGTH cycle n)
  math(EXPR last "${n} - 2")
  foreach(i RANGE 0 ${last})
    math(EXPR j "${i} + 1")
    list(GET cycle ${i} from)
    list(GET cycle ${j} to)
    string(MAKE_C_IDENTIFIER "example ${from} ${to}" key)
    list(APPEND offences "  ${${key}}")
  endforeach()
  list(GET cycle 0 from)
  list(GET cycle 1 to)
  list(REMOVE_ITEM live "${from}>${to}")
endwhile()

if(offences)
  list(JOIN offences "\n  " text)
  message(FATAL_ERROR "Includes across layers:\n  ${text}")
endif()
