/*
 * Checks the app's texts in English, Spanish and Portuguese, and the tags, names and flags of
 * those languages. Plain texts are listed through the Qt meta-object, so the general rules
 * (present, trimmed, translated, typographic, worded for Linux, persona with its article) run over
 * whole tables. Texts built from arguments are not in that list and are called one by one. Other
 * tests pin exact wordings, and the last two cover the language functions. One test changes the
 * process-wide default locale and sets it to C at its end.
 */
#include "text/Strings.h"
#include "text/AppLanguage.h"

#include <QLocale>
#include <QMetaProperty>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace Qt::Literals::StringLiterals;
using vantle::AppLanguage;
using vantle::Strings;

namespace {

// The name serves failure messages only; the checks use the enum value.
struct Language
{
    AppLanguage language;
    const char *name;
};
const Language kLanguages[] = { { AppLanguage::english, "english" }, { AppLanguage::spanish, "spanish" },
    { AppLanguage::portuguese, "portuguese" } };

// Every text field with its name, read through the gadget's properties so no field can be missed.
std::vector<std::pair<QString, QString>> textFields(const Strings &table)
{
    // The order comes from the one meta-object shared by the tables, so index i is the same field
    // in each language's list. TablesAreDistinctTranslations relies on that to compare them.
    std::vector<std::pair<QString, QString>> fields;
    const QMetaObject &meta = Strings::staticMetaObject;
    // Starting at propertyOffset leaves out properties inherited from a base, if there are some.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        // A property that cannot be turned into a string comes out empty here, and the
        // completeness test then reports it by name.
        fields.emplace_back(QString::fromLatin1(property.name()), property.readOnGadget(&table).toString());
    }
    return fields;
}

// Gives UTF-8, which the byte comparisons below need and which keeps accented text readable in
// failure messages.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

TEST(Strings, EveryTextIsPresentInEveryLanguage)
{
    for (const Language &row : kLanguages) {
        SCOPED_TRACE(row.name);
        const Strings &table = Strings::forLanguage(row.language);
        const auto fields = textFields(table);
        // With an empty list the loop below would pass without checking anything, so a short list
        // ends the test here.
        ASSERT_GT(fields.size(), 100u);
        for (const auto &[name, text] : fields) {
            EXPECT_FALSE(text.trimmed().isEmpty()) << name.toStdString();
            EXPECT_EQ(text, text.trimmed()) << name.toStdString();
        }
        // Functions that take arguments are not properties, so textFields does not see them. A new
        // one has to be added to this list by hand.
        for (const QString &built : { table.levelAccessibility(u"x"_s), table.allowProjectNamed(u"x"_s),
                 table.filesNotFound(u"x"_s), table.extensionInstalled({ u"x"_s }),
                 table.audioUnavailable(u"x"_s), table.voicePrefix(u"x"_s), table.setupStep(1, 2),
                 table.updateAvailable(u"x"_s), table.noExtensionManual(u"x"_s),
                 table.settingsTranscriptNote(u"x"_s), table.extensionNoEditor(u"x"_s) }) {
            // The argument "x" is one character long, so a size above 3 shows that there is text
            // around it and not just the argument handed back.
            EXPECT_GT(built.size(), 3) << utf8(built);
        }
    }
}

TEST(Strings, TablesAreDistinctTranslations)
{
    // A copy-paste of one table into another would still pass the completeness check.
    const auto english = textFields(Strings::english());
    const auto spanish = textFields(Strings::spanish());
    const auto portuguese = textFields(Strings::portuguese());
    int sameAsEnglish = 0;
    for (size_t i = 0; i < english.size(); ++i) {
        // A field counts once even when both translations equal the English. Spanish and
        // Portuguese may match each other freely, as with "Voz: " in both.
        if (spanish[i].second == english[i].second || portuguese[i].second == english[i].second)
            ++sameAsEnglish;
    }
    // Only names and codes read the same (EDITOR, ERROR, nubo).
    EXPECT_LE(sameAsEnglish, 5);
}

