// test-label: qt
// The update check against an https server of the test's own (a certificate made for the run and
// trusted only by the checker under test), and a plain http one for the redirects that must fail.
#include "shell/AppUpdater.h"

#include "Ed25519Signer.h"
#include "RunTask.h"
#include "text/Strings.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using Kind = AppUpdater::Result::Kind;

namespace {

// Publishes as the feed's owner would: the key as base64 text, each signature as base64 and a newline.
struct Ed25519 : Ed25519Signer
{
    // The qualified call reaches the base class's raw key. This method hides that name, so an
    // unqualified call would recurse without end.
    QString publicKey() const { return QString::fromLatin1(base64(Ed25519Signer::publicKey())); }
    // The trailing newline is not part of the signature, so the checker has to cope with it for
    // any signed feed here to pass.
    QByteArray signature(const QByteArray &message) const { return base64(sign(message)) + "\n"; }
};

// Runs one of OpenSSL's PEM writers into a memory BIO. The lambdas passed in capture nothing,
// which is what lets them convert to this plain function pointer.
QByteArray pem(int (*write)(BIO *, void *), void *object)
{
    BIO *bio = BIO_new(BIO_s_mem());
    write(bio, object);
    char *data = nullptr;
    // Yields a pointer into the BIO's own buffer, so the bytes must be copied into the result
    // before BIO_free.
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray result(data, int(length));
    BIO_free(bio);
    return result;
}

// A self-signed certificate for "localhost", made fresh for the run.
struct TestCertificate
{
    // Builds the certificate in OpenSSL, then carries it and its key over to Qt as PEM text. The
    // Qt objects hold their own copies, so the OpenSSL ones can be freed at the end.
    TestCertificate()
    {
        EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509 *x509 = X509_new();
        // The field counts from zero: 2 means X.509 version 3, the version that allows extensions
        // such as the alternative name below.
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        // Valid from a minute ago until an hour from now, so a start time rounded to the second is
        // never still ahead when the check runs.
        X509_gmtime_adj(X509_getm_notBefore(x509), -60);
        X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
        X509_set_pubkey(x509, key);
        X509_NAME *name = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
        // Issuer equal to subject makes it self-signed, so the same certificate can serve as the
        // checker's CA.
        X509_set_issuer_name(x509, name);
        X509V3_CTX context;
        // No configuration database is behind this context. Saying so keeps the extension code
        // from looking one up.
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
        // Host names are matched against this entry, and url() always names the host "localhost".
        X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost");
        // X509_add_ext stores a copy, so the extension made here still has to be freed.
        X509_add_ext(x509, san, -1);
        X509_EXTENSION_free(san);
        // Signing comes last because the signature covers all the fields set above. A later change
        // would invalidate it.
        X509_sign(x509, key, EVP_sha256());
        certificate = QSslCertificate(
            pem([](BIO *b, void *o) { return PEM_write_bio_X509(b, static_cast<X509 *>(o)); }, x509));
        privateKey = QSslKey(pem(
                                 [](BIO *b, void *o) {
                                     // A null cipher writes the key unencrypted, so QSslKey needs
                                     // no passphrase.
                                     return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY *>(o), nullptr,
                                         nullptr, 0, nullptr, nullptr);
                                 },
                                 key),
            QSsl::Ec);
        X509_free(x509);
        EVP_PKEY_free(key);
    }
    QSslCertificate certificate;
    QSslKey privateKey;
};

// The tests fill this by position, so the field order matters: { 302, {}, target } is a redirect
// with an empty body.
struct Response
{
    int status = 200;
    QByteArray body;
    QByteArray location;
    // Sends the body a byte at a time with this pause between, a server that never goes quiet.
    std::chrono::milliseconds trickle { 0 };
};

