#include "state/SettingsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSettings>
#include <QStandardPaths>

namespace vantle {
namespace {

bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QJsonObject object = QJsonObject::fromVariantMap(map);
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format
        = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson, Qt::CaseSensitive);
    return format;
}

const QString *const kAllKeys[] = { &SettingKeys::learnerLevel, &SettingKeys::spokenLanguage,
    &SettingKeys::shareScreen, &SettingKeys::saveTranscript, &SettingKeys::compactPanel,
    &SettingKeys::setupComplete };

} // namespace

FileSettingsStore::FileSettingsStore(QString path)
    : path_(std::move(path))
    , settings_(std::make_unique<QSettings>(path_, jsonFormat()))
{ }

FileSettingsStore::~FileSettingsStore() = default;

QString FileSettingsStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Vantle/settings.json");
}

QVariant FileSettingsStore::value(const QString &key) const
{
    return settings_->value(key);
}

bool FileSettingsStore::contains(const QString &key) const
{
    return settings_->contains(key);
}

void FileSettingsStore::setValue(const QString &key, const QVariant &value)
{
    settings_->setValue(key, value);
    settings_->sync();
}

std::shared_ptr<MemorySettingsStore> MemorySettingsStore::copyOf(const SettingsStore &other)
{
    QMap<QString, QVariant> values;
    for (const QString *key : kAllKeys) {
        if (other.contains(*key))
            values.insert(*key, other.value(*key));
    }
    return std::make_shared<MemorySettingsStore>(std::move(values));
}

} // namespace vantle
