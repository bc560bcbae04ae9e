#pragma once

#include <QString>

namespace ridor {

class Spooler;

// The network printer set-up of the install worker: a Standard TCP/IP port
// "IP_<address>" on the device's address and a print queue on it. Both run on
// the install worker's thread, one call at a time, and only log their
// failures. spooler is the machine's spooler, handed in by whoever started the
// worker.

// Creates the queue queueName with the driver driverName on the port of
// ipAddress (made or brought up to date first; none when ipAddress is empty).
// True when the queue was created. An existing queue of that name is never
// changed.
bool DurorirAddPrinter(Spooler& spooler, const QString& queueName, const QString& driverName, const QString& ipAddress,
                       const QString& printProcessor, const QString& portNumber);

// Makes sure the port "IP_<ipAddress>" exists and points at ipAddress and
// portNumber (decimal text). True when it was created, or was found and (when
// it could be opened) read and brought up to date.
bool DurorirAddPort(Spooler& spooler, const QString& ipAddress, const QString& portNumber);

}  // namespace ridor
