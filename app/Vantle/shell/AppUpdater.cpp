/*
 * Fetches a release feed and its detached signature, checks the signature, compares the feed's
 * version with the running one and puts the outcome in a message box. A menu request enters at
 * checkForUpdates(), which starts the coroutine checkAndShow(); that awaits check(), which awaits
 * fetch() twice, feed first and signature second. Failures along the way collapse into a default
 * Result, whose kind is `failed`, so the dialog needs no error details. The coroutines hold a
 * QPointer to the updater and test it after an await before they touch members again.
 */
#include "shell/AppUpdater.h"

#include "text/Strings.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

Q_LOGGING_CATEGORY(lcUpdater, "vantle.updater")

#ifndef VANTLE_UPDATE_FEED
#define VANTLE_UPDATE_FEED ""
#endif
#ifndef VANTLE_UPDATE_KEY
#define VANTLE_UPDATE_KEY ""
#endif
#ifndef VANTLE_VERSION
#define VANTLE_VERSION "0"
#endif

namespace {

constexpr int kMaxRedirects = 5;

// The awaiting coroutine resumes from the reply's own finished signal, so deleting the reply
// directly could destroy it while it is still emitting.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

} // namespace

AppUpdater::AppUpdater(QObject *parent)
    : AppUpdater(QStringLiteral(VANTLE_UPDATE_FEED), QStringLiteral(VANTLE_UPDATE_KEY), Options {}, parent)
{ }

AppUpdater::AppUpdater(const QString &feed, const QString &key, Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.currentVersion.isEmpty())
        m_options.currentVersion = QStringLiteral(VANTLE_VERSION);
    const QUrl feedUrl(feed, QUrl::StrictMode);
    const auto publicKey = UpdateFeed::publicKey(key);
    if (UpdateFeed::isAcceptableUrl(feedUrl) && publicKey)
        m_controller = Controller { feedUrl, *publicKey };
    else if (!feed.isEmpty() || !key.isEmpty())
        qCWarning(lcUpdater) << "update checks are off: the feed must be an https URL and the key 32 bytes";
}

AppUpdater::~AppUpdater()
{
    // The dialog has no parent to delete it. The pointer is already null if the user closed it,
    // because it deletes itself on close.
    if (m_dialog)
        delete m_dialog.data();
}

QCoro::Task<std::optional<QByteArray>> AppUpdater::fetch(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_options.timeout.count()));
    // Redirects only from https to https; the final address is checked again below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    if (m_options.tls)
        request.setSslConfiguration(*m_options.tls);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network.get(request));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [&tooLarge, raw = reply.get()](qint64 received, qint64 total) {
            // `total` is -1 while the server gives no length, so the bytes received so far are
            // tested too. abort() finishes the reply, which resumes the co_await below.
            if (received > UpdateFeed::kMaxBytes || total > UpdateFeed::kMaxBytes) {
                tooLarge = true;
                raw->abort();
            }
        });
    // The transfer timeout only catches silence: a server that trickles bytes is cut off here.
    bool overdue = false;
    QTimer::singleShot(m_options.timeout, reply.get(), [&overdue, raw = reply.get()] {
        overdue = true;
        raw->abort();
    });
    co_await reply.get();
    // Tested first because abort() also sets an error on the reply, which would otherwise be
    // logged as a failed fetch.
    if (overdue) {
        qCInfo(lcUpdater) << "update check: no whole answer in time";
        co_return std::nullopt;
    }
    if (tooLarge || reply->error() != QNetworkReply::NoError || !UpdateFeed::isAcceptableUrl(reply->url())
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        qCInfo(lcUpdater) << "update check: fetch failed:"
                          << (tooLarge ? QStringLiteral("too large") : reply->errorString());
        co_return std::nullopt;
    }
    const QByteArray body = reply->readAll();
    if (body.size() > UpdateFeed::kMaxBytes)
        co_return std::nullopt;
    co_return body;
}

QCoro::Task<AppUpdater::Result> AppUpdater::check()
{
    if (!m_controller)
        co_return Result {};
    // A copy in the coroutine's frame: fetch() takes its URL by reference, which has to stay valid
    // across the awaits.
    const Controller controller = *m_controller;
    QPointer<AppUpdater> self(this);
    const auto feed = co_await fetch(controller.feed);
    if (!self || !feed)
        co_return Result {};
    QUrl signatureUrl = controller.feed;
    // Only the path grows, so a query stays in place: /app/feed.json?c=1 becomes
    // /app/feed.json.sig?c=1.
    signatureUrl.setPath(controller.feed.path() + QStringLiteral(".sig"));
    const auto signature = co_await fetch(signatureUrl);
    if (!self || !signature)
        co_return Result {};
    // Runs on the raw bytes before parse(), so nothing in an unverified feed is interpreted.
    if (!UpdateFeed::verify(*feed, *signature, controller.key)) {
        qCWarning(lcUpdater) << "update check: the feed's signature does not verify";
        co_return Result {};
    }
    const auto release = UpdateFeed::parse(*feed);
    if (!release)
        co_return Result {};
    // An equal or older version in the feed counts as up to date, so a downgrade is never offered.
    if (UpdateFeed::compareVersions(release->version, m_options.currentVersion) > 0)
        co_return Result { Result::Kind::newer, release };
    co_return Result { Result::Kind::upToDate, std::nullopt };
}

// The caller shows the box. A result of kind `newer` must carry a release, since it is
// dereferenced without a test.
QMessageBox *AppUpdater::resultDialog(const Result &result, vantle::AppLanguage language, QWidget *parent)
{
    const vantle::Strings &text = vantle::Strings::forLanguage(language);
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(text.updateTitle);
    // The version comes from outside: never read as markup.
    box->setTextFormat(Qt::PlainText);
    switch (result.kind) {
    case Result::Kind::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(text.updateUpToDate);
        break;
    case Result::Kind::newer: {
        box->setIcon(QMessageBox::Information);
        box->setText(text.updateAvailable(result.release->version));
        QPushButton *download = box->addButton(text.updateDownload, QMessageBox::AcceptRole);
        download->setObjectName(QStringLiteral("download"));
        // Copied for the click handler, which runs long after `result` may be gone.
        const QUrl url = result.release->url;
        QObject::connect(download, &QPushButton::clicked, box, [url] {
            if (UpdateFeed::isAcceptableUrl(url))
                QDesktopServices::openUrl(url);
        });
        break;
    }
    case Result::Kind::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(text.updateCheckFailed);
        break;
    }
    // As the sole button with the reject role, it is also what Escape triggers.
    box->addButton(text.close, QMessageBox::RejectRole);
    return box;
}

void AppUpdater::checkForUpdates()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // A request during a running check starts no second one; the first check's dialog answers
    // both.
    if (m_checking)
        return;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    checkAndShow();
}

QCoro::Task<void> AppUpdater::checkAndShow()
{
    m_checking = true;
    QPointer<AppUpdater> self(this);
    Result result;
    try {
        result = co_await check();
    } catch (...) {
        // An exception that escaped here would leave m_checking set and block every later check.
        result = Result {};
    }
    if (!self)
        co_return;
    m_checking = false;
    m_dialog = resultDialog(result, m_language);
    // show() rather than exec(), so no nested event loop runs inside the coroutine.
    m_dialog->show();
}
