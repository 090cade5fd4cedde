# Fails when a source file includes a layer above its own, or a project
# header without naming its layer. Run as
#   cmake -DROOT=<src folder> -P check_layers.cmake
# Layers, lowest first; a file may include its own layer and those below.
set(layers core line engine tabs app)

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT IS_DIRECTORY "${ROOT}")
    message(FATAL_ERROR "no such folder: ${ROOT}")
endif()
file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.cpp")
if(NOT files)
    message(FATAL_ERROR "no sources under ${ROOT}")
endif()

set(faults "")
foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" own "${file}")
    list(FIND layers "${own}" own_rank)
    if(own_rank EQUAL -1)
        continue()  # the folder's own build files, not a layer
    endif()
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" target "${line}")
        string(REGEX MATCH "^[^/]+" layer "${target}")
        list(FIND layers "${layer}" rank)
        if(rank EQUAL -1 OR NOT target MATCHES "/")
            list(APPEND faults "${file}: \"${target}\" names no layer")
        elseif(rank GREATER own_rank)
            list(APPEND faults "${file}: ${own} includes \"${target}\" of ${layer}, a layer above it")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "includes against the layers:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include downward")
