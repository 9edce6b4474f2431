# Touch widget kit: touch edits and on-screen pads, value boxes, message and
# choice boxes, dialog bases, busy indicator, style sheets, grouped inputs, sliders.
corvane_layer(widgets
  SOURCES publictools_widget.cpp edit.cpp numberinput.cpp slider.cpp commonWidget.cpp
  LIBS corvane_core public Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Concurrent)

# The kit's own pictures (check mark, fold marks, spinner, close mark, arrows,
# check-box states), drawn at build time into <build>/images/ beside the
# shared ones.
add_executable(mkkitpictures ${CORVANE_SOURCE_ROOT}/data/images/mkkitpictures.cpp)
target_link_libraries(mkkitpictures PRIVATE Qt5::Gui)
set_target_properties(mkkitpictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/buildtools)
set(_kit_pictures "")
foreach(p check.png hide.png show.png wait.png error.png left.png right.png CheckBox1.png CheckBox2.png)
  list(APPEND _kit_pictures ${CMAKE_BINARY_DIR}/images/${p})
endforeach()
add_custom_command(
  OUTPUT ${_kit_pictures}
  COMMAND mkkitpictures ${CMAKE_BINARY_DIR}/images
  DEPENDS mkkitpictures
  COMMENT "Drawing the widget kit's pictures"
  VERBATIM)
add_custom_target(corvane_kit_pictures ALL DEPENDS ${_kit_pictures})
add_dependencies(corvane_widgets corvane_kit_pictures)
