# The UI text table.
corvane_layer(text
  SOURCES lanstr.cpp
  LIBS Qt5::Core)
