#pragma once

#include "support/TestPki.h"

#include <QTemporaryDir>

namespace ridor::test {

// The publishers of a self-update test suite: the trusted test PKI, the
// program's publisher and another one from the same CA. Made once per suite
// (keys take a moment).
struct PublisherKeys {
  PublisherKeys() : pki(folder.path()) {
    publisher = pki.Leaf(QStringLiteral("publisher"));
    TestPki::LeafOptions other;
    other.commonName = QStringLiteral("Someone Else");
    otherPublisher = pki.Leaf(QStringLiteral("other"), other);
  }
  [[nodiscard]] bool Ok() const {
    return pki.Ok() && !publisher.certFile.isEmpty() && !otherPublisher.certFile.isEmpty();
  }

  QTemporaryDir folder;
  TestPki pki;
  SigningKey publisher;
  SigningKey otherPublisher;
};

}  // namespace ridor::test
