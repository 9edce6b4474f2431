# The mould cycle: the cycle engine (poll pass, detection decision, pulses,
# counters and registers, run control), the main window's cycle face and the
# camera views.
corvane_layer(cycle
  SOURCES mojuwizard.cpp cammerwidget.cpp
  LIBS corvane_io corvane_roi corvane_camera corvane_settings corvane_text corvane_core public
       camerainterface Qt5::Core Qt5::Gui Qt5::Widgets)
