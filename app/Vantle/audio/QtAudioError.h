#pragma once

#include <QString>
#include <QtMultimedia/qaudio.h>

// A Qt Multimedia error as the app reports it everywhere: "QAudio <number> <name>".
QString describeAudioError(QAudio::Error error);
