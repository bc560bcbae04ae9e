#pragma once

#include "support/NetnsLab.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace ridor::test {

// A test with a private test network of its own, built before the test and
// taken down after it. Skipped without root.
class NetnsLabSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root for network namespaces";
    }
    ASSERT_TRUE(m_lab.Create()) << m_lab.Error().toStdString();
  }

  NetnsLab m_lab;
};

}  // namespace ridor::test
