/*
 * Picks the table for a language, completes its sentences with names and numbers, and turns a
 * failure into one visible text. The builders put their argument between the two parts stored in
 * the table they are called on, so the sentences themselves stay in the tables. Failures take one
 * of two paths: a backend error is mapped by its code or kind, and any other exception is asked
 * for its own words. An exception pointer is rethrown first to reach the same paths.
 */
#include "text/Strings.h"

#include <NuboCore/AppError.h>
#include <NuboCore/BackendError.h>

#include <variant>

namespace vantle {

const Strings &Strings::forLanguage(AppLanguage language)
{
    switch (language) {
    case AppLanguage::english:
        return english();
    case AppLanguage::spanish:
        return spanish();
    case AppLanguage::portuguese:
        return portuguese();
    }
    // A value outside the enum gets the English table, so the function has a valid reference to
    // return in every case.
    return english();
}

QString Strings::list(const QStringList &items, const QString &andWord)
{
    // Below two items there is nothing to join: an empty list gives an empty string and one item
    // is returned as it is. This also guarantees that the slice below holds at least one item.
    if (items.size() < 2)
        return items.isEmpty() ? QString() : items.front();
    // For A, B, C and the word "and", the slice joins to "A, B", and the word and last item
    // complete it as "A, B and C".
    return items.sliced(0, items.size() - 1).join(QStringLiteral(", ")) + u' ' + andWord + u' '
        + items.back();
}

QString Strings::levelAccessibility(const QString &levelName) const
{
    return formats.levelAccessibility.around(levelName);
}

QString Strings::allowProjectNamed(const QString &projectName) const
{
    return formats.allowProjectNamed.around(projectName);
}

QString Strings::filesNotFound(const QString &joinedList) const
{
    return formats.filesNotFound.around(joinedList);
}

// With VS Code and Cursor, the English text begins "Extension installed in VS Code and Cursor."
// The joining word comes from the same table as the sentence, so the languages cannot mix.
QString Strings::extensionInstalled(const QStringList &editorNames) const
{
    return formats.extensionInstalled.around(list(editorNames, formats.extensionInstalledAnd));
}

QString Strings::audioUnavailable(const QString &detail) const
{
    return formats.audioUnavailable.around(detail);
}

QString Strings::updateAvailable(const QString &version) const
{
    return formats.updateAvailable.around(version);
}

QString Strings::voicePrefix(const QString &message) const
{
    return formats.voicePrefix.around(message);
}

QString Strings::noExtensionManual(const QString &folder) const
{
    return formats.noExtensionManual.around(folder);
}

QString Strings::settingsTranscriptNote(const QString &folder) const
{
    return formats.settingsTranscriptNote.around(folder);
}

QString Strings::backendNoResponse(const QString &folder) const
{
    return formats.backendNoResponse.around(folder);
}

QString Strings::extensionNoEditor(const QString &folder) const
{
    return formats.extensionNoEditor.around(folder);
}

QString Strings::setupStep(int step, int count) const
{
    // Step 2 of 6 reads "STEP 2 OF 6" in English. The spaces around the numbers belong to the
    // table texts; none are added here.
    return formats.setupStepBefore + QString::number(step) + formats.setupStepOf + QString::number(count);
}

namespace {

// May throw, for example when converting the message runs out of memory; the noexcept caller
// catches that. Codes are compared exactly, so one that is not listed falls through to the
// backend's message.
QString describeBackend(const Strings &table, const nubo::BackendError &error)
{
    if (const auto *api = error.apiPayload()) {
        const std::string &code = api->code;
        if (code == "tutor_unavailable")
            return table.errTutorUnavailable;
        if (code == "tutor_rate_limited")
            return table.errTutorBusy;
        if (code == "tutor_refused")
            return table.errTutorRefused;
        if (code == "tutor_invalid_response")
            return table.errTutorInvalid;
        if (code == "voice_unavailable")
            return table.errVoiceUnavailable;
        if (code == "unauthorized")
            return table.errUnauthorized;
        // The backend's own wording, untranslated. An envelope with nothing to show would leave the
        // learner an empty notice; it is as unexpected as an unreadable answer.
        QString message = QString::fromStdString(api->message);
        // Trimming serves the test only: a message of spaces and line breaks counts as empty,
        // while one with visible words is returned with its outer spaces intact.
        if (message.trimmed().isEmpty())
            return table.errBadResponse;
        return message;
    }
    if (std::holds_alternative<nubo::BackendError::BadResponse>(error.value()))
        return table.errBadResponse;
    if (std::holds_alternative<nubo::BackendError::Unreachable>(error.value()))
        return table.errUnreachable;
    // Every remaining kind of backend error ends here, so a new kind shows this text until it gets
    // its own test above.
    return table.errLookupLoop;
}

// Whatever describes itself: the app's own errors in the current language, anything else by its
// what() text. A failure that has no words at all still gets a visible text.
QString describeSelf(const Strings &table, const std::exception &error) noexcept
{
    // Declared outside both try blocks so that a failure in the first leaves it empty and the
    // second can still fill it.
    QString text;
    try {
        if (const auto *own = dynamic_cast<const nubo::AppError *>(&error))
            text = own->localizedDescription();
    } catch (...) { }
    // what() gets its turn when the error is no AppError, when its description is empty, or when
    // producing the description threw.
    try {
        if (text.isEmpty())
            text = QString::fromUtf8(error.what());
    } catch (...) { }
    return text.isEmpty() ? table.statusError : text;
}

} // namespace

QString Strings::describe(const std::exception &error) const noexcept
{
    // The pointer form of the cast gives null on a mismatch instead of throwing. This test has to
    // come before describeSelf, which would ask a backend error for its own words and skip the
    // mapping by code.
    if (const auto *backend = dynamic_cast<const nubo::BackendError *>(&error)) {
        try {
            return describeBackend(*this, *backend);
        } catch (...) {
            // Only running out of memory gets here; a shared copy of a table text allocates nothing.
            return errBadResponse;
        }
    }
    return describeSelf(*this, error);
}

QString Strings::describe(const std::exception_ptr &error) const noexcept
{
    try {
        // Rethrowing a null pointer is undefined, so null skips the throw and ends at statusError.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        // Caught by reference, so the dynamic type survives for the casts in the other overload.
        // Handlers are tried in order: an AppError that is also a std::exception lands here and
        // keeps what() as a second source of words.
        return describe(caught);
    } catch (const nubo::AppError &own) {
        // An AppError that is not a std::exception has no what() to fall back on, so an empty or
        // failing description leaves only statusError.
        try {
            QString text = own.localizedDescription();
            if (!text.isEmpty())
                return text;
        } catch (...) { }
    } catch (...) { }
    return statusError;
}

} // namespace vantle
