# Third-party packages, all from Debian. Each C library is wrapped by one small
# class of ours; only that class's .cpp includes the library's headers.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
find_package(Qt6 6.4 QUIET COMPONENTS Gui Widgets Test)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
find_package(GTest REQUIRED)
