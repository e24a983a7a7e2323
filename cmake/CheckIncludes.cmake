# cmake -DROOT=DIR -P CheckIncludes.cmake [-DFILES=a;b]
#
# Fails, naming each place, when a C++ source includes a header by a path relative to itself
# that runs up a folder (#include "../..."): such an include steps around the include folders
# that hold the layers apart. Without FILES, every source below ROOT but the build trees.
if(NOT FILES)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
  list(FILTER folders EXCLUDE REGEX "^(build|\\..*)$")
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${ROOT}/${folder})
      file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT}
           ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
      list(APPEND FILES ${sources})
    endif()
  endforeach()
endif()
set(found "")
foreach(file IN LISTS FILES)
  if(IS_ABSOLUTE ${file})
    set(path ${file})
  else()
    set(path ${ROOT}/${file})
  endif()
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND found "${file}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" report)
  message(FATAL_ERROR "an include runs up a folder; spell it from the layer folder:\n${report}")
endif()
message(STATUS "no include runs up a folder")
