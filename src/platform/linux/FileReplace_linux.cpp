/*
 * Replaces files so that a reader sees either the old content or the new, never a mix. The bytes
 * go to a temporary file in the target's folder and are flushed to disk; a rename then puts them
 * in place, and the folder is flushed afterwards. ReplaceFileAtomically copies a source file this
 * way and reports steps 1 to 4 to a callback that may stop it. WriteFileAtomically writes a buffer
 * through a temporary file the caller names. RenameWithoutReplacing moves a name only to a place
 * where no file exists yet.
 */
#include "platform/FileReplace.h"

#include "platform/FileWrite.h"
#include "platform/linux/UniqueFd.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace ridor {

namespace {

// Renames temporary over target, then flushes their folder so that the
// rename itself survives a power loss (best effort: the rename has happened
// either way).
bool RenameDurably(const QByteArray& temporary, const QByteArray& target, const QByteArray& folder) {
  if (::rename(temporary.constData(), target.constData()) != 0) {
    return false;
  }
  UniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) {
    ::fsync(dir.get());
  }
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const QString& source, const QString& target,
                           const std::function<bool(int step)>& stepDone) {
  // A missing callback means carry on; a callback that returns false stops the work at that step.
  auto proceed = [&](int step) { return !stepDone || stepDone(step); };
  const QByteArray sourcePath = source.toLocal8Bit();
  const QByteArray targetPath = target.toLocal8Bit();
  const QByteArray folder = QFileInfo(target).absolutePath().toLocal8Bit();

  UniqueFd in(::open(sourcePath.constData(), O_RDONLY | O_CLOEXEC));
  struct stat sourceStat {};
  if (in.get() < 0 || ::fstat(in.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode)) {
    return false;
  }
  // A new target gets 0755; an existing one keeps its permission bits, with 07777 keeping setuid,
  // setgid and sticky and dropping the file type, so a replacement does not change them.
  mode_t mode = 0755;
  struct stat targetStat {};
  if (::stat(targetPath.constData(), &targetStat) == 0) {
    mode = targetStat.st_mode & 07777;
  }

  // The temporary file lies in the target's own folder so the final rename stays within one file
  // system; mkostemp swaps XXXXXX for a unique suffix and creates the file with mode 0600, hence
  // the fchmod below.
  QByteArray temporary = folder + "/.RidorirOzoraz.new.XXXXXX";
  UniqueFd out(::mkostemp(temporary.data(), O_CLOEXEC));
  if (out.get() < 0) {
    return false;
  }
  auto fail = [&] {
    ::unlink(temporary.constData());
    return false;
  };
  if (::fchmod(out.get(), mode) != 0) {
    return fail();
  }
  if (!proceed(1)) {
    return false;
  }

  std::vector<char> buffer(1 << 16);
  // Step 2 fires once, after the first read that reaches half the source size. For a 200000-byte
  // source, half is 100000, which is reached after the second 65536-byte read (131072 bytes). An
  // empty source breaks out of the loop before the check, so it never reports step 2.
  const off_t half = sourceStat.st_size / 2;
  off_t copied = 0;
  bool halfReported = false;
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail();
    }
    if (n == 0) {
      break;
    }
    if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(n))) {
      return fail();
    }
    copied += n;
    if (!halfReported && copied >= half) {
      halfReported = true;
      if (!proceed(2)) {
        return false;
      }
    }
  }
  // A source that shrank or grew during the copy fails the size check. The fsync puts the content
  // on disk before the name points at it, and a failed Close fails as well.
  if (copied != sourceStat.st_size || ::fsync(out.get()) != 0 || !out.Close()) {
    return fail();
  }
  if (!proceed(3)) {
    return false;
  }
  if (!RenameDurably(temporary, targetPath, folder)) {
    return fail();
  }
  // The answer to step 4 is ignored, because the rename has already happened.
  proceed(4);
  return true;
}

bool WriteFileAtomically(const QString& target, const QString& temporary, const QByteArray& bytes, int mode,
                         QString* error) {
  const QByteArray targetPath = target.toLocal8Bit();
  const QByteArray temporaryPath = temporary.toLocal8Bit();
  const QByteArray folder = QFileInfo(target).absolutePath().toLocal8Bit();
  // errno is read before anything else so the message names the failing call's error; created
  // tells whether the temporary file exists and must be unlinked.
  auto failed = [&](const char* what, bool created) {
    const int code = errno;
    if (error != nullptr) {
      *error = QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), temporary, qt_error_string(code));
    }
    if (created) {
      ::unlink(temporaryPath.constData());
    }
    return false;
  };

  // O_EXCL together with O_NOFOLLOW refuses any existing temporary name, a link or a leftover
  // file, so nothing is written through it.
  UniqueFd out(::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode)));
  if (out.get() < 0) {
    return failed("create", false);
  }
  // The mode of a new file is cut by the umask; make it exactly mode.
  if (::fchmod(out.get(), static_cast<mode_t>(mode)) != 0) {
    return failed("set the mode of", true);
  }
  if (!WriteAll(out.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
    return failed("write", true);
  }
  if (::fsync(out.get()) != 0 || !out.Close()) {
    return failed("flush", true);
  }
  if (!RenameDurably(temporaryPath, targetPath, folder)) {
    return failed("rename", true);
  }
  return true;
}

bool RenameWithoutReplacing(const QString& from, const QString& to) {
  const QByteArray fromPath = from.toLocal8Bit();
  const QByteArray toPath = to.toLocal8Bit();
  // RENAME_NOREPLACE makes the existence check and the rename a single step: it fails with EEXIST
  // when the destination exists, and with EINVAL where the file system lacks the flag.
  if (::renameat2(AT_FDCWD, fromPath.constData(), AT_FDCWD, toPath.constData(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL) {
    return false;
  }
  // A file system without the flag: a check and a plain rename, which holds
  // where the caller alone may create names in the folder.
  struct stat st {};
  // lstat, so a dangling link at the destination still counts as taken.
  if (::lstat(toPath.constData(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(fromPath.constData(), toPath.constData()) == 0;
}

}  // namespace ridor
