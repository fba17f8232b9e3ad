#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <memory>

namespace vantle {

// Where the learner's settings live between launches. Values keep their stored type, so a reader
// can tell a Boolean from a string that merely reads as one.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    // An invalid QVariant when nothing is stored under `key`.
    virtual QVariant value(const QString &key) const = 0;
    virtual bool contains(const QString &key) const = 0;
    // Stored at once (a file store writes it through before returning).
    virtual void setValue(const QString &key, const QVariant &value) = 0;
};

// The learner's settings file: `$XDG_CONFIG_HOME/Vantle/settings.json` (or `~/.config/...`), a
// JSON object of the keys. A file that is not such an object gives no values and is left as it is
// until a setting is written. Anything but a regular file of at most kMaxBytes at the path (a FIFO,
// a symlink, a folder, a huge or unreadable file) gives no values, is logged once and is never
// written over: changes then last until the app ends. A write that fails is logged once.
class FileSettingsStore final : public SettingsStore
{
public:
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    explicit FileSettingsStore(QString path = defaultPath());
    ~FileSettingsStore() override;

    static QString defaultPath();
    const QString &path() const { return path_; }
    // False once something that is no settings file was found at the path, or the path could not
    // be looked at.
    bool writesThrough() const { return !keptOff_; }

    QVariant value(const QString &key) const override;
    bool contains(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;

private:
    void load();
    void save();
    void keepOff(const QByteArray &why);

    QString path_;
    QVariantMap values_;
    bool keptOff_ = false;
    bool writeFailureLogged_ = false;
};

// Settings held in memory only: tests, and the sample states of previews, which must never touch
// the learner's file.
class MemorySettingsStore final : public SettingsStore
{
public:
    MemorySettingsStore() = default;
    explicit MemorySettingsStore(QMap<QString, QVariant> values)
        : values_(std::move(values))
    { }
    // A copy of what `other` holds under the app's setting keys.
    static std::shared_ptr<MemorySettingsStore> copyOf(const SettingsStore &other);

    QVariant value(const QString &key) const override { return values_.value(key); }
    bool contains(const QString &key) const override { return values_.contains(key); }
    void setValue(const QString &key, const QVariant &value) override { values_.insert(key, value); }

    const QMap<QString, QVariant> &values() const { return values_; }

private:
    QMap<QString, QVariant> values_;
};

// The keys of the learner's settings.
namespace SettingKeys {
inline const QString learnerLevel = QStringLiteral("learnerLevel");
inline const QString spokenLanguage = QStringLiteral("spokenLanguage");
inline const QString shareScreen = QStringLiteral("shareScreen");
inline const QString saveTranscript = QStringLiteral("saveTranscript");
inline const QString compactPanel = QStringLiteral("compactPanel");
inline const QString setupComplete = QStringLiteral("setupComplete");
} // namespace SettingKeys

} // namespace vantle
