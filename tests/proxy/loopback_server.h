/*
 * Gives tests a real HTTP peer they can script and inspect. Each accepted socket gets its own
 * buffer and connection number. readyRead appends incoming bytes to that buffer, and parse
 * consumes every whole request it holds. Each parsed request is recorded in seen and passed to
 * script, and respond writes the returned Answer. The server never closes a connection itself,
 * except after a raw answer containing Connection: close, so clients may reuse connections.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that records each request (headers in their order)
// and answers from a script, optionally late or with a slow body.

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <vector>

namespace kv::test {

struct SeenRequest {
  QByteArray method, target, body;
  std::vector<std::pair<QByteArray, QByteArray>> headers;  // as sent, names lower-cased
  // Number of the connection that carried the request, counted from 1 in accept order.
  int connection = 0;
  // Returns the value of the first header with this exact lower-cased name, or an empty array if
  // there is none.
  QByteArray header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return {};
  }
  bool has(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return true;
    return false;
  }
  // Gives the position in sending order, or -1 if absent, so tests can compare the order of two
  // headers.
  int indexOf(const QByteArray& name) const {
    for (size_t i = 0; i < headers.size(); ++i)
      if (headers[i].first == name) return int(i);
    return -1;
  }
};

struct Answer {
  int status = 200;
  QByteArray body = R"({"code":1,"msg":"","data":{}})";
  QByteArray extraHeaders;  // "Name: value\r\n" lines
  int delayMs = 0;          // before anything is sent
  int stallBodyMs = 0;      // send headers and half the body, the rest after this
  QByteArray raw;           // when set: sent as it stands (closing after "Connection: close")
};

class LoopbackServer : public QObject {
 public:
  std::vector<SeenRequest> seen;
  // Called once per parsed request. The default answers 200 with the default JSON body.
  std::function<Answer(const SeenRequest&)> script = [](const SeenRequest&) { return Answer{}; };
  int connections = 0;

  LoopbackServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        const int id = ++connections;
        // Shared with the readyRead handler, so requests split across several reads accumulate
        // until they are complete.
        auto buf = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf, id] {
          buf->append(s->readAll());
          // Loops because one read can hold several back-to-back requests.
          while (parse(s, *buf, id)) {
          }
        });
      }
    });
  }
  QByteArray origin() const {
    return "http://127.0.0.1:" + QByteArray::number(server_.serverPort());
  }

 private:
  bool parse(QTcpSocket* s, QByteArray& buf, int id) {
    // Nothing is parsed until the blank line that ends the headers has arrived.
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return false;
    SeenRequest r;
    r.connection = id;
    // Lines are split on LF only, and trimming removes the trailing CR.
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      r.headers.emplace_back(name, value);
      // A request without Content-Length is treated as having an empty body.
      if (name == "content-length") length = value.toLongLong();
    }
    // Waits for the whole body: with end at 100 and length 20, 124 bytes must be buffered before
    // they are consumed.
    if (buf.size() < end + 4 + length) return false;
    r.body = buf.mid(end + 4, length);
    buf.remove(0, end + 4 + length);
    seen.push_back(r);
    respond(s, script(r));
    return true;
  }

  void respond(QTcpSocket* s, const Answer& a) {
    if (!a.raw.isEmpty()) {
      s->write(a.raw);
      if (a.raw.contains("Connection: close")) s->disconnectFromHost();
      return;
    }
    // The reason phrase is always X, and Content-Length always equals the body size.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) +
                      " X\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\n" +
                      a.extraHeaders + "\r\n";
    // The socket deletes itself after it disconnects, so delayed sends test this guard before
    // writing.
    QPointer<QTcpSocket> sock(s);
    auto send = [sock, head, a] {
      if (!sock) return;
      if (a.stallBodyMs <= 0) {
        sock->write(head + a.body);
        return;
      }
      // A 1000-byte body goes out as 500 bytes with the headers and the other 500 after
      // stallBodyMs.
      const qsizetype half = a.body.size() / 2;
      sock->write(head + a.body.left(half));
      QTimer::singleShot(a.stallBodyMs, sock, [sock, rest = a.body.mid(half)] {
        if (sock) sock->write(rest);
      });
    };
    if (a.delayMs > 0)
      QTimer::singleShot(a.delayMs, s, send);
    else
      send();
  }

  QTcpServer server_;
};

}  // namespace kv::test
