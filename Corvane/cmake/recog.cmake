# The recogniser: training, position correction, ROI evaluation and AI features.
corvane_layer(recog
  SOURCES cammerrecongnize.cpp
  LIBS corvane_roi corvane_settings QURT Qt5::Core opencv::core opencv::imgproc opencv::dnn OpenMP::OpenMP_CXX)