TEST(Strings, FunctionsInsertTheirArguments)
{
    // The default locale belongs to the whole process, so the change reaches every later use of it
    // until the reset at the end of this test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // would group digits: 12.345
    struct Row
    {
        AppLanguage language;
        const char16_t *level;
        const char16_t *project;
        const char16_t *notFound;
        const char16_t *audio;
        const char16_t *voice;
        const char16_t *step;
        const char16_t *bigStep;
    };
    // Only the frame is translated: "Beginner" and "no device" come back as passed in, in all
    // three languages. The closing full stop belongs to the table's text, not to the argument.
    const Row rows[] = {
        { AppLanguage::english, u"Level: Beginner", u"Allow reading “shop”",
            u"Not found in the project: a.py, b.py.", u"Could not open the microphone (no device).",
            u"Voice: hi", u"STEP 3 OF 7", u"STEP 1000 OF 12345" },
        { AppLanguage::spanish, u"Nivel: Beginner", u"Permitir leer “shop”",
            u"No se encontró en el proyecto: a.py, b.py.", u"No se pudo abrir el micrófono (no device).",
            u"Voz: hi", u"PASO 3 DE 7", u"PASO 1000 DE 12345" },
        { AppLanguage::portuguese, u"Nível: Beginner", u"Permitir ler “shop”",
            u"Não encontrei no projeto: a.py, b.py.", u"Não consegui abrir o microfone (no device).",
            u"Voz: hi", u"PASSO 3 DE 7", u"PASSO 1000 DE 12345" },
    };
    for (const Row &row : rows) {
        const Strings &table = Strings::forLanguage(row.language);
        EXPECT_EQ(table.levelAccessibility(u"Beginner"_s), QString::fromUtf16(row.level));
        EXPECT_EQ(table.allowProjectNamed(u"shop"_s), QString::fromUtf16(row.project));
        EXPECT_EQ(table.filesNotFound(u"a.py, b.py"_s), QString::fromUtf16(row.notFound));
        EXPECT_EQ(table.audioUnavailable(u"no device"_s), QString::fromUtf16(row.audio));
        EXPECT_EQ(table.voicePrefix(u"hi"_s), QString::fromUtf16(row.voice));
        EXPECT_EQ(table.setupStep(3, 7), QString::fromUtf16(row.step));
        // Both numbers are large enough to be grouped: formatted by the German default they would
        // read 1.000 and 12.345 and fail here.
        EXPECT_EQ(table.setupStep(1000, 12345), QString::fromUtf16(row.bigStep));
    }
    // Arguments are inserted as they are, never read as placeholders.
    EXPECT_EQ(Strings::english().voicePrefix(u"%1 %2"_s), u"Voice: %1 %2"_s);
    // The EXPECT checks above carry on after a failure, so this line is still reached. An ASSERT
    // in their place could leave the German locale set for later tests.
    QLocale::setDefault(QLocale::c());
}

