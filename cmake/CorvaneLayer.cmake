# corvane_layer(<name> SOURCES <files of the calling folder> LIBS <link libraries>
#               [INCLUDES <extra include folders of the calling folder>])
# declares the static library corvane_<name> and adds it to "corvane". A layer's
# own folder is its public include folder, so a layer sees exactly the headers
# of the layers it links: nothing above it.
function(corvane_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(corvane_${name} STATIC ${L_SOURCES})
  set(_inc ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(i ${L_INCLUDES})
    list(APPEND _inc ${CMAKE_CURRENT_SOURCE_DIR}/${i})
  endforeach()
  target_include_directories(corvane_${name} PUBLIC ${_inc})
  target_link_libraries(corvane_${name} PUBLIC ${L_LIBS})
  set_property(GLOBAL APPEND PROPERTY CORVANE_LAYERS corvane_${name})
endfunction()
