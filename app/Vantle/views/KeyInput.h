#pragma once

#include "text/Strings.h"

#include <QString>
#include <QStringView>

namespace vantle {

// What a typed provider key is made of before it is stored: the two trims (one decides whether
// Save may be pressed, the other what Save looks at), the offline shape check and its message.
// The settings sheet and the setup wizard both use it.
class KeyInput
{
public:
    enum class Outcome { Ok, Anthropic, WrongShape };

    // Strips the space separators (category Zs, the no-break space among them) and U+0009 from
    // both ends, not line breaks: a text of line breaks alone still enables Save.
    static QString trimForEnable(QStringView typed);
    // Strips white space and line breaks from both ends: Zs, Zl, Zp, U+0009 to U+000D and U+0085.
    static QString trimForSave(QStringView typed);
    // The shape of a key already trimmed for saving.
    static Outcome classify(QStringView trimmedKey);
    // The message for a refused key from `strings`; empty for Ok.
    static QString problem(Outcome outcome, const Strings &strings);
    // The prompt of an empty key field while no key is stored, the same in every language.
    static QString placeholder();
    // Overwrites the characters before letting go, so a key does not linger in freed memory.
    static void wipe(QString &text);
};

} // namespace vantle
