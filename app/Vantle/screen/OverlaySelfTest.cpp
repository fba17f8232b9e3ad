/*
 * Paints the same four annotations at three fixed times, each into a fresh grey image, and saves
 * the images as numbered files. The command-line entry silences the process, creates the
 * application on the offscreen platform and then runs this once.
 */
#include "screen/OverlaySelfTest.h"

#include "screen/AnnotationDrawing.h"
#include "screen/PngFile.h"
#include "screen/SelfTestRun.h"

#include <NuboCore/AppPaths.h>
#include <NuboCore/PrivateFiles.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>


namespace OverlaySelfTest {

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// At 0.35 s only the first mark is under way; at 1.1 s it is complete and the second is being
// traced; the fourth ends at 2.4 + 0.65 = 3.05 s, so at 10 s all are finished.
constexpr double kMoments[] = { 0.35, 1.1, 10 };
constexpr double kBackgroundGrey = 0.16;

AnnotationDrawing::Annotations samples()
{
    return {
        { "box", 80, 700, 520, 90, "error in the terminal" },
        { "circle", 800, 60, 90, 110, "Run button" },
        { "arrow", 300, 250, 0, 0, "this function" },
        { "label", 500, 500, 0, 0, "centre" },
    };
}

} // namespace

void run(const QString &folder)
{
    const auto annotations = samples();
    nubo::PrivateFiles::ensureDirectory(folder);
    const QColor grey = QColor::fromRgbF(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey);
    int index = 1;
    for (double moment : kMoments) {
        QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        if (!picture.isNull()) {
            picture.fill(grey);
            {
                // The inner scope ends the painter before the image is written.
                QPainter painter(&picture);
                AnnotationDrawing::paint(painter, QSizeF(kWidth, kHeight), annotations, moment);
            }
            PngFile::writeAtomically(picture, folder + QStringLiteral("/overlay-selftest-%1.png").arg(index));
        }
        // Counts skipped pictures too, so a file's number always matches its moment.
        ++index;
    }
}

void run()
{
    run(nubo::AppPaths::supportDirectory());
}

std::optional<int> runFromCommandLine(int &argc, char **argv)
{
    if (!SelfTestRun::requested(argc, argv, kSwitch))
        return std::nullopt;
    // The pictures are the only output. No display is needed.
    SelfTestRun::silenceProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    run();
    return 0;
}

} // namespace OverlaySelfTest
