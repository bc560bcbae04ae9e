#include "platform/UsbHost.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ridor {

// The Linux view of USB is sysfs: /sys/bus/usb/devices holds one entry per
// device ("usb1" for the root hub of bus 1, "1-2" for port 2 of that hub,
// "1-2.4" for port 4 of the hub on 1-2) and one per interface ("1-2:1.0",
// skipped here). A device entry has the raw descriptors ("descriptors", the
// 18-byte device descriptor first), and the kernel's copies of the
// manufacturer, product and serial strings, read in language 0x0409.

namespace {

constexpr int kDeviceDescriptorSize = 18;

bool ReadWhole(const QString& path, QByteArray* out, int* error) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  out->clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      *error = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) {
      break;
    }
    out->append(buffer, n);
    if (out->size() > (1 << 20)) {
      break;
    }
  }
  ::close(fd);
  return true;
}

QString ReadLine(const QString& path) {
  QByteArray bytes;
  int error = 0;
  if (!ReadWhole(path, &bytes, &error)) {
    return {};
  }
  return QString::fromUtf8(bytes).trimmed();
}

std::optional<UsbDeviceDescriptor> ReadDescriptor(const QString& devicePath) {
  QByteArray raw;
  int error = 0;
  if (!ReadWhole(devicePath + QStringLiteral("/descriptors"), &raw, &error) || raw.size() < kDeviceDescriptorSize ||
      static_cast<std::uint8_t>(raw[1]) != 1) {
    return std::nullopt;
  }
  const auto* b = reinterpret_cast<const std::uint8_t*>(raw.constData());
  UsbDeviceDescriptor d;
  d.idVendor = static_cast<std::uint16_t>(b[8] | (b[9] << 8));
  d.idProduct = static_cast<std::uint16_t>(b[10] | (b[11] << 8));
  d.iManufacturer = b[14];
  d.iProduct = b[15];
  d.iSerialNumber = b[16];
  return d;
}

// Name of the device entry on port of the hub entry: "usbN" → "N-port",
// "N-a.b" → "N-a.b.port".
QString ChildName(const QString& hubName, int port) {
  if (hubName.startsWith(QStringLiteral("usb"))) {
    return hubName.mid(3) + u'-' + QString::number(port);
  }
  return hubName + u'.' + QString::number(port);
}

bool IsHexDigits(QStringView text) {
  for (QChar c : text) {
    if (!c.isDigit() && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F')) {
      return false;
    }
  }
  return true;
}

}  // namespace

UsbHost::UsbHost(UsbHostPaths paths) : m_paths(std::move(paths)) {}

std::optional<std::vector<QString>> UsbHost::Hubs() const {
  const QDir devices(m_paths.sysRoot + QStringLiteral("/bus/usb/devices"));
  if (!devices.exists()) {
    return std::nullopt;
  }
  std::vector<QString> hubs;
  for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
    if (name.contains(u':')) {
      continue;
    }
    const QString path = devices.filePath(name);
    if (ReadLine(path + QStringLiteral("/bDeviceClass")) == QStringLiteral("09") &&
        QFile::exists(path + QStringLiteral("/maxchild"))) {
      hubs.push_back(path);
    }
  }
  return hubs;
}

std::optional<int> UsbHost::PortCount(const QString& hub) const {
  bool ok = false;
  const int count = ReadLine(hub + QStringLiteral("/maxchild")).toInt(&ok);
  if (!ok || count < 0 || count > 255) {
    return std::nullopt;
  }
  return count;
}

std::optional<UsbDeviceDescriptor> UsbHost::PortDevice(const QString& hub, int port) const {
  const QFileInfo hubInfo(hub);
  return ReadDescriptor(hubInfo.dir().filePath(ChildName(hubInfo.fileName(), port)));
}

std::optional<QString> UsbHost::ReadString(const QString& hub, int port, std::uint8_t index) {
  const QFileInfo hubInfo(hub);
  const QString device = hubInfo.dir().filePath(ChildName(hubInfo.fileName(), port));
  const std::optional<UsbDeviceDescriptor> descriptor = ReadDescriptor(device);
  QString file;
  if (index != 0 && descriptor) {
    if (index == descriptor->iManufacturer) {
      file = QStringLiteral("manufacturer");
    } else if (index == descriptor->iProduct) {
      file = QStringLiteral("product");
    } else if (index == descriptor->iSerialNumber) {
      file = QStringLiteral("serial");
    }
  }
  if (file.isEmpty()) {
    m_lastError = ENOENT;
    return std::nullopt;
  }
  QByteArray bytes;
  int error = 0;
  if (!ReadWhole(device + u'/' + file, &bytes, &error)) {
    m_lastError = error;
    return std::nullopt;
  }
  m_lastError = 0;
  // The kernel ends the text with a line feed; the text itself stops at its
  // first zero, as a string descriptor read into a zeroed area would.
  if (bytes.endsWith('\n')) {
    bytes.chop(1);
  }
  const qsizetype zero = bytes.indexOf('\0');
  if (zero >= 0) {
    bytes.truncate(zero);
  }
  return QString::fromUtf8(bytes);
}

std::optional<std::vector<UsbPresentDevice>> UsbHost::PresentDevices() const {
  const QDir devices(m_paths.sysRoot + QStringLiteral("/bus/usb/devices"));
  if (!devices.exists()) {
    return std::nullopt;
  }
  std::vector<UsbPresentDevice> out;
  for (const QString& name : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
    if (name.contains(u':')) {
      continue;
    }
    const QString path = devices.filePath(name);
    const std::optional<UsbDeviceDescriptor> descriptor = ReadDescriptor(path);
    if (!descriptor) {
      continue;
    }
    QString instance = ReadLine(path + QStringLiteral("/serial"));
    if (instance.isEmpty()) {
      instance = name;
    }
    UsbPresentDevice device;
    device.idVendor = descriptor->idVendor;
    device.idProduct = descriptor->idProduct;
    device.instanceId =
        QString::asprintf("USB\\VID_%04X&PID_%04X\\", descriptor->idVendor, descriptor->idProduct) + instance;
    out.push_back(device);
  }
  return out;
}

QString UsbHost::DeviceDescription(std::uint16_t idVendor, std::uint16_t idProduct) const {
  // usb.ids: "vvvv  Vendor name" at the start of a line, then the vendor's
  // products as "\tpppp  Product name"; '#' starts a comment. The vendor
  // list ends where the first other section begins.
  QFile file(m_paths.idsFile);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QString vendor = QString::asprintf("%04x", idVendor);
  const QString product = QString::asprintf("%04x", idProduct);
  bool inVendor = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).remove(u'\r').remove(u'\n');
    if (line.isEmpty() || line.startsWith(u'#')) {
      continue;
    }
    if (line.startsWith(u'\t')) {
      if (inVendor && !line.startsWith(QStringLiteral("\t\t")) && line.size() > 5 &&
          line.mid(1, 4).compare(product, Qt::CaseInsensitive) == 0) {
        return line.mid(5).trimmed();
      }
      continue;
    }
    if (line.size() < 4 || !IsHexDigits(QStringView(line).left(4)) || (line.size() > 4 && line.at(4) != u' ')) {
      if (inVendor) {
        break;
      }
      continue;
    }
    if (inVendor) {
      break;
    }
    inVendor = line.left(4).compare(vendor, Qt::CaseInsensitive) == 0;
  }
  return {};
}

}  // namespace ridor
