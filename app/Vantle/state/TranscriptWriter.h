#pragma once
// Appends the conversation's entries to one Markdown file per UTC day in the transcripts folder.
// Each entry is opened, appended with one write and closed on its own; nothing is buffered, and a
// file-system failure only loses that entry, with one warning per day file for the whole process
// (writers are made per entry). An entry cut short is cut back out, so the file always ends with a
// whole entry and the next one starts on its own line. The day's file is never reached through a
// symlink. Whether saving is on is the caller's business.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>

namespace vantle {

class TranscriptWriter
{
public:
    using Clock = std::function<QDateTime()>;

    // The labels, the same in every interface language.
    static constexpr QStringView kLearner = u"**You**";
    static constexpr QStringView kNubo = u"**Nubo**";
    static constexpr QStringView kTutorLog = u"_tutor_";

    // The clock, zone and locale stand in for the system's (the learner's own settings, not the app's
    // interface language): an empty clock reads the system time, an invalid zone is the system's.
    explicit TranscriptWriter(
        QString folder, Clock now = {}, QTimeZone zone = {}, QLocale locale = QLocale::system());

    // `label (time): text` and a blank line, at the end of the day's file, `text` as `fileText`
    // gives it. Never fails outwards.
    void append(QStringView label, const QString &text) const;

    // `text` as an entry holds it: without the controls and direction overrides that would hide or
    // reorder what the file shows, and with every later line that would read as an entry's header
    // escaped, so a reply or a paste cannot forge an entry of the learner.
    static QString fileText(QString text);

    // "YYYY-MM-DD.md" of the UTC date of `moment`.
    static QString dayFileName(const QDateTime &moment);
    // The locale's long time format without its time-zone field: hours, minutes, seconds, no date.
    static QString timeFormat(const QLocale &locale);
    // `format` without its zone fields (`t` outside quotes), with the brackets around one and the
    // spaces that set it off.
    static QString withoutZone(const QString &format);

    QString folder() const { return m_folder; }

private:
    QString m_folder;
    Clock m_now;
    QTimeZone m_zone;
    QLocale m_locale;
    // The locale's long time format without its zone, worked out once.
    QString m_timeFormat;
};

} // namespace vantle