// Answers each request by its path from a table, one request per connection.
class TinyHttpServer
{
public:
    // Serves https with the given certificate, or plain http when it is null. The pointer is not
    // kept after construction.
    explicit TinyHttpServer(const TestCertificate *tls)
    {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(tls->certificate);
            configuration.setPrivateKey(tls->privateKey);
            // Concerns the client's certificate, which the server does not ask for. The checker
            // still verifies the server.
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(configuration);
            m_server = std::move(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        // One signal may stand for several waiting connections, so the loop empties the queue.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        // With no port given the system picks a free one, so two servers can run side by side.
        // url() reads the port back.
        m_server->listen(QHostAddress::LocalHost);
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("%1://localhost:%2%3")
            .arg(qobject_cast<QSslServer *>(m_server.get()) ? u"https"_s : u"http"_s)
            .arg(m_server->serverPort())
            .arg(path);
    }

    // Looked up on each request, so a test can add routes while the server is already listening.
    // The key is the whole path, including ".sig".
    std::map<QByteArray, Response> routes;
    // Counts each request whose headers arrived, including those answered with 404.
    int requests = 0;

private:
    void serve(QTcpSocket *socket)
    {
        // A request may arrive in several pieces. The handler's copy of this pointer keeps the
        // collected bytes alive between calls.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // The blank line ends the headers. Until it is there, wait for more data.
            if (!buffer->contains("\r\n\r\n"))
                return;
            ++requests;
            // "GET /feed.json HTTP/1.1" splits at the spaces into three parts, of which the second
            // is the path.
            const QByteArray path = buffer->split(' ').value(1);
            const auto route = routes.find(path);
            const Response response = route == routes.end() ? Response { 404, "missing", {} } : route->second;
            // The length is that of the full body even when it trickles, so the client knows that
            // more is to come.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Length: "
                + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n";
            if (!response.location.isEmpty())
                head += "Location: " + response.location + "\r\n";
            if (response.trickle.count() > 0) {
                socket->write(head + "\r\n");
                // The socket owns the timer, so the dripping ends when the client hangs up and the
                // socket is deleted.
                auto *drip = new QTimer(socket);
                auto sent = std::make_shared<qsizetype>(0);
                QObject::connect(drip, &QTimer::timeout, socket, [socket, sent, body = response.body] {
                    if (*sent < body.size())
                        socket->write(body.mid((*sent)++, 1));
                });
                drip->start(response.trickle);
                // Leaves the connection open. Closing it here would end the response early instead
                // of keeping it slow.
                return;
            }
            socket->write(head + "\r\n" + response.body);
            // Closes only after the bytes still queued have been written.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    std::unique_ptr<QTcpServer> m_server;
};

class AppUpdaterCheck : public ::testing::Test
{
protected:
    AppUpdater::Options options(const QString &version = u"0.1.0"_s)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the whole CA list, leaving the test certificate as the only one accepted.
        tls.setCaCertificates({ certificate.certificate });
        return { std::chrono::milliseconds(5000), version, tls };
    }

    // The signature goes where the checker looks for it: the feed's path with ".sig" added.
    void publish(const QByteArray &path, const QByteArray &feed, const QByteArray &signature)
    {
        https.routes[path] = { 200, feed, {} };
        https.routes[path + ".sig"] = { 200, signature, {} };
    }

    AppUpdater::Result check(const QString &feedPath, const QString &version = u"0.1.0"_s)
    {
        AppUpdater updater(https.url(feedPath), signer.publicKey(), options(version));
        // Shows that the feed address and key were accepted, so a failed result comes from the
        // check and not from the setup.
        EXPECT_TRUE(updater.hasController());
        return runTask(updater.check());
    }

    // Must stay above the https server, whose constructor reads it: members are built in the order
    // they are declared.
    TestCertificate certificate;
    TinyHttpServer https { &certificate };
    TinyHttpServer http { nullptr };
    Ed25519 signer;
    const QByteArray feed = R"({"version":"0.2.0","url":"https://example.org/vantle-0.2.0.deb"})";
};

} // namespace

TEST(AppUpdater, ControllerOnlyWithAnHttpsFeedAndA32ByteKey)
{
    const QString key32 = QString::fromLatin1(base64(QByteArray(32, 'k')));
    const QString key31 = QString::fromLatin1(base64(QByteArray(31, 'k')));
    struct Row
    {
        QString feed;
        QString key;
        bool controller;
    };
    // After the good first row, the next four each break one condition: the scheme, the key
    // length, a missing key, a missing feed. The last has blanks for both.
    const Row rows[] = {
        { u"https://updates.example.org/feed.json"_s, key32, true },
        { u"http://updates.example.org/feed.json"_s, key32, false },
        { u"https://updates.example.org/feed.json"_s, key31, false },
        { u"https://updates.example.org/feed.json"_s, QString(), false },
        { QString(), key32, false },
        { u" "_s, u" "_s, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.feed.toStdString() + " / " + row.key.toStdString());
        EXPECT_EQ(AppUpdater(row.feed, row.key, {}).hasController(), row.controller);
    }
    // This build names neither.
    EXPECT_FALSE(AppUpdater().hasController());
    // Without a controller, check() must still finish and report failure.
    AppUpdater none;
    EXPECT_EQ(runTask(none.check()).kind, Kind::failed);
}

TEST_F(AppUpdaterCheck, ASignedNewerFeedNamesTheReleaseAndTheSameVersionIsUpToDate)
{
    publish("/feed.json", feed, signer.signature(feed));
    const auto newer = check(u"/feed.json"_s);
    // An assertion that ends the test, because the lines below dereference the optional release.
    ASSERT_EQ(newer.kind, Kind::newer);
    EXPECT_EQ(newer.release->version, u"0.2.0"_s);
    EXPECT_EQ(newer.release->url, QUrl(u"https://example.org/vantle-0.2.0.deb"_s));

    EXPECT_EQ(check(u"/feed.json"_s, u"0.2.0"_s).kind, Kind::upToDate);
    // Tells numeric from textual comparison: 10 is above 2, but as text "0.10.0" sorts before
    // "0.2.0" and the feed would look newer.
    EXPECT_EQ(check(u"/feed.json"_s, u"0.10.0"_s).kind, Kind::upToDate);
}