TEST(Strings, ListJoinsWithTheLanguagesWord)
{
    // The word stands only between the last two items, with no comma before it: one item gives
    // itself, two give "a and b", three give "a, b and c". No items give an empty string.
    EXPECT_EQ(Strings::list({}, u"and"_s), QString());
    EXPECT_EQ(Strings::list({ u"VS Code"_s }, u"and"_s), u"VS Code"_s);
    EXPECT_EQ(Strings::list({ u"a"_s, u"b"_s }, u"and"_s), u"a and b"_s);
    EXPECT_EQ(Strings::list({ u"VS Code"_s, u"Cursor"_s, u"Windsurf"_s }, u"and"_s),
        u"VS Code, Cursor and Windsurf"_s);

    // The same three names pass through each table to show that it joins them with its own word:
    // and, y, e.
    const QStringList three { u"VS Code"_s, u"Cursor"_s, u"Windsurf"_s };
    EXPECT_EQ(Strings::english().extensionInstalled(three),
        u"Extension installed in VS Code, Cursor and Windsurf. If the editor does not connect in a few "
        u"seconds, "
        u"run “Developer: Reload Window” in it."_s);
    EXPECT_TRUE(Strings::spanish().extensionInstalled(three).startsWith(
        u"Extensión instalada en VS Code, Cursor y Windsurf. "_s));
    EXPECT_TRUE(Strings::portuguese().extensionInstalled(three).startsWith(
        u"Extensão instalada no VS Code, Cursor e Windsurf. "_s));
    EXPECT_TRUE(Strings::english().extensionInstalled({}).startsWith(u"Extension installed in . If"_s));
    EXPECT_TRUE(Strings::english()
                    .extensionInstalled({ u"Cursor"_s })
                    .startsWith(u"Extension installed in Cursor. "_s));
}

TEST(Strings, TypographicCharactersAreExactBytes)
{
    // Written as UTF-8 bytes, so a straight quote or three dots cannot pass for the real
    // character. Each stands in a string of its own because a hex escape would swallow a following
    // letter from a to f.
    const std::string ellipsis = "\xE2\x80\xA6", open = "\xE2\x80\x9C", close = "\xE2\x80\x9D",
                      apostrophe = "\xE2\x80\x99";
    EXPECT_EQ(utf8(Strings::english().captionStarting), "starting" + ellipsis);
    EXPECT_EQ(utf8(Strings::spanish().captionListening), "escuchando" + ellipsis);
    EXPECT_EQ(utf8(Strings::portuguese().composerPlaceholder), "Pergunte ao nubo" + ellipsis);
    EXPECT_EQ(utf8(Strings::english().setupDoneTitle), "You" + apostrophe + "re all set");
    EXPECT_EQ(
        utf8(Strings::english().allowProjectNamed(u"shop"_s)), "Allow reading " + open + "shop" + close);
    EXPECT_EQ(utf8(Strings::english().setupKeyLooksWrong),
        "That does not look like an OpenAI API key. It usually starts with " + open + "sk-" + close + ".");
    EXPECT_EQ(utf8(Strings::english().emptyTranscript),
        "Try: " + open + "why doesn" + apostrophe + "t this function return anything?" + close + ", " + open
            + "open the routes file" + close + " or " + open + "what is this error in the terminal?" + close);
    for (const Language &row : kLanguages) {
        const std::string installed
            = utf8(Strings::forLanguage(row.language).extensionInstalled({ u"Cursor"_s }));
        // The editor's command keeps its English name in every language, inside curly quotes.
        EXPECT_NE(installed.find(open + "Developer: Reload Window" + close), std::string::npos) << row.name;
        // Three dots where an ellipsis belongs would be a plain-ASCII slip; the editor's own command names
        // (Install from VSIX...) are the only place they may appear.
        for (const auto &[name, text] : textFields(Strings::forLanguage(row.language))) {
            // The allowed name is cut from a copy first, so "Install from VSIX..." leaves "Install
            // from " and passes, while three dots elsewhere still fail.
            EXPECT_FALSE(QString(text).remove(u"VSIX..."_s).contains(u"..."_s)) << name.toStdString();
            EXPECT_FALSE(text.contains(u'"')) << name.toStdString();
        }
    }
}

