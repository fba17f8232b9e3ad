#pragma once
// A session bus of a test's own whose Secret Service is the program `service` (the silent or slow
// keyring stand-in), started with `arguments`. The bus is fixed for a process once it connects,
// so a test runs itself again on it. The bus and the service end with the object.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

class PrivateSecretsBus
{
public:
    PrivateSecretsBus(const QString &service, const QStringList &arguments)
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000))
            return;
        const QByteArray address = m_bus.readLine().trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        m_service.setProcessEnvironment(environment);
        m_service.start(service, arguments);
        if (m_service.waitForReadyRead(5000) && m_service.readLine().trimmed() == "ready")
            m_address = QString::fromUtf8(address);
    }
    ~PrivateSecretsBus()
    {
        for (QProcess *p : { &m_service, &m_bus }) {
            p->kill();
            p->waitForFinished();
        }
    }
    PrivateSecretsBus(const PrivateSecretsBus &) = delete;
    PrivateSecretsBus &operator=(const PrivateSecretsBus &) = delete;

    // Empty when the bus or the service did not start.
    const QString &address() const { return m_address; }

    // Runs the one test `name` of this program again on this bus, with `flag` set to 1; its
    // output, empty on success.
    QString runChild(const QString &name, const QString &flag) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        environment.insert(flag, QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + name });
        if (!child.waitForFinished(120000))
            return QStringLiteral("the child did not finish");
        const QByteArray output = child.readAll();
        if (child.exitCode() != 0 || !output.contains("[  PASSED  ] 1 test"))
            return QString::fromUtf8(output);
        return {};
    }

private:
    QProcess m_bus;
    QProcess m_service;
    QString m_address;
};

} // namespace testsupport
