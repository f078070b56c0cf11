#pragma once

#include "hangguard.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>

// Certificates made with the openssl command for one test run: a test authority, a server
// certificate for 127.0.0.1 that it signed, and a self-signed one for the same address that
// nobody vouches for. Only a test that calls trustTestAuthority() trusts the authority, and then
// it trusts nothing else.
class TestCertificates
{
public:
    // Empty on success, otherwise what went wrong.
    QString make()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
        if (!ext.open(QIODevice::WriteOnly)
            || ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0)
            return QStringLiteral("cannot write server.ext");
        ext.close();
        const QStringList newKey{QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes")};
        const QStringList steps[] = {
            QStringList{"req", "-x509"} + newKey + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Kavrik Test Authority"},
            QStringList{"req"} + newKey + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
            {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
             "-out", "server.crt", "-days", "2", "-extfile", "server.ext"},
            QStringList{"req", "-x509"} + newKey + QStringList{"-keyout", "rogue.key", "-out", "rogue.crt", "-days", "2",
                                                             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
        };
        for (const QStringList &arguments : steps) {
            QProcess openssl;
            openssl.setWorkingDirectory(m_dir.path());
            openssl.start(QStringLiteral("openssl"), arguments);
            if (!openssl.waitForFinished(kHangGuardMs) || openssl.exitStatus() != QProcess::NormalExit
                || openssl.exitCode() != 0)
                return QStringLiteral("openssl %1 failed: %2").arg(arguments.join(QLatin1Char(' ')),
                                                                     QString::fromLocal8Bit(openssl.readAllStandardError()));
        }
        authority = QSslCertificate(read(QStringLiteral("ca.crt")));
        trusted = serverConfiguration(QStringLiteral("server"));
        rogue = serverConfiguration(QStringLiteral("rogue"));
        if (authority.isNull() || trusted.isNull() || rogue.isNull())
            return QStringLiteral("the certificates cannot be loaded");
        return {};
    }

    // The network layer's default configuration, and so every request of this process, trusts
    // the test authority alone from now on.
    void trustTestAuthority() const
    {
        QSslConfiguration client = QSslConfiguration::defaultConfiguration();
        client.setCaCertificates({authority});
        QSslConfiguration::setDefaultConfiguration(client);
    }

    QSslCertificate authority;
    QSslConfiguration trusted; // for a server the test authority vouches for
    QSslConfiguration rogue;   // for a server nobody vouches for

private:
    QByteArray read(const QString &name) const
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QSslConfiguration serverConfiguration(const QString &name) const
    {
        const QSslCertificate certificate(read(name + QStringLiteral(".crt")));
        const QSslKey key(read(name + QStringLiteral(".key")), QSsl::Rsa);
        if (certificate.isNull() || key.isNull())
            return {};
        QSslConfiguration configuration;
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        return configuration;
    }

    QTemporaryDir m_dir;
};
