# Touch widget kit: touch edits and on-screen pads, value boxes, message and
# choice boxes, dialog bases, busy indicator, style sheets, grouped inputs, sliders.
corvane_layer(widgets
  SOURCES publictools_widget.cpp edit.cpp numberinput.cpp slider.cpp commonWidget.cpp
  LIBS corvane_core public Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Concurrent)
