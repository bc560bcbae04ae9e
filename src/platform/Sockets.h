#pragma once

namespace ridor {

// Whether the sockets layer can be used: a datagram socket can be made. The
// searches and transfers all need it; there is nothing to start on Linux.
bool SocketsLayerWorks();

}  // namespace ridor