TEST(Strings, LinuxWording)
{
    // These are matched with case and also inside longer words, so "Mac" would reject "Machine"
    // too. The space after "make " lets "makes" through but not "make it".
    const char16_t *const macOnly[] = { u"⌃", u"⌥", u"Mac", u"Keychain", u"System Settings",
        u"Application Support", u"make ", u".app", u"Ajustes del Sistema", u"Configurações do Sistema" };
    // The modifier keys read the same in each language; only the name of the space bar is
    // translated.
    const struct
    {
        AppLanguage language;
        const char16_t *hotKey;
    } rows[] = { { AppLanguage::english, u"Ctrl+Alt+Space" }, { AppLanguage::spanish, u"Ctrl+Alt+Espacio" },
        { AppLanguage::portuguese, u"Ctrl+Alt+Espaço" } };
    for (const auto &row : rows) {
        const Strings &table = Strings::forLanguage(row.language);
        for (const auto &[name, text] : textFields(table)) {
            for (const char16_t *word : macOnly)
                EXPECT_FALSE(text.contains(QString::fromUtf16(word)))
                    << name.toStdString() << ": " << utf8(text);
        }
        const QString hotKey = QString::fromUtf16(row.hotKey);
        for (const QString &text : { table.captionIdle, table.talkHelp, table.endHelp, table.menuTalk,
                 table.miniIdle, table.miniLive, table.setupDoneBody })
            EXPECT_TRUE(text.contains(hotKey)) << utf8(text);
        // The folders are the ones the app really uses, put in by the caller.
        for (const QString &note : { table.settingsTranscriptNote(u"/srv/data/Vantle/transcripts"_s),
                 table.backendNoResponse(u"/srv/data/Vantle/transcripts"_s),
                 table.noExtensionManual(u"/srv/data/Vantle/transcripts"_s),
                 table.extensionNoEditor(u"/srv/data/Vantle/transcripts"_s) }) {
            // The leading space requires the path to follow a blank, so it may not be glued to a
            // word or put straight after a quote mark.
            EXPECT_TRUE(note.contains(u" /srv/data/Vantle/transcripts"_s)) << utf8(note);
            // The path passed in does not contain this piece, so a hit means a folder is written
            // into the text itself.
            EXPECT_FALSE(note.contains(u"share/vantle"_s)) << utf8(note);
        }
        EXPECT_TRUE(table.noExtensionManual(u"/f"_s).contains(u"vantle.vsix"_s));
        EXPECT_TRUE(table.extensionNoEditor(u"/f"_s).contains(u"vantle.vsix"_s));
    }
}

TEST(Strings, PersonaTakesItsArticleInRunningText)
{
    // "nubo" is a name with an article in running text: the nubo, el nubo (al, del), o nubo (ao, do, no).
    const struct
    {
        // The group before the article makes it a word of its own, and the lookahead after the
        // name keeps nubo-backend out.
        AppLanguage language;
        const char *pattern;
    } rows[] = { { AppLanguage::english, R"((^|\W)(the|The) nubo(?![\w-]))" },
        { AppLanguage::spanish, R"((^|\W)(el|El|al|del) nubo(?![\w-]))" },
        { AppLanguage::portuguese, R"((^|\W)(o|O|ao|do|no) nubo(?![\w-]))" } };
    // The program nubo-backend is not the persona.
    const QRegularExpression persona(
        uR"((?<![\w-])nubo(?![\w-]))"_s, QRegularExpression::CaseInsensitiveOption);
    for (const auto &row : rows) {
        const QRegularExpression withArticle(QString::fromLatin1(row.pattern));
        for (const auto &[name, text] : textFields(Strings::forLanguage(row.language))) {
            // This field is exempt from the article rule by its property name, so renaming the
            // field brings it under the check.
            if (name == u"speakerNubo"_s)
                continue;
            // Every match with an article is also a mention, so equal counts mean that no mention
            // lacks one; a text without the name gives 0 and 0. Mentions ignore case but the
            // article patterns do not, so "the Nubo" counts 1 against 0 and fails.
            qsizetype mentions = 0, articled = 0;
            for (auto it = persona.globalMatch(text); it.hasNext(); it.next())
                ++mentions;
            for (auto it = withArticle.globalMatch(text); it.hasNext(); it.next())
                ++articled;
            EXPECT_EQ(mentions, articled) << name.toStdString() << ": " << utf8(text);
        }
    }
}

