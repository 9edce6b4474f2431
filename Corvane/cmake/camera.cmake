# Cameras: the camera manager (plug-in loading, discovery, ordering by saved
# serial numbers, the face camera).
corvane_layer(camera
  SOURCES cameramanager.cpp
  LIBS corvane_core corvane_settings camerainterface public Qt5::Core Qt5::Sql)
