#pragma once

#include "views/LinkOpener.h"

#include <QUrl>

// Records what would have been opened or started; the tool folders are the test's.
class FakeLinkOpener : public vantle::LinkOpener
{
public:
    explicit FakeLinkOpener(QStringList toolFolders = {})
        : LinkOpener(std::move(toolFolders))
    { }

    QList<QUrl> opened;
    QList<QStringList> started; // program first, then its arguments
    bool startSucceeds = true;

protected:
    void openUrl(const QUrl &url) override { opened << url; }
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        started << (QStringList { program } + arguments);
        return startSucceeds;
    }
};
