#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace nubo {

// File work for the files that hold credentials or that another process must not be able to swap:
// folders made 0700 one component at a time, files replaced whole through a 0600 temporary file
// and a rename, reads that never follow a symlink or block on a FIFO.
namespace PrivateFiles {

struct Read
{
    enum class Status { Ok, Missing, NotRegular, TooLarge, Failed };
    Status status = Status::Failed;
    QByteArray data;
    int error = 0; // for Failed: the errno of the call that failed

    bool ok() const { return status == Status::Ok; }
};

// Reads a regular file of at most `maxBytes`. A symlink at `path` is not followed (NotRegular).
// With `tighten`, a file readable or writable by group or others is set to 0600 and a warning
// naming the file (never its content) is logged.
Read readFile(const QString &path, std::size_t maxBytes, bool tighten = false);

// Creates `path` and its missing parents; each folder created gets 0700, existing ones are kept as
// they are. On failure `error` (when given) says which folder and why.
bool ensureDirectory(const QString &path, QString *error = nullptr);

// Replaces the file at `path` with `bytes`: written to a temporary file in the same folder with
// `mode`, synced, then renamed over `path` (a symlink standing there is replaced, not followed).
// The folder must exist. On failure nothing at `path` has changed. `sync` = false skips the fsync
// for files that need not survive a power cut (the pid file).
bool writeFileAtomically(const QString &path, const QByteArray &bytes, unsigned mode = 0600,
    QString *error = nullptr, bool sync = true);

// Removes the file (or symlink) at `path`; true when nothing stands there afterwards.
bool removeFile(const QString &path);

// A regular file (symlinks followed) that may be executed by this user.
bool isExecutableFile(const QString &path);
// Why `path` is no such file, for a log ("is not executable"); empty when it is one.
QString whyNotExecutableFile(const QString &path);

} // namespace PrivateFiles
} // namespace nubo
