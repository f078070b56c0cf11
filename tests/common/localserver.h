#pragma once

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A small web server on 127.0.0.1 for the updater's tests, plain or with TLS. Each path gets
// the bytes set for it (status line, headers and body, sent as they stand) and the connection
// is closed; a stalled path gets its bytes, maybe in pieces, and then nothing more, its
// connection left open; a flooded path gets its bytes and then filler without end, for as long
// as the peer reads; any other path gets a 404. Every request line is recorded, without its version, with the time it
// arrived.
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

    void respond(const QString &path, const QByteArray &bytes) { m_responses.insert(path, {bytes, End::Close}); }
    // Requests for this path get these bytes (none: no answer at all), in that many pieces
    // 200 ms apart, and their connections stay open.
    void stall(const QString &path, const QByteArray &bytes = QByteArray(), int pieces = 1)
    {
        m_responses.insert(path, {bytes, End::Stall, pieces});
    }
    // Requests for this path get these bytes and then filler for as long as the peer reads.
    void flood(const QString &path, const QByteArray &bytes) { m_responses.insert(path, {bytes, End::Flood}); }
    void reset()
    {
        m_responses.clear();
        requests.clear();
        requestTimes.clear();
        flooded = 0;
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

    // The update service's answer that gives the SHA-256 digest of the bytes.
    static QByteArray digestAnswer(const QByteArray &bytes)
    {
        return answer(200, "{\"sha256\": \"" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "\"}");
    }

    // A redirect to the address.
    static QByteArray redirect(const QString &location)
    {
        return "HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: " + location.toUtf8() + "\r\nContent-Length: 0\r\n\r\n";
    }

    QStringList requests;      // "GET /path?query"
    QList<qint64> requestTimes; // when each request arrived, in QDeadlineTimer::current()'s milliseconds
    qint64 flooded = 0;         // filler bytes handed to the sockets of flooded paths

private:
    enum class End { Close, Stall, Flood };
    struct Response
    {
        QByteArray bytes;
        End end = End::Close;
        int pieces = 1;
    };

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
        requestTimes.append(QDeadlineTimer::current().deadline());
        const QString path = target.section(QLatin1Char('?'), 0, 0);
        const Response response = m_responses.value(path, {answer(404, "no such file"), End::Close});
        if (response.end == End::Stall) {
            sendInPieces(socket, response.bytes, response.pieces);
            return;
        }
        socket->write(response.bytes);
        if (response.end == End::Close)
            socket->disconnectFromHost();
        else
            floodOn(socket);
    }

    void sendInPieces(QTcpSocket *socket, const QByteArray &bytes, int pieces)
    {
        const qsizetype size = (bytes.size() + pieces - 1) / qMax(pieces, 1);
        for (int i = 0; i < pieces; ++i)
            QTimer::singleShot(200 * i, socket, [socket, piece = bytes.mid(i * size, size)] { socket->write(piece); });
    }

    // Keeps a little filler queued: the socket takes more only as fast as the peer reads. Each
    // write the socket reports done adds one piece, so the server never spins on a peer that
    // has gone.
    void floodOn(QTcpSocket *socket)
    {
        const auto topUp = [this, socket] {
            const QByteArray filler(64 * 1024, 'x');
            const auto *tls = qobject_cast<QSslSocket *>(socket);
            const qint64 queued = socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
            if (socket->state() == QAbstractSocket::ConnectedState && queued < 4 * filler.size()
                && socket->write(filler) == filler.size())
                flooded += filler.size();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, topUp);
        // Over TLS, the queue drains in writes of the encrypted bytes.
        if (auto *tls = qobject_cast<QSslSocket *>(socket))
            connect(tls, &QSslSocket::encryptedBytesWritten, this, topUp);
        topUp();
    }

    QTcpServer *m_server = nullptr;
    QString m_scheme = QStringLiteral("http");
    QHash<QString, Response> m_responses;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
