#pragma once
// A loopback HTTP server for update tests: fixed answers by path, with the faults a real
// server or network shows (a body cut short, a huge announced length).

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <memory>

namespace kv::test {

struct Served {
  int status = 200;
  QByteArray body;
  qint64 announcedLength = -1;  // Content-Length to claim; -1: the body's own
  qint64 cutAfter = -1;         // close the connection after this many body bytes
};

class UpdateServer : public QObject {
 public:
  std::map<QByteArray, Served> files;  // by request path
  std::vector<QByteArray> requests;    // paths in order
  std::vector<QByteArray> userAgents, accepts;

  UpdateServer() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        auto buf = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
          buf->append(s->readAll());
          const qsizetype end = buf->indexOf("\r\n\r\n");
          if (end < 0) return;
          const QByteArray head = buf->left(end);
          buf->remove(0, end + 4);
          answer(s, head);
        });
      }
    });
  }
  QString url(const QByteArray& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(server_.serverPort())
        .arg(QString::fromLatin1(path));
  }

 private:
  void answer(QTcpSocket* s, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray path = lines.value(0).split(' ').value(1);
    requests.push_back(path);
    for (const QByteArray& l : lines) {
      const QByteArray t = l.trimmed();
      if (t.toLower().startsWith("user-agent:")) userAgents.push_back(t.mid(11).trimmed());
      if (t.toLower().startsWith("accept:")) accepts.push_back(t.mid(7).trimmed());
    }
    const auto it = files.find(path);
    const Served f = it == files.end() ? Served{404, "not here"} : it->second;
    const qint64 length = f.announcedLength >= 0 ? f.announcedLength : f.body.size();
    QByteArray body = f.cutAfter >= 0 ? f.body.left(f.cutAfter) : f.body;
    s->write("HTTP/1.1 " + QByteArray::number(f.status) +
             " X\r\nContent-Length: " + QByteArray::number(length) +
             "\r\nContent-Type: application/octet-stream\r\n\r\n" + body);
    if (f.cutAfter >= 0) s->disconnectFromHost();
  }

  QTcpServer server_;
};

}  // namespace kv::test
