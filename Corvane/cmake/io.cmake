# Machine I/O: the serial I/O board link and I/O thread, the I/O port object
# and the Modbus TCP server.
corvane_layer(io
  SOURCES modbustcp.cpp
  LIBS Qt5::Core Qt5::Network Qt5::SerialPort)
