#include "install/ZipArchive.h"

#include "platform/FileWrite.h"

#include <QFile>

#include <lzma.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ridor {

namespace {

// Entry data moves through buffers of this size: never a whole entry in memory.
constexpr std::size_t kChunkSize = 256 * 1024;

// Size of the LZMA1 properties (lc/lp/pb byte and dictionary size).
constexpr unsigned kLzmaPropertiesSize = 5;

// The largest LZMA dictionary the decoder sets up. The properties of an entry
// name any size up to 4 GiB and liblzma allocates what they name; no match
// can reach further back than the entry's own size, so the dictionary is
// first cut to that size, and an entry that would still need more than this
// is refused as damaged. 7-Zip's strongest preset uses 64 MiB.
constexpr std::uint32_t kMaxLzmaDictionary = 128u * 1024 * 1024;
// liblzma's smallest dictionary.
constexpr std::uint32_t kMinLzmaDictionary = 4096;

// The destination file of one extraction, closed on every path out. A
// symbolic link at the destination is never written through: the link, not
// its target, would be what the caller checked.
class DestinationFile {
 public:
  explicit DestinationFile(const QString& path)
      : m_path(QFile::encodeName(path)),
        m_fd(::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)) {}
  ~DestinationFile() {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
  }
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;

  [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }

  bool Write(const std::uint8_t* data, std::size_t size) { return WriteAll(m_fd, data, size); }

  bool Finish() {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
  }

  // A file that did not come out whole is of no use to anyone, and a damaged
  // or oversized entry must not leave what it wrote behind.
  void Discard() {
    if (m_fd >= 0) {
      ::close(m_fd);
      m_fd = -1;
    }
    ::unlink(m_path.constData());
  }

 private:
  QByteArray m_path;
  int m_fd;
};

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The chunk buffers of one archive: allocated (and zero-filled) once, not for
// every entry; a package of tens of thousands of small entries otherwise
// spends most of its time clearing fresh buffers.
struct ChunkBuffers {
  std::vector<std::uint8_t> in;
  std::vector<std::uint8_t> out;
  void Ready() {
    if (in.empty()) {
      in.resize(kChunkSize);
      out.resize(kChunkSize);
    }
  }
};

// Copies an entry that libzip decodes itself, up to its declared size: libzip
// would go on decoding whatever the compressed data expands to and only then
// compare the CRC-32, so an entry that declares 1000 bytes could fill the
// disk first. One byte more than declared is asked for, to see that the data
// ends where it should. libzip checks the CRC-32 at the end of the data and
// reports a mismatch as a read error.
ZipStatus CopyDecoded(zip_file_t* source, std::uint64_t size, std::vector<std::uint8_t>& buffer,
                      DestinationFile& destination) {
  std::uint64_t written = 0;
  for (;;) {
    const std::uint64_t wanted = std::min<std::uint64_t>(buffer.size(), size - written + 1);
    const zip_int64_t n = zip_fread(source, buffer.data(), wanted);
    if (n < 0) {
      return ZipStatus::ReadFailed;
    }
    if (n == 0) {
      return written == size ? ZipStatus::Ok : ZipStatus::ReadFailed;
    }
    if (static_cast<std::uint64_t>(n) > size - written) {
      return ZipStatus::ReadFailed;  // more data than the entry declares
    }
    if (!destination.Write(buffer.data(), static_cast<std::size_t>(n))) {
      return ZipStatus::CannotCreateDestination;
    }
    written += static_cast<std::uint64_t>(n);
  }
}

