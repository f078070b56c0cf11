#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A small web server on 127.0.0.1 for the updater's tests, plain or with TLS. Each path gets
// the bytes set for it (status line, headers and body, sent as they stand) and the connection
// is closed; a held path gets no answer; any other path gets a 404. Every request line is
// recorded, without its version.
class LocalServer : public QObject
{
public:
    // With a configuration, the server speaks TLS with that certificate.
    explicit LocalServer(const QSslConfiguration &tls = QSslConfiguration())
    {
        if (tls.isNull()) {
            m_server = new QTcpServer(this);
        } else {
            auto *server = new QSslServer(this);
            server->setSslConfiguration(tls);
            m_server = server;
            m_scheme = QStringLiteral("https");
        }
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LocalServer::accept);
        m_server->listen(QHostAddress::LocalHost);
    }

    QString base() const { return m_scheme + QStringLiteral("://127.0.0.1:") + QString::number(m_server->serverPort()); }

    void respond(const QString &path, const QByteArray &bytes) { m_responses.insert(path, bytes); }
    // Requests for this path get no answer at all, and their connections stay open.
    void hold(const QString &path) { m_held.insert(path); }
    void reset()
    {
        m_responses.clear();
        m_held.clear();
        requests.clear();
    }

    enum class Length { Exact, Missing, Longer };

    // A response with this status and body. With Length::Missing the body simply ends where
    // the connection closes; with Length::Longer it ends before its stated length.
    static QByteArray answer(int status, const QByteArray &body, Length length = Length::Exact)
    {
        const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Internal Server Error";
        QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nConnection: close\r\n";
        if (length != Length::Missing)
            bytes += "Content-Length: " + QByteArray::number(body.size() + (length == Length::Longer ? 1000 : 0)) + "\r\n";
        return bytes + "\r\n" + body;
    }

    QStringList requests; // "GET /path?query"

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QString target = QString::fromLatin1(requestLine.value(1));
        requests.append(QString::fromLatin1(requestLine.value(0)) + QLatin1Char(' ') + target);
        const QString path = target.section(QLatin1Char('?'), 0, 0);
        if (m_held.contains(path))
            return;
        socket->write(m_responses.value(path, answer(404, "no such file")));
        socket->disconnectFromHost();
    }

    QTcpServer *m_server = nullptr;
    QString m_scheme = QStringLiteral("http");
    QHash<QString, QByteArray> m_responses;
    QSet<QString> m_held;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
