#pragma once

#include "support/VendorStandIn.h"

#include <QByteArray>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace ridor::test {

// Files the vendor's stand-in serves below "/files/" on any of its host names
// (GET and HEAD), set while the server runs; an unknown name gets a 404 HTML
// page. Query parameters change how a file is served:
//   nolength=1  chunked, so the answer carries no Content-Length (HEAD too);
//   short=1     the HEAD answer announces 1000 bytes more than the GET body has;
//   slow=1      the answer starts after 1.5 s;
//   endless=1   the HEAD answer announces the file, the GET answer sends it
//               chunked and then filler without end;
//   announce=N  both answers announce N bytes, the GET answer sends the file
//               and then filler up to N.
class FileShelf {
 public:
  void Put(const std::string& name, const QByteArray& body) {
    std::lock_guard lock(m_mutex);
    m_files[name] = body;
  }

  // Adds the route; call before the stand-in starts.
  void Serve(VendorStandIn& vendor) {
    vendor.Server().Http().Get(R"(/files/(.+))", [this, &vendor](const httplib::Request& request,
                                                                 httplib::Response& response) {
      if (request.has_param("slow")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      }
      QByteArray body;
      {
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(request.matches[1].str());
        if (it == m_files.end()) {
          response.status = 404;
          response.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
          return;
        }
        body = it->second;
      }
      if (request.has_param("nolength")) {
        response.set_chunked_content_provider("application/octet-stream", [body](std::size_t, httplib::DataSink& sink) {
          sink.write(body.constData(), static_cast<std::size_t>(body.size()));
          sink.done();
          return true;
        });
        return;
      }
      if (request.has_param("endless") && request.method == "GET") {
        response.set_chunked_content_provider("application/octet-stream", VendorStandIn::EndlessProvider(body));
        return;
      }
      if (request.has_param("announce")) {
        VendorStandIn::Package package{body, VendorStandIn::Delivery::Announced};
        package.announcedSize = std::stoull(request.get_param_value("announce"));
        vendor.Deliver(request, package, response);
        return;
      }
      if (request.has_param("short") && request.method == "HEAD") {
        body += QByteArray(1000, 'x');
      }
      response.set_content(body.toStdString(), "application/octet-stream");
    });
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, QByteArray> m_files;
};

}  // namespace ridor::test