bool ReadExactly(zip_file_t* source, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const zip_int64_t n = zip_fread(source, data, size);
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The LZMA1 filter of an LZMA (method 14) entry, read from the start of its
// raw data: two version bytes, a two-byte little-endian size of the
// properties (5), then the LZMA1 properties. False when the header is damaged
// or asks for a dictionary larger than the decoder sets up.
class LzmaFilter {
 public:
  bool Read(zip_file_t* raw, std::uint64_t size) {
    std::uint8_t header[4];
    if (!ReadExactly(raw, header, sizeof header)) {
      return false;
    }
    const unsigned propertiesSize = header[2] | (header[3] << 8);
    if (propertiesSize != kLzmaPropertiesSize) {
      return false;
    }
    std::uint8_t properties[kLzmaPropertiesSize];
    if (!ReadExactly(raw, properties, sizeof properties)) {
      return false;
    }
    m_filters[0].id = LZMA_FILTER_LZMA1;
    m_filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&m_filters[0], nullptr, properties, sizeof properties) != LZMA_OK) {
      return false;
    }
    // lzma_properties_decode allocates the options with malloc.
    m_options.reset(static_cast<lzma_options_lzma*>(m_filters[0].options));
    const std::uint64_t needed = std::max<std::uint64_t>(size, kMinLzmaDictionary);
    if (m_options->dict_size > needed) {
      m_options->dict_size = static_cast<std::uint32_t>(needed);
    }
    if (m_options->dict_size > kMaxLzmaDictionary) {
      return false;
    }
    // The stream may or may not end in an end-of-stream marker (general-
    // purpose bit 1 says which), so the decoder is given the uncompressed
    // size and allowed, not required, to meet a marker.
    m_filters[0].id = LZMA_FILTER_LZMA1EXT;
    m_options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    m_options->ext_size_low = static_cast<std::uint32_t>(size);
    m_options->ext_size_high = static_cast<std::uint32_t>(size >> 32);
    return true;
  }

  [[nodiscard]] const lzma_filter* Filters() const { return m_filters; }

 private:
  lzma_filter m_filters[2] = {};
  std::unique_ptr<lzma_options_lzma, decltype(&std::free)> m_options{nullptr, &std::free};
};

// Decodes the LZMA stream that follows the header into the destination.
// libzip checks nothing here: the CRC-32 and the size are checked against the
// central directory afterwards, and the decoder stops at the declared size.
ZipStatus CopyLzma(zip_file_t* raw, const LzmaFilter& filter, std::uint64_t size, std::uint32_t crc,
                   ChunkBuffers& buffers, DestinationFile& destination) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filter.Filters()) != LZMA_OK) {
    return ZipStatus::ReadFailed;
  }
  struct StreamEnd {
    lzma_stream* s;
    ~StreamEnd() { lzma_end(s); }
  } streamEnd{&stream};

  std::vector<std::uint8_t>& in = buffers.in;
  std::vector<std::uint8_t>& out = buffers.out;
  std::uint64_t written = 0;
  std::uint32_t actualCrc = 0;
  bool inputDone = false;
  for (;;) {
    if (stream.avail_in == 0 && !inputDone) {
      const zip_int64_t n = zip_fread(raw, in.data(), in.size());
      if (n < 0) {
        return ZipStatus::ReadFailed;
      }
      inputDone = n == 0;
      stream.next_in = in.data();
      stream.avail_in = static_cast<std::size_t>(n);
    }
    stream.next_out = out.data();
    stream.avail_out = out.size();
    const lzma_ret ret = lzma_code(&stream, inputDone ? LZMA_FINISH : LZMA_RUN);
    const std::size_t produced = out.size() - stream.avail_out;
    if (produced > size - written) {
      return ZipStatus::ReadFailed;  // more data than the entry declares
    }
    if (produced > 0) {
      if (!destination.Write(out.data(), produced)) {
        return ZipStatus::CannotCreateDestination;
      }
      actualCrc = lzma_crc32(out.data(), produced, actualCrc);
      written += produced;
    }
    if (ret == LZMA_STREAM_END) {
      break;
    }
    if (ret != LZMA_OK || (inputDone && produced == 0 && stream.avail_in == 0)) {
      return ZipStatus::ReadFailed;
    }
  }
  return written == size && actualCrc == crc ? ZipStatus::Ok : ZipStatus::ReadFailed;
}

