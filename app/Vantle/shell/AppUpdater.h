#pragma once
// The software-update hook: with a signed feed configured at build time (VANTLE_UPDATE_FEED, an
// https URL, and VANTLE_UPDATE_KEY, the base64 Ed25519 public key), a check fetches the feed and
// its signature, verifies them and tells the learner whether a newer version exists and where to
// get it. It downloads and installs nothing. Without both values there is no controller at all.

#include "shell/UpdateFeed.h"
#include "text/AppLanguage.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QMessageBox;
class QWidget;

class AppUpdater : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds timeout { 30000 };
        QString currentVersion; // empty: this build's version
        // The TLS settings of the fetches (tests trust their own certificate here).
        std::optional<QSslConfiguration> tls;
    };

    struct Result
    {
        enum class Kind { upToDate, newer, failed };
        Kind kind = Kind::failed;
        std::optional<UpdateFeed::Release> release; // with `newer`
    };

    // The build's own feed and key.
    explicit AppUpdater(QObject *parent = nullptr);
    AppUpdater(const QString &feed, const QString &key, Options options, QObject *parent = nullptr);
    ~AppUpdater() override;

    // A controller exists exactly when the feed is an acceptable URL and the key a 32-byte key.
    bool hasController() const { return m_controller.has_value(); }

    // Fetches and verifies the feed: `failed` without a controller, on any network or size problem,
    // a redirect that leaves https, a bad signature or a feed that cannot be read.
    QCoro::Task<Result> check();

    // What the menu's entry does: runs a check and shows its result in one dialog. A request while
    // a check or its dialog is open brings that dialog forward instead.
    void checkForUpdates();

    // The dialog for a result, in the given language; its download button opens the release's URL.
    static QMessageBox *resultDialog(
        const Result &result, vantle::AppLanguage language, QWidget *parent = nullptr);

    // The interface language of the dialog; the delegate keeps it current.
    void setLanguage(vantle::AppLanguage language) { m_language = language; }

private:
    QCoro::Task<std::optional<QByteArray>> fetch(const QUrl &url);
    QCoro::Task<void> checkAndShow();

    struct Controller
    {
        QUrl feed;
        QByteArray key;
    };
    std::optional<Controller> m_controller;
    Options m_options;
    QNetworkAccessManager m_network;
    vantle::AppLanguage m_language = vantle::AppLanguage::english;
    bool m_checking = false;
    QPointer<QMessageBox> m_dialog;
};