TEST(Strings, TheFixedTranslationsAreUsed)
{
    // Pinned word for word: a reworded translation fails here even if it passes all the general
    // checks above.
    EXPECT_EQ(Strings::spanish().statusReady, u"LISTO"_s);
    EXPECT_EQ(Strings::portuguese().statusReady, u"PRONTO"_s);
    EXPECT_EQ(Strings::portuguese().statusLive, u"EM CONVERSA"_s);
    EXPECT_EQ(Strings::portuguese().captionGoAhead, u"pode falar"_s);
    EXPECT_EQ(Strings::spanish().speakerYou, u"tú"_s);
    EXPECT_EQ(
        Strings::spanish().errTutorInvalid, u"El nubo dio una respuesta inservible. Inténtalo de nuevo."_s);
    EXPECT_EQ(
        Strings::portuguese().errUnauthorized, u"O backend do nubo recusou o app. Reinicie o Vantle."_s);
}

TEST(AppLanguage, OnlyExactTagsNameALanguage)
{
    // Nothing is trimmed, case-folded or guessed: "es" does not fall back to Spanish, "pt-PT" is
    // not taken for "pt-BR", and an underscore does not stand for the hyphen.
    const struct
    {
        const char *tag;
        std::optional<AppLanguage> language;
    } rows[] = {
        { "en-US", AppLanguage::english },
        { "es-ES", AppLanguage::spanish },
        { "pt-BR", AppLanguage::portuguese },
        { "es", std::nullopt },
        { "es-es", std::nullopt },
        { "ES-ES", std::nullopt },
        { "", std::nullopt },
        { " es-ES", std::nullopt },
        { "es-ES\n", std::nullopt },
        { "pt-PT", std::nullopt },
        { "en_US", std::nullopt },
    };
    for (const auto &row : rows)
        EXPECT_EQ(vantle::appLanguageFromTag(QString::fromUtf8(row.tag)), row.language) << row.tag;
    // Round trip: a language whose own tag is not recognised when read back fails here.
    for (AppLanguage language : vantle::allAppLanguages)
        EXPECT_EQ(vantle::appLanguageFromTag(vantle::languageTag(language)), language);
    // Fixes the two ends of the list, so a language added before English or after Portuguese has
    // to change these lines.
    EXPECT_EQ(vantle::allAppLanguages.front(), AppLanguage::english);
    EXPECT_EQ(vantle::allAppLanguages.back(), AppLanguage::portuguese);
}

TEST(AppLanguage, NamesAndFlagsAreTheLanguagesOwn)
{
    struct Row
    {
        vantle::AppLanguage language;
        const char *name;
        // A flag is a pair of regional indicator symbols, one for each letter of the country code,
        // counted from A at 0x1F1E6. 0x1F1FA is 20 further, which is U, and 0x1F1F8 is 18 further,
        // which is S: together US.
        char32_t first, second;
        const char *code;
    };
    for (const Row &row : { Row { vantle::AppLanguage::english, "English", 0x1F1FA, 0x1F1F8, "US" },
             Row { vantle::AppLanguage::spanish, "Espa\u00F1ol", 0x1F1EA, 0x1F1F8, "ES" },
             Row { vantle::AppLanguage::portuguese, "Portugu\u00EAs", 0x1F1E7, 0x1F1F7, "BR" } }) {
        EXPECT_EQ(vantle::nativeLanguageName(row.language), QString::fromUtf8(row.name));
        // Each symbol takes two UTF-16 units, so the flag is compared as whole code points.
        // Comparing the full list also rejects extra characters around the pair.
        EXPECT_EQ(vantle::languageFlag(row.language).toUcs4(), QList<uint>({ uint(row.first), uint(row.second) }));
        EXPECT_EQ(vantle::languageCountryCode(row.language), QString::fromLatin1(row.code));
    }
}