// The package file as libzip reads it. libzip's own file source seeks and
// reads for every few KiB its decompressors ask for (over a hundred thousand
// system calls for a 500 MiB package); this one reads 1 MiB at a time with
// pread and serves libzip's small reads from that window.
class PackageSource {
 public:
  static zip_source_t* Create(const QByteArray& path, zip_error_t* error) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      zip_error_set(error, ZIP_ER_OPEN, errno);
      return nullptr;
    }
    struct stat st {};
    // libzip would take an empty file for an archive without entries; an
    // empty download is no package.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
      ::close(fd);
      zip_error_set(error, ZIP_ER_OPEN, 0);
      return nullptr;
    }
    auto* self = new PackageSource(fd, static_cast<zip_uint64_t>(st.st_size));
    zip_source_t* source = zip_source_function_create(&PackageSource::Callback, self, error);
    if (source == nullptr) {
      delete self;
    }
    return source;
  }

 private:
  static constexpr std::size_t kWindow = 1024 * 1024;

  PackageSource(int fd, zip_uint64_t size) : m_fd(fd), m_size(size) { zip_error_init(&m_error); }
  ~PackageSource() {
    ::close(m_fd);
    zip_error_fini(&m_error);
  }

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<PackageSource*>(state)->Handle(data, length, command);
  }

  zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        m_offset = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return Read(static_cast<std::uint8_t*>(data), length);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t offset = zip_source_seek_compute_offset(m_offset, m_size, data, length, &m_error);
        if (offset < 0) {
          return -1;
        }
        m_offset = static_cast<zip_uint64_t>(offset);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(m_offset);
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = m_size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
      case ZIP_SOURCE_FREE:
        delete this;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK,
                                              ZIP_SOURCE_TELL, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t Read(std::uint8_t* data, zip_uint64_t length) {
    zip_uint64_t done = 0;
    while (done < length && m_offset < m_size) {
      if (m_offset < m_windowStart || m_offset >= m_windowStart + m_window.size()) {
        if (!Fill(m_offset)) {
          return -1;
        }
        if (m_window.empty()) {
          break;  // the file ended early
        }
      }
      const std::size_t at = static_cast<std::size_t>(m_offset - m_windowStart);
      const std::size_t n = std::min<std::size_t>(m_window.size() - at, length - done);
      std::memcpy(data + done, m_window.data() + at, n);
      done += n;
      m_offset += n;
    }
    return static_cast<zip_int64_t>(done);
  }

  bool Fill(zip_uint64_t offset) {
    m_window.resize(kWindow);
    for (;;) {
      const ssize_t n = ::pread(m_fd, m_window.data(), kWindow, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        m_window.clear();
        zip_error_set(&m_error, ZIP_ER_READ, errno);
        return false;
      }
      m_window.resize(static_cast<std::size_t>(n));
      m_windowStart = offset;
      return true;
    }
  }

  int m_fd;
  zip_uint64_t m_size;
  zip_uint64_t m_offset = 0;
  std::vector<std::uint8_t> m_window;
  zip_uint64_t m_windowStart = 0;
  zip_error_t m_error;
};

}  // namespace

struct ZipArchive::Impl {
  zip_t* archive = nullptr;
  ChunkBuffers buffers;
};

ZipArchive::ZipArchive() : m_impl(std::make_unique<Impl>()) {}

ZipArchive::~ZipArchive() { Close(); }

ZipStatus ZipArchive::Open(const QString& path) {
  Close();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = PackageSource::Create(QFile::encodeName(path), &error);
  if (source != nullptr) {
    m_impl->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (m_impl->archive == nullptr) {
      zip_source_free(source);
    }
  }
  zip_error_fini(&error);
  return m_impl->archive != nullptr ? ZipStatus::Ok : ZipStatus::CannotOpen;
}

void ZipArchive::Close() {
  if (m_impl->archive != nullptr) {
    zip_discard(m_impl->archive);  // read-only: nothing to write back
    m_impl->archive = nullptr;
  }
}

bool ZipArchive::IsOpen() const { return m_impl->archive != nullptr; }

QByteArray ZipArchive::Comment() const {
  if (m_impl->archive == nullptr) {
    return {};
  }
  int length = 0;
  const char* comment = zip_get_archive_comment(m_impl->archive, &length, ZIP_FL_ENC_RAW);
  return comment != nullptr ? QByteArray(comment, length) : QByteArray();
}

