#pragma once

#include <QString>
#include <QStringList>

namespace ridor {

// The command-line rules by which one instance of the self-update chain hands
// texts to the next (the rules of Windows' CommandLineToArgvW): blanks and
// tabs separate arguments; a double quote starts or ends a quoted stretch in
// which blanks do not separate and is itself removed; 2n backslashes before a
// double quote give n backslashes and the quote delimits, 2n+1 give n
// backslashes and a literal quote; other backslashes are plain characters.
//
// Splits a whole command line, program path included, into its elements.
QStringList SplitCommandLine(const QString& commandLine);

// Encloses a value in double quotes so that SplitCommandLine gives it back
// unchanged (as part of whatever argument it stands in).
QString QuoteForCommandLine(const QString& value);

}  // namespace ridor
