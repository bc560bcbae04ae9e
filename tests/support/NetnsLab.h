#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <string>
#include <vector>

namespace ridor {

// A private test network: two network namespaces, "client" (10.213.0.1/24,
// where the code under test runs) and "device" (10.213.0.2/24, where the
// stand-in devices run), joined by a veth pair. Needs root. Everything it
// starts is stopped by PID and both namespaces are deleted when it goes.
class NetnsLab {
 public:
  static constexpr const char* kClientAddress = "10.213.0.1";
  static constexpr const char* kDeviceAddress = "10.213.0.2";

  NetnsLab();
  ~NetnsLab();
  NetnsLab(const NetnsLab&) = delete;
  NetnsLab& operator=(const NetnsLab&) = delete;

  // False (with the reason in Error()) when the network could not be built.
  bool Create();
  [[nodiscard]] const QString& Error() const { return m_error; }

  [[nodiscard]] std::string DeviceInterface() const { return m_deviceIf; }
  [[nodiscard]] QString WorkDir() const { return m_work.path(); }

  // Takes the client's end of the link down: the client then has no usable
  // address at all.
  bool TakeClientLinkDown();

  // Starts argv inside the device namespace; its output goes to a file in
  // WorkDir(). Returns the PID, or -1.
  pid_t StartInDevice(const std::vector<std::string>& argv);
  // Stops one process started here (SIGTERM, then SIGKILL).
  void Stop(pid_t pid);
  // Starts a stand-in device of udp_responders.py (beside this file) in the
  // device namespace: kind "scanner" with its replies, or "printer" with its
  // address text and model. Returns the file where it writes the queries it
  // hears, once it listens (at most 20 s after the start), or an empty text.
  QString StartResponder(const std::string& kind, const std::vector<std::string>& arguments);
  // Publishes "_ipp._tcp" from the device namespace through a real avahi
  // (avahi_in_netns.sh beside this file) with the TXT keys usb_MFG and
  // usb_MDL. Returns its PID once it is published (at most 30 s after the
  // start), or -1.
  pid_t PublishPrinter(const std::string& name, const std::string& manufacturer, const std::string& model);

  // Enters the client namespace on the calling thread (and on the threads it
  // starts afterwards) until the returned guard goes.
  class ClientScope {
   public:
    explicit ClientScope(const NetnsLab& lab);
    ~ClientScope();
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;
    [[nodiscard]] bool Entered() const { return m_entered; }

   private:
    int m_home = -1;
    bool m_entered = false;
  };

  // Waits (up to timeoutMs) until path exists and, when needle is given,
  // holds it.
  static bool WaitForFile(const QString& path, int timeoutMs, const QByteArray& needle = {});

 private:
  bool Run(const std::vector<std::string>& argv);

  QTemporaryDir m_work;
  QString m_error;
  std::string m_client;
  std::string m_device;
  std::string m_clientIf;
  std::string m_deviceIf;
  bool m_created = false;
  std::vector<pid_t> m_started;
};

}  // namespace ridor