TEST_F(AppUpdaterCheck, WhatCannotBeTrustedCouldNotBeChecked)
{
    // A feed changed after signing, a signature by another key, a missing signature.
    QByteArray changed = feed;
    // Both names have the same length, so the feed stays well formed and just its content no
    // longer matches the signature.
    changed.replace("example.org", "example.net");
    publish("/changed.json", changed, signer.signature(feed));
    publish("/other-key.json", feed, Ed25519().signature(feed));
    https.routes["/unsigned.json"] = { 200, feed, {} };
    // Over the size limit, though signed.
    const QByteArray large = R"({"version":"0.2.0","url":"https://example.org/v.deb","pad":")"
        + QByteArray(70 * 1024, 'x') + R"("})";
    // The padding alone is 71680 bytes. It sits in a field of its own, so the feed is still valid
    // JSON with a good signature.
    publish("/large.json", large, signer.signature(large));
    // Redirected to plain http, where the same signed feed waits.
    http.routes["/feed.json"] = { 200, feed, {} };
    http.routes["/feed.json.sig"] = { 200, signer.signature(feed), {} };
    https.routes["/to-http.json"] = { 302, {}, http.url(u"/feed.json"_s).toLatin1() };
    // The signature is redirected too, so a checker that followed both would find a valid pair and
    // report a newer version.
    https.routes["/to-http.json.sig"] = { 302, {}, http.url(u"/feed.json.sig"_s).toLatin1() };
    https.routes["/error.json"] = { 500, feed, {} };

    for (const QString &path : { u"/changed.json"_s, u"/other-key.json"_s, u"/unsigned.json"_s,
             u"/large.json"_s, u"/to-http.json"_s, u"/error.json"_s }) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(check(path).kind, Kind::failed);
    }
    // A failed result alone would not show this: the checker might have fetched the feed and
    // rejected it afterwards.
    EXPECT_EQ(http.requests, 0) << "followed a redirect to http";

    // A certificate the checker does not trust.
    AppUpdater::Options untrusting = options();
    untrusting.tls = QSslConfiguration::defaultConfiguration();
    // The feed and signature are the ones that pass elsewhere, which leaves the certificate as the
    // reason to fail.
    publish("/feed.json", feed, signer.signature(feed));
    AppUpdater updater(https.url(u"/feed.json"_s), signer.publicKey(), untrusting);
    EXPECT_EQ(runTask(updater.check()).kind, Kind::failed);
}

TEST_F(AppUpdaterCheck, AFeedThatTricklesInIsCutOffAtTheTimeout)
{
    // The feed has 64 bytes, so at 100 ms each it takes about 6.4 s. A timer restarted by each
    // byte would never fire; the limit must cover the whole transfer.
    https.routes["/slow.json"] = { 200, feed, {}, std::chrono::milliseconds(100) };
    https.routes["/slow.json.sig"] = { 200, signer.signature(feed), {} };
    AppUpdater::Options quick = options();
    quick.timeout = std::chrono::milliseconds(1000);
    AppUpdater updater(https.url(u"/slow.json"_s), signer.publicKey(), quick);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runTask(updater.check()).kind, Kind::failed);
    // Well above the 1 s timeout, yet below both the full 6.4 s and the fixture's usual 5 s
    // timeout.
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST_F(AppUpdaterCheck, RedirectsWithinHttpsAreFollowed)
{
    publish("/feed.json", feed, signer.signature(feed));
    https.routes["/moved.json"] = { 301, {}, https.url(u"/feed.json"_s).toLatin1() };
    // Feed and signature are fetched separately, so each needs its own redirect.
    https.routes["/moved.json.sig"] = { 301, {}, https.url(u"/feed.json.sig"_s).toLatin1() };
    EXPECT_EQ(check(u"/moved.json"_s).kind, Kind::newer);
}

TEST(AppUpdater, OneDialogPerResultInTheLanguageWithPlainText)
{
    // The markup in the version shows whether text from a feed is displayed literally or rendered.
    const UpdateFeed::Release release { u"<b>0.2.0</b>"_s, QUrl(u"https://example.org/v.deb"_s) };
    struct Row
    {
        AppUpdater::Result result;
        vantle::AppLanguage language;
        QString text;
        bool download;
    };
    const Row rows[] = {
        { { Kind::upToDate, std::nullopt }, vantle::AppLanguage::english, u"Vantle is up to date."_s, false },
        { { Kind::newer, release }, vantle::AppLanguage::english, u"Vantle <b>0.2.0</b> is available."_s,
            true },
        { { Kind::failed, std::nullopt }, vantle::AppLanguage::spanish,
            vantle::Strings::spanish().updateCheckFailed, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        std::unique_ptr<QMessageBox> box(AppUpdater::resultDialog(row.result, row.language));
        // The unique_ptr owns the box. If closing it also deleted it, it would be destroyed twice.
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(box->text(), row.text);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->windowTitle(), vantle::Strings::forLanguage(row.language).updateTitle);
        // The button is found by object name, which does not change with the language. Only a
        // newer release may offer it.
        EXPECT_EQ(box->findChild<QAbstractButton *>(u"download"_s) != nullptr, row.download);
    }
}
