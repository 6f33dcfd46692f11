// libFuzzer target for the request proxy's path, method, body and header-value checks.
// Each check is compared with a plainly written reference, so the fuzzer finds wrong
// answers as well as crashes; every path the checks accept is also sent to a loopback
// server, whose request line must hold exactly that path. The first byte picks the check;
// the rest is the input.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "native/proxy/request_checks.h"
#include "native/proxy/request_url.h"

using namespace kv::proxy;

namespace {

// What the prefix, length and ".." rules alone allow; the checks may only be stricter.
bool refPathOuter(const std::string& p) {
  if (p.size() < 16 || p.size() > 1200) return false;
  if (std::memcmp(p.data(), "/api/desktopPet/", 16) != 0) return false;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i] == '.' && p[i + 1] == '.') return false;
  }
  return true;
}

// Paths of letters, digits and single slashes below the prefix, with an optional query of
// letters, digits, "=" and "&": nothing a parser could reinterpret, so they must pass.
bool refPathPlain(const std::string& p) {
  if (!refPathOuter(p)) return false;
  bool query = false;
  char prev = '/';
  for (size_t i = 16; i < p.size(); ++i) {
    const char c = p[i];
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
    } else if (c == '/' && !query && prev != '/') {
    } else if (c == '?' && !query && prev != '/') {
      query = true;
    } else if (query && (c == '=' || c == '&')) {
    } else {
      return false;
    }
    prev = c;
  }
  return true;
}

bool refHeader(const std::string& v) {
  for (char c : v) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 127 || (u < 32 && u != 9)) return false;
  }
  return true;
}

void check(bool got, bool want, const char* what, const std::string& input) {
  if (got == want) return;
  std::fprintf(stderr, "%s: got %d for [%s]\n", what, int(got), input.c_str());
  std::abort();
}

// A loopback HTTP server that keeps the target of the last request line it read.
struct Wire {
  QTcpServer server;
  QNetworkAccessManager nam;
  QByteArray lastTarget;
  bool seen = false;

  Wire() {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        auto* buf = new QByteArray;
        QObject::connect(s, &QTcpSocket::disconnected, s, [s, buf] {
          delete buf;
          s->deleteLater();
        });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
          buf->append(s->readAll());
          qsizetype end;
          while ((end = buf->indexOf("\r\n\r\n")) >= 0) {
            const QByteArray line = buf->left(buf->indexOf("\r\n"));
            buf->remove(0, end + 4);
            lastTarget = line.split(' ').value(1);
            seen = true;
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
          }
        });
      }
    });
  }
  QByteArray origin() const {
    return "http://127.0.0.1:" + QByteArray::number(server.serverPort());
  }

  // The target the server saw for `path`, sent as the proxy sends it.
  void expectExact(const std::string& path) {
    const QByteArray bytes(path.data(), qsizetype(path.size()));
    const QUrl url = requestUrl(origin(), bytes);
    check(url.isValid(), true, "accepted path has no exact address", path);
    seen = false;
    QNetworkReply* reply = nam.get(QNetworkRequest(url));
    QElapsedTimer t;
    t.start();
    while (!reply->isFinished() && t.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    reply->deleteLater();
    check(seen, true, "request never reached the server", path);
    check(lastTarget == bytes, true, "request line differs from the checked path", path);
  }
};

Wire& wire() {
  static int argc = 1;
  static char name[] = "proxy_checks_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static Wire w;
  return w;
}

void checkPath(const std::string& p) {
  const bool accepted = pathAccepted(p);
  if (accepted) check(refPathOuter(p), true, "accepted beyond prefix, length or ..", p);
  if (refPathPlain(p)) check(accepted, true, "plain path refused", p);
  if (accepted) wire().expectExact(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 4) {
    case 0:
      checkPath(rest);
      break;
    case 1: {
      // Inputs are short; put the prefix in front so the length and ".." rules get exercised,
      // and stretch some inputs around the 1200-byte limit.
      std::string p = std::string(kPathPrefix) + rest;
      if (selector & 0x10) p.resize(1190 + (selector >> 5) % 16, rest.empty() ? 'x' : rest.back());
      checkPath(p);
      break;
    }
    case 2: {
      check(methodAccepted(rest), rest == "GET" || rest == "POST", "method", rest);
      // Bodies around the 65,536-byte limit.
      static const std::string big(65536 + 8, 'b');
      const size_t n = 65536 - 8 + (rest.size() % 16);
      check(bodyAccepted(std::string_view(big).substr(0, n)), n <= 65536, "body", rest);
      check(bodyAccepted(rest), true, "small body", rest);
      break;
    }
    default:
      check(headerValueAccepted(rest), refHeader(rest), "header value", rest);
      break;
  }
  return 0;
}
