# Application core: shared functions, schema helpers, text table, resources,
# splash and front panel.
corvane_layer(core
  SOURCES Static/miscfunc.cpp userprompt.cpp
  LIBS public corvane_text Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Sql opencv::core opencv::imgproc opencv::imgcodecs)
