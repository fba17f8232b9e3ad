#pragma once
// The private home a program bench starts `vantle` in, as a learner who finished setup has it.

#include <NuboCore/KeyStore.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace benchhome {

// The key in its private file (the runs see no keyring), `settings` as the settings file and a
// runtime folder only the learner may enter; nothing when any of it could not be written.
inline std::unique_ptr<QTemporaryDir> learnerHome(const QByteArray &settings)
{
    auto home = std::make_unique<QTemporaryDir>();
    const bool keyStored
        = nubo::KeyStore::saveFile(nubo::APIKeys { QStringLiteral("sk-bench-abcdefghijklmnopqrstuvwxyz") },
            home->path() + QStringLiteral("/data/Vantle/api-keys.json"));
    QDir().mkpath(home->path() + QStringLiteral("/config/Vantle"));
    QDir().mkpath(home->path() + QStringLiteral("/runtime"));
    QFile::setPermissions(
        home->path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(home->path() + QStringLiteral("/config/Vantle/settings.json"));
    const bool written = file.open(QIODevice::WriteOnly) && file.write(settings) > 0;
    return keyStored && written ? std::move(home) : nullptr;
}

} // namespace benchhome
