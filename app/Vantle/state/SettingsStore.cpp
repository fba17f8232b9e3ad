/*
 * Keeps settings in a map that a JSON file fills once at construction and that each change writes
 * back whole. Both load and save first look at what stands at the path; anything unfit ends
 * writing for good through keepOff(), after which reads and changes go on in memory alone. A copy
 * limited to the known keys can be taken into a memory store.
 */
#include "state/SettingsStore.h"

#include <NuboCore/PrivateFiles.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcSettings, "vantle.settings")

namespace vantle {
namespace {

// copyOf() copies these keys and no others, so a key added to SettingKeys must be listed here too
// or a copy lacks it.
const QString *const kAllKeys[]
    = { &SettingKeys::learnerLevel, &SettingKeys::spokenLanguage, &SettingKeys::shareScreen,
          &SettingKeys::saveTranscript, &SettingKeys::compactPanel, &SettingKeys::setupComplete };

enum class Found { nothing, file, other, unknown };

struct Look
{
    Found found = Found::unknown;
    int error = 0; // for unknown: why it could not be looked at
};

// What stands at `path`, looked at without following a symlink and without opening it: opening a
// FIFO would wait for a writer.
Look whatIsAt(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // ENOTDIR means a parent in the path is not a folder; like a missing file it counts as
        // nothing there, so the store is not kept off.
        if (errno == ENOENT || errno == ENOTDIR)
            return { Found::nothing };
        return { Found::unknown, errno };
    }
    return { S_ISREG(info.st_mode) ? Found::file : Found::other };
}

QByteArray becauseOf(const char *what, int error)
{
    return QByteArray(what) + ": " + std::strerror(error);
}

} // namespace

FileSettingsStore::FileSettingsStore(QString path)
    : path_(std::move(path))
{
    load();
}

FileSettingsStore::~FileSettingsStore() = default;

QString FileSettingsStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Vantle/settings.json");
}

void FileSettingsStore::load()
{
    const Look look = whatIsAt(path_);
    switch (look.found) {
    case Found::nothing:
        return;
    case Found::other:
        keepOff("it is not a regular file");
        return;
    case Found::unknown:
        keepOff(becauseOf("it cannot be looked at", look.error));
        return;
    case Found::file:
        break;
    }
    const nubo::PrivateFiles::Read read = nubo::PrivateFiles::readFile(path_, kMaxBytes);
    using Status = nubo::PrivateFiles::Read::Status;
    // The path can change between the look and the read, so a missing or non-regular file is
    // handled again here.
    switch (read.status) {
    case Status::Ok:
        break;
    case Status::Missing:
        return;
    case Status::TooLarge:
        keepOff("it is larger than 1 MiB");
        return;
    case Status::NotRegular:
        keepOff("it is not a regular file");
        return;
    case Status::Failed:
        keepOff(becauseOf("it cannot be read", read.error));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(read.data, &error);
    // Other content leaves values_ empty and keptOff_ false, so the next setValue() replaces the
    // file. Keys the app does not know are loaded too and written back by save().
    if (error.error == QJsonParseError::NoError && document.isObject())
        values_ = document.object().toVariantMap();
}

void FileSettingsStore::keepOff(const QByteArray &why)
{
    keptOff_ = true;
    qCWarning(lcSettings,
        "%s is not used and will not be written, because %s; the settings start from "
        "their defaults",
        qPrintable(path_), why.constData());
}

QVariant FileSettingsStore::value(const QString &key) const
{
    return values_.value(key);
}

bool FileSettingsStore::contains(const QString &key) const
{
    return values_.contains(key);
}

void FileSettingsStore::setValue(const QString &key, const QVariant &value)
{
    // The map changes even if the write fails or is kept off; since save() writes the whole map, a
    // later write that succeeds carries the earlier change too.
    values_.insert(key, value);
    save();
}

void FileSettingsStore::save()
{
    if (keptOff_)
        return;
    // Something put there since the start is not replaced either.
    const Look look = whatIsAt(path_);
    if (look.found == Found::other) {
        keepOff("it is not a regular file");
        return;
    }
    if (look.found == Found::unknown) {
        keepOff(becauseOf("it cannot be looked at", look.error));
        return;
    }
    const QByteArray bytes
        = QJsonDocument(QJsonObject::fromVariantMap(values_)).toJson(QJsonDocument::Indented);
    QString error;
    // The folder has to exist before the file is written; error holds the reason from whichever
    // step failed.
    const bool written = nubo::PrivateFiles::ensureDirectory(QFileInfo(path_).path(), &error)
        && nubo::PrivateFiles::writeFileAtomically(path_, bytes, 0600, &error);
    if (written) {
        // Rearms the warning: failure, failure, success, failure logs twice, at the first and the
        // last.
        writeFailureLogged_ = false;
        return;
    }
    if (!writeFailureLogged_)
        qCWarning(lcSettings, "settings are not saved to %s: %s", qPrintable(path_), qPrintable(error));
    writeFailureLogged_ = true;
}

std::shared_ptr<MemorySettingsStore> MemorySettingsStore::copyOf(const SettingsStore &other)
{
    QMap<QString, QVariant> values;
    for (const QString *key : kAllKeys) {
        // A key absent in other stays absent, so contains() keeps answering false for it.
        if (other.contains(*key))
            values.insert(*key, other.value(*key));
    }
    return std::make_shared<MemorySettingsStore>(std::move(values));
}

} // namespace vantle
