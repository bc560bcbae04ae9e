#pragma once

#include <QString>

namespace ridor {

// Upper-cases the ASCII letters a-z only; every other character stays as it
// is. The searches compare makers and models this way, whatever the locale.
QString UpperAscii(QString text);

}  // namespace ridor
