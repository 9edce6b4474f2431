# Settings model and persistence: the settings record, its JSON form, the
# parameter and record databases, I/O names and the processor description.
corvane_layer(settings
  SOURCES wizardpara.cpp parametermanager.cpp
  LIBS corvane_core corvane_text public Qt5::Core Qt5::Sql Qt5::Network)
