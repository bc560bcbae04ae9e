#pragma once

#include "app/CRidorirOzorazApp.h"
#include "platform/DebugOutput.h"
#include "shell/Log.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <utility>

namespace ridor::test {

// An application object whose common folder is a temporary one, with the log
// off and the debugger output sent to the given sink for each test.
class AppTestFixture : public ::testing::Test {
 protected:
  explicit AppTestFixture(std::function<void(const QString&)> debugSink = [](const QString&) {})
      : m_debugSink(std::move(debugSink)) {}

  void SetUp() override {
    g_strLogFilePath.clear();
    SetDebugOutputSink(m_debugSink);
  }
  void TearDown() override {
    SetDebugOutputSink({});
    g_strLogFilePath.clear();
  }

  CRidorirOzorazApp MakeApp() {
    const QString folder = m_dir.path();
    return CRidorirOzorazApp([folder] { return folder; });
  }

  QTemporaryDir m_dir;

 private:
  std::function<void(const QString&)> m_debugSink;
};

}  // namespace ridor::test
