/*
 * Writes solid-colour pictures through PngFile::writeAtomically into temporary folders, then reads
 * the files back to check what a write replaces, what it leaves alone and when it reports failure.
 */
#include "screen/PngFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One colour fills all 40 by 30 pixels, so reading a single one, such as (5, 5), tells which write
// a file came from.
QImage picture(QColor colour)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(PngFile, ReplacesWhatStandsAtTheNameWithoutFollowingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ui-selftest-1.png"));

    ASSERT_TRUE(PngFile::writeAtomically(picture(Qt::red), path));
    ASSERT_TRUE(PngFile::writeAtomically(picture(Qt::blue), path));
    EXPECT_EQ(QImage(path).pixelColor(5, 5), QColor(Qt::blue));

    // A link planted at the name, pointing at a file of the learner's.
    const QString victim = dir.filePath(QStringLiteral("notes.txt"));
    QFile notes(victim);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("keep me");
    notes.close();
    const QString linked = dir.filePath(QStringLiteral("ui-selftest-2.png"));
    ASSERT_TRUE(QFile::link(victim, linked));
    ASSERT_TRUE(PngFile::writeAtomically(picture(Qt::green), linked));
    // The colour check below would also pass through a link, so the link itself must be gone.
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(QImage(linked).pixelColor(5, 5), QColor(Qt::green));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("keep me"));

    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(PngFile, FailsWithoutTheFolderOrAPicture)
{
    QTemporaryDir dir;
    EXPECT_FALSE(PngFile::writeAtomically(picture(Qt::red), dir.filePath(QStringLiteral("missing/a.png"))));
    EXPECT_FALSE(PngFile::writeAtomically(QImage(), dir.filePath(QStringLiteral("a.png"))));
    // A failed write must not leave an empty file at the name.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.png"))));
}
