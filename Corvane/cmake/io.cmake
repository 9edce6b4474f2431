# Machine I/O: the serial I/O board link and I/O thread, the I/O port object
# and the Modbus TCP server.
corvane_layer(io
  SOURCES controlport.cpp modbustcp.cpp
  LIBS corvane_settings corvane_core Qt5::Core Qt5::Network Qt5::SerialPort)
