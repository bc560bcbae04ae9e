/*
 * Builds and tears down the two-namespace network by running `ip` commands as child processes
 * through Spawn, each waited for by Run, whose output is appended to commands.log in the work
 * directory so that a failing step's message can go into m_error. Processes started in the device
 * namespace write to processes.log, and their PIDs stay in m_started until Stop or the destructor
 * ends them. ClientScope moves only the calling thread into the client namespace and moves it back
 * through a descriptor it opened first. StartResponder and PublishPrinter pair StartInDevice with
 * WaitForFile, polling for a ready file in the work directory.
 */
#include "support/NetnsLab.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

// Passed to every child, so commands inherit this process's environment.
extern char** environ;

namespace ridor {

namespace {

// Runs argv with stdin from /dev/null and stdout and stderr appended to output, searching PATH for
// argv[0]; returns the child's PID, or -1 when it could not be started. The char pointers point
// into argv's strings, and the const_cast is there only because posix_spawnp takes non-const
// pointers.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& output) {
  std::vector<char*> args;
  for (const std::string& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in order, so stderr is duplicated from the output file that was just opened
  // as descriptor 1.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Polls every 20 ms without blocking. Returns true when the child has been reaped or waitpid
// fails, and false when the timeout passes while it still runs; for example, 5000 ms allows about
// 250 polls.
bool WaitExited(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

// The names come from the PID so that test processes running side by side do not collide; PID 4321
// gives namespaces rdc4321 and rdd4321 and interfaces vc4321 and vd4321.
NetnsLab::NetnsLab() {
  const std::string id = std::to_string(getpid());
  m_client = "rdc" + id;
  m_device = "rdd" + id;
  m_clientIf = "vc" + id;
  m_deviceIf = "vd" + id;
}

NetnsLab::~NetnsLab() {
  // Iterates over a copy because Stop erases from m_started.
  for (pid_t pid : std::vector<pid_t>(m_started)) {
    Stop(pid);
  }
  // Deletes both namespaces even when only the first was added; the failed `del` only makes Run
  // return false.
  if (m_created) {
    Run({"ip", "netns", "del", m_client});
    Run({"ip", "netns", "del", m_device});
  }
}

// Blocks until the command ends; true only for a normal exit with status 0, so a nonzero status or
// death by a signal gives false.
bool NetnsLab::Run(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv, m_work.filePath("commands.log").toStdString());
  if (pid < 0) {
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool NetnsLab::Create() {
  if (geteuid() != 0) {
    m_error = "network namespaces need root";
    return false;
  }
  const std::string client = std::string(kClientAddress) + "/24";
  const std::string device = std::string(kDeviceAddress) + "/24";
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "netns", "add", m_client},
      {"ip", "netns", "add", m_device},
      {"ip", "link", "add", m_clientIf, "netns", m_client, "type", "veth", "peer", "name", m_deviceIf, "netns",
       m_device},
      {"ip", "-n", m_client, "addr", "add", client, "dev", m_clientIf},
      {"ip", "-n", m_device, "addr", "add", device, "dev", m_deviceIf},
      {"ip", "-n", m_client, "link", "set", "lo", "up"},
      {"ip", "-n", m_device, "link", "set", "lo", "up"},
      {"ip", "-n", m_client, "link", "set", m_clientIf, "up"},
      {"ip", "-n", m_device, "link", "set", m_deviceIf, "up"},
  };
  for (const auto& step : steps) {
    // Only the two `netns add` steps have "netns" second. The flag is set before each runs, so the
    // destructor also removes a pair that is only half made.
    if (step[1] == "netns") {
      m_created = true;
    }
    if (!Run(step)) {
      // commands.log holds the output of every command so far, so the reason may carry earlier
      // text too; the prefix names only the first three words, such as "ip netns add failed: ".
      QFile log(m_work.filePath("commands.log"));
      log.open(QIODevice::ReadOnly);
      m_error = QString::fromStdString(step[0] + " " + step[1] + " " + step[2] + " failed: ") +
                QString::fromLocal8Bit(log.readAll());
      return false;
    }
  }
  // Wait until both ends of the link report carrier (the veth pair comes up
  // together but not at once).
  for (int i = 0; i < 100; ++i) {
    // grep -q exits 0 only when the link line shows 'state UP'; 100 tries 50 ms apart give about 5
    // s plus command time.
    if (Run({"ip", "netns", "exec", m_client, "sh", "-c", "ip -o link show " + m_clientIf + " | grep -q 'state UP'"})) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  m_error = "the veth pair did not come up";
  return false;
}

bool NetnsLab::TakeClientLinkDown() { return Run({"ip", "-n", m_client, "link", "set", m_clientIf, "down"}); }

// The PID recorded is that of the spawned `ip netns exec` process; only positive PIDs are tracked.
pid_t NetnsLab::StartInDevice(const std::vector<std::string>& argv) {
  std::vector<std::string> full = {"ip", "netns", "exec", m_device};
  full.insert(full.end(), argv.begin(), argv.end());
  const pid_t pid = Spawn(full, m_work.filePath("processes.log").toStdString());
  if (pid > 0) {
    m_started.push_back(pid);
  }
  return pid;
}

void NetnsLab::Stop(pid_t pid) {
  // Non-positive PIDs must not reach kill: 0 would signal the whole process group and -1 every
  // process it may signal.
  if (pid <= 0) {
    return;
  }
  // Untracked first so that the destructor does not stop it a second time; after that comes
  // SIGTERM, up to 5 s, then SIGKILL and up to another 5 s.
  m_started.erase(std::remove(m_started.begin(), m_started.end(), pid), m_started.end());
  kill(pid, SIGTERM);
  if (!WaitExited(pid, 5000)) {
    kill(pid, SIGKILL);
    WaitExited(pid, 5000);
  }
}

bool NetnsLab::WaitForFile(const QString& path, int timeoutMs, const QByteArray& needle) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    QFile file(path);
    // The file is reopened and fully reread on every 50 ms poll; with an empty needle, a file that
    // can be opened is enough.
    if (file.open(QIODevice::ReadOnly) && (needle.isEmpty() || file.readAll().contains(needle))) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

NetnsLab::ClientScope::ClientScope(const NetnsLab& lab) {
  // thread-self, because setns changes only the calling thread, and that thread's own namespace is
  // the one to return to.
  m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  // `ip netns add` makes named namespaces reachable under /run/netns, which is where the target
  // descriptor comes from.
  const std::string path = "/run/netns/" + lab.m_client;
  const int target = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // If either open or setns fails, Entered() stays false and the thread stays where it was.
  if (m_home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0) {
    m_entered = true;
  }
  if (target >= 0) {
    close(target);
  }
}

// The home descriptor is closed whether or not the thread entered.
NetnsLab::ClientScope::~ClientScope() {
  if (m_entered) {
    setns(m_home, CLONE_NEWNET);
  }
  if (m_home >= 0) {
    close(m_home);
  }
}

QString NetnsLab::StartResponder(const std::string& kind, const std::vector<std::string>& arguments) {
  // The file names come from kind, so "scanner" gives scanner.ready and scanner.queries; arguments
  // go after the three fixed ones.
  const QString ready = WorkDir() + "/" + QString::fromStdString(kind) + ".ready";
  const QString queries = WorkDir() + "/" + QString::fromStdString(kind) + ".queries";
  std::vector<std::string> argv = {"python3", RIDOR_NETNS_TOOLS "/udp_responders.py", kind, ready.toStdString(),
                                   queries.toStdString()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // On a 20 s timeout it returns an empty text, and the started process stays tracked until Stop
  // or the destructor.
  return StartInDevice(argv) > 0 && WaitForFile(ready, 20000) ? queries : QString();
}

pid_t NetnsLab::PublishPrinter(const std::string& name, const std::string& manufacturer, const std::string& model) {
  const QString work = WorkDir() + "/avahi";
  QDir().mkpath(work);
  const std::string script = RIDOR_NETNS_TOOLS "/avahi_in_netns.sh";
  // unshare -m with private propagation gives the script its own mount namespace, so mounts made
  // under it do not spread outside.
  const pid_t avahi = StartInDevice({"unshare", "-m", "--propagation", "private", "bash", script, work.toStdString(),
                                     DeviceInterface(), name, manufacturer, model});
  // On a 30 s timeout it returns -1, but the process stays in m_started and is stopped later.
  return avahi > 0 && WaitForFile(work + "/ready", 30000) ? avahi : -1;
}

}  // namespace ridor
