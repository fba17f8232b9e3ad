#include "views/PanelVM.h"

#include <QFile>

namespace vantle {

PanelVM::PanelVM(QObject *parent)
    : ViewModel(parent)
{ }

QUrl PanelVM::moduleFile(const QString &name)
{
    // Only plain type names: the name picks a file of the module and nothing else.
    for (const QChar c : name) {
        if (!c.isLetterOrNumber())
            return {};
    }
    if (name.isEmpty())
        return {};
    const QString path = QStringLiteral(":/qt/qml/Vantle/") + name + QStringLiteral(".qml");
    return QFile::exists(path) ? QUrl(QStringLiteral("qrc") + path) : QUrl();
}

bool PanelVM::refresh(AppStateFacade &state)
{
    Snapshot next { state.setupComplete(), state.hasPendingEdit(), state.notice() };
    if (next == m_snapshot)
        return false;
    m_snapshot = std::move(next);
    return true;
}

} // namespace vantle
