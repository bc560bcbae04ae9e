#pragma once

#include "platform/Spooler.h"
#include "support/cups/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ridor::test {

// A test suite that shares one private cupsd among its tests: started before
// the suite's first test, stopped after its last. Each test gets a spooler
// connected to it and uses its own addresses and queue names. A cupsd that
// did not start fails every test with cupsd's reason.
class PrivateCupsdSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_cupsd = std::make_unique<PrivateCupsd>();
    QString error;
    s_started = s_cupsd->Start(&error);
    s_startError = error.toStdString();
  }
  static void TearDownTestSuite() { s_cupsd.reset(); }

  void SetUp() override {
    ASSERT_TRUE(s_started) << s_startError;
    m_spooler = CreateSpooler({s_cupsd->Host(), s_cupsd->Port()});
  }

  static PrivateCupsd& Cupsd() { return *s_cupsd; }

  std::unique_ptr<Spooler> m_spooler;

 private:
  static inline std::unique_ptr<PrivateCupsd> s_cupsd;
  static inline bool s_started = false;
  static inline std::string s_startError;
};

}  // namespace ridor::test
