# ROI shapes, the detection parameter store and the camera-view state the
# detection engine works on.
corvane_layer(roi
  SOURCES rect.cpp circle.cpp polygon.cpp mainglobals.cpp cammerviewdata.cpp cammersingleton.cpp
  LIBS corvane_core corvane_settings corvane_text Qt5::Core Qt5::Gui Qt5::Sql opencv::core opencv::imgproc)
