#pragma once
// The sockets on which the program serves its peers: the Modbus server's and
// the HTTP API's listening sockets and their connections. Once the end stops
// serving, it shuts them all down itself, on its own thread and at once: a
// thread that the disk holds keeps the process, and with it every descriptor
// it has open, for as long as the disk stalls after the exit is asked, and
// a peer must then be refused, not accepted and left waiting for an answer.
//
// A listening socket shut down takes no connection any more (a client's
// connect is refused, and those not yet accepted are reset); a connection
// shut down ends as if its peer were told the server has gone. The
// descriptors stay open for their owners to close as usual: a loop that
// still runs sees the end of each and lets it go.

namespace ServingSockets {

// A socket that serves peers, from its opening (any thread). One enrolled
// once serving has stopped is shut down at once.
void enrol(int fd);
// Before its owner closes it (any thread).
void withdraw(int fd);
// Shuts down every socket enrolled, and every one enrolled from now on.
// Returns how many were shut down now.
int stopServing();
// False once serving has stopped: a loop stops watching its listening socket.
bool serving();

} // namespace ServingSockets
