/*
 * Splits and quotes command lines by the same backslash-and-quote rules, so a value passed through
 * QuoteForCommandLine comes back unchanged from SplitCommandLine. SplitCommandLine walks the text
 * once, tracking whether an argument is open and whether a quoted stretch is active.
 */
#include "shell/CommandLine.h"

namespace ridor {

QStringList SplitCommandLine(const QString& commandLine) {
  QStringList out;
  QString current;
  bool inArgument = false;
  bool quoted = false;
  const qsizetype n = commandLine.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = commandLine.at(i);
    if (!quoted && (c == u' ' || c == u'\t')) {
      if (inArgument) {
        out.append(current);
        current.clear();
        inArgument = false;
      }
      ++i;
      continue;
    }
    // Any other character opens an argument, so a bare "" yields an empty argument.
    inArgument = true;
    if (c == u'\\') {
      qsizetype run = 0;
      while (i + run < n && commandLine.at(i + run) == u'\\') {
        ++run;
      }
      // Three backslashes then a quote give one backslash and a literal quote; two give one
      // backslash and toggle quoting.
      if (i + run < n && commandLine.at(i + run) == u'"') {
        current.append(QString(run / 2, u'\\'));
        if (run % 2 == 1) {
          current.append(u'"');
        } else {
          quoted = !quoted;
        }
        i += run + 1;
      } else {
        current.append(QString(run, u'\\'));
        i += run;
      }
      continue;
    }
    if (c == u'"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    current.append(c);
    ++i;
  }
  if (inArgument) {
    out.append(current);
  }
  return out;
}

QString QuoteForCommandLine(const QString& value) {
  QString out;
  out.reserve(value.size() + 2);
  out.append(u'"');
  qsizetype backslashes = 0;
  for (const QChar c : value) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // The run before a literal quote is doubled, and the quote escaped.
      out.append(QString(backslashes * 2 + 1, u'\\'));
      out.append(u'"');
    } else {
      out.append(QString(backslashes, u'\\'));
      out.append(c);
    }
    backslashes = 0;
  }
  // A run at the end stands before the closing quote: doubled.
  out.append(QString(backslashes * 2, u'\\'));
  out.append(u'"');
  return out;
}

}  // namespace ridor