std::uint64_t ZipArchive::EntryCount() const {
  if (m_impl->archive == nullptr) {
    return 0;
  }
  const zip_int64_t count = zip_get_num_entries(m_impl->archive, 0);
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

bool ZipArchive::Entry(std::uint64_t index, ZipEntryInfo* info) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (m_impl->archive == nullptr || zip_stat_index(m_impl->archive, index, ZIP_FL_ENC_RAW, &st) != 0) {
    return false;
  }
  *info = ZipEntryInfo{};
  info->name = QByteArray(st.name);
  // ZIP_FL_ENC_STRICT: UTF-8 when the entry's UTF-8 flag is set, code page 437
  // (converted to UTF-8) otherwise.
  const char* decoded = zip_get_name(m_impl->archive, index, ZIP_FL_ENC_STRICT);
  info->path = decoded != nullptr ? QString::fromUtf8(decoded) : QString::fromLatin1(info->name);
  info->uncompressedSize = st.size;
  info->compressedSize = st.comp_size;
  info->passwordProtected = st.encryption_method != ZIP_EM_NONE;
  info->compressionMethod = static_cast<std::uint16_t>(st.comp_method);
  info->crc32 = st.crc;
  zip_uint32_t length = 0;
  const char* comment = zip_file_get_comment(m_impl->archive, index, &length, ZIP_FL_ENC_RAW);
  if (comment != nullptr) {
    info->comment = QByteArray(comment, static_cast<qsizetype>(length));
  }
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(m_impl->archive, index, 0, &system, &attributes) == 0) {
    // The low byte holds the DOS attributes whoever made the archive; Unix
    // makers also put the file mode in the high 16 bits.
    const bool unixFolder = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFDIR;
    info->directory = (attributes & 0x10) != 0 || unixFolder;
  }
  return true;
}

ZipStatus ZipArchive::Extract(std::uint64_t index, const QString& destinationPath) const {
  if (m_impl->archive == nullptr) {
    return ZipStatus::CannotOpen;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(m_impl->archive, index, ZIP_FL_ENC_RAW, &st) != 0) {
    return ZipStatus::NotContained;
  }
  if (st.encryption_method != ZIP_EM_NONE) {
    return ZipStatus::WrongPassword;  // no password is ever given
  }
  // Debian's libzip is built without LZMA; such entries are decoded here.
  const bool ownLzma = st.comp_method == ZIP_CM_LZMA && zip_compression_method_supported(ZIP_CM_LZMA, 0) == 0;
  ZipFilePtr source(zip_fopen_index(m_impl->archive, index, ownLzma ? ZIP_FL_COMPRESSED : 0));
  if (!source) {
    const int error = zip_error_code_zip(zip_get_error(m_impl->archive));
    return error == ZIP_ER_NOPASSWD || error == ZIP_ER_WRONGPASSWD ? ZipStatus::WrongPassword : ZipStatus::ReadFailed;
  }
  LzmaFilter lzma;
  if (ownLzma && !lzma.Read(source.get(), st.size)) {
    return ZipStatus::ReadFailed;
  }
  // Opened only now, so that an entry that cannot be read leaves an existing
  // destination as it was.
  DestinationFile destination(destinationPath);
  if (!destination.IsOpen()) {
    return ZipStatus::CannotCreateDestination;
  }
  ChunkBuffers& buffers = m_impl->buffers;
  buffers.Ready();
  ZipStatus status = ownLzma ? CopyLzma(source.get(), lzma, st.size, st.crc, buffers, destination)
                             : CopyDecoded(source.get(), st.size, buffers.in, destination);
  if (!destination.Finish() && status == ZipStatus::Ok) {
    status = ZipStatus::CannotCreateDestination;
  }
  if (status != ZipStatus::Ok) {
    destination.Discard();
  }
  return status;
}

ZipStatus ZipArchive::Extract(const QByteArray& entryName, const QString& destinationPath) const {
  if (m_impl->archive == nullptr) {
    return ZipStatus::CannotOpen;
  }
  const zip_int64_t index = zip_name_locate(m_impl->archive, entryName.constData(), ZIP_FL_ENC_RAW);
  if (index < 0 || entryName.contains('\0')) {
    return ZipStatus::NotContained;
  }
  return Extract(static_cast<std::uint64_t>(index), destinationPath);
}

ZipStatus ExtractZipEntry(const QString& archivePath, const QByteArray& entryName, const QString& destinationPath) {
  ZipArchive archive;
  const ZipStatus opened = archive.Open(archivePath);
  return opened != ZipStatus::Ok ? opened : archive.Extract(entryName, destinationPath);
}

}  // namespace ridor
