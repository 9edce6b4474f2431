# Application core: shared functions, schema helpers, text table, resources,
# splash and front panel.
corvane_layer(core
  SOURCES Static/miscfunc.cpp userprompt.cpp appresources.cpp splashframe.cpp frontpanel.cpp
  LIBS public corvane_text Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Sql opencv::core opencv::imgproc opencv::imgcodecs)

# The start-up sequence that main() runs. It sits above every other layer:
# later layers add themselves to its LIBS as start-up reaches them.
corvane_layer(startup
  SOURCES startup.cpp
  LIBS corvane_core corvane_settings corvane_camera corvane_widgets)
