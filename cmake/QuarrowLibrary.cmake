# quarrow_library(TARGET FOLDER source...)
#
# A static library of one layer (or one backend). Its headers are staged in an include
# folder of its own under the build tree, as "FOLDER/File.h", and that folder is the only
# one the library publishes. A library therefore sees its own headers and those of the
# libraries it links, and an include that runs up a layer (or sideways into a backend it
# does not link) fails to build. Only the headers listed here are staged.
function(quarrow_library target folder)
  add_library(${target} STATIC ${ARGN})
  set(stage ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage}/${folder})
  foreach(source IN LISTS ARGN)
    if(source MATCHES "\\.h$")
      get_filename_component(name ${source} NAME)
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${stage}/${folder}/${name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${stage})
endfunction()
