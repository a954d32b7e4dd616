/*
 * Checks that the window's texts turn German once the app's translations are installed, that
 * English needs none, and that the German file covers the sources. The first two tests ask
 * ViewText for texts with and without a Translations object alive on the application. The last
 * runs lupdate on a copy of the translation file and reads the result as XML.
 */
#include "app/Translations.h"

#include "ui/ViewText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace pixmoth;
using Phase = recording::RecordingEngine::Phase;

namespace {

const QLocale german(QLocale::German, QLocale::Germany);

// The capture manager speaks English; the window says it in the user's language, names and
// the framework's own words left as they are.
TEST(TranslationsTest, StatusTextsReadInTheWindowsLanguage)
{
    // Both strings are UTF-8 in the source, hence fromUtf8 wherever they are compared.
    struct Case {
        const char* status;
        const char* german;
    };
    // A status is matched as a pattern with a name or reason inside it. The device called "Found 2
    // devices" shows that a name is not translated even when it reads like a status, and the last
    // row that an unknown status passes through unchanged.
    const Case cases[] = {
        { "Looking for devices…", "Suche nach Geräten …" },
        { "Found Pixel 7", "Pixel 7 gefunden" },
        { "Found 3 devices", "3 Geräte gefunden" },
        { "Mirroring Found 2 devices", "Found 2 devices wird gespiegelt" },
        { "This device can't be mirrored", "Dieses Gerät lässt sich nicht spiegeln" },
        { "Couldn't start mirroring: the device is in use by another program",
            "Spiegelung konnte nicht starten: das Gerät wird von einem anderen Programm benutzt" },
        { "Couldn't start mirroring: you don't have permission to use /dev/video2; add yourself to the video group",
            "Spiegelung konnte nicht starten: Sie dürfen /dev/video2 nicht benutzen; treten Sie der Gruppe „video“ "
            "bei" },
        { "Couldn't start mirroring: Internal data stream error.",
            "Spiegelung konnte nicht starten: Internal data stream error." },
        { "Unlock Pixel 7 and allow USB debugging", "Entsperren Sie Pixel 7 und erlauben Sie USB-Debugging" },
        { "Unlock the phone and allow USB debugging", "Entsperren Sie das Telefon und erlauben Sie USB-Debugging" },
        { "Couldn't start mirroring: the phone stopped sending its screen",
            "Spiegelung konnte nicht starten: das Telefon sendet seinen Bildschirm nicht mehr" },
        { "Couldn't start mirroring: the phone cannot be reached through adb",
            "Spiegelung konnte nicht starten: das Telefon ist über adb nicht erreichbar" },
        { "Something else", "Something else" },
    };
    ui::ViewText texts;
    texts.setLocale(german);
    // The German locale alone changes no status: without installed translations the English comes
    // back.
    for (const Case& c : cases)
        EXPECT_EQ(texts.statusText(QString::fromUtf8(c.status)), QString::fromUtf8(c.status)) << c.status;

    // The same ViewText now answers in German, so it looks its texts up when asked and keeps none
    // from the first loop. The object stays alive to the end of the test, as the checks below
    // depend on it.
    const app::Translations translations(*QCoreApplication::instance(), german);
    ASSERT_TRUE(translations.hasOwnTexts());
    for (const Case& c : cases)
        EXPECT_EQ(texts.statusText(QString::fromUtf8(c.status)), QString::fromUtf8(c.german)) << c.status;
    // These texts are the window's own, not the capture manager's. The 65 seconds read 1:05, and
    // the shortcut takes the German key name Strg.
    EXPECT_EQ(texts.recordCommandTitle(Phase::idle), QStringLiteral("Aufnahme starten"));
    EXPECT_EQ(texts.statusLine(Phase::recording, 65, true), QString::fromUtf8("Aufnahme · 1:05"));
    EXPECT_EQ(texts.recordCaption(Phase::idle, 0), QStringLiteral("Aufnehmen  Strg+R"));
}

TEST(TranslationsTest, EnglishNeedsNoTranslation)
{
    const app::Translations translations(
        *QCoreApplication::instance(), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(translations.hasOwnTexts());
    EXPECT_EQ(ui::ViewText().recordCommandTitle(Phase::idle), QStringLiteral("Start Recording"));
}

// lupdate, run over the sources, finds no text the German file lacks or leaves unfinished.
TEST(TranslationsTest, TheGermanTranslationIsComplete)
{
    const QString lupdate = QStringLiteral(PIXMOTH_LUPDATE);
    if (!QFileInfo(lupdate).isExecutable())
        GTEST_SKIP() << "lupdate is not installed";
    // lupdate writes into the file it is given, so it gets a copy and the source tree stays as it
    // was.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("pixmoth-mirror_de.ts"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PIXMOTH_SOURCE_DIR "/translations/pixmoth-mirror_de.ts"), copy));
    QProcess run;
    // Texts new in the sources are added to the copy as unfinished entries, which the loop below
    // then finds. Entries whose text has left the sources are dropped, so they cannot count as
    // untranslated.
    run.start(lupdate,
        { QStringLiteral(PIXMOTH_SOURCE_DIR "/src"), QStringLiteral("-no-obsolete"), QStringLiteral("-locations"),
            QStringLiteral("none"), QStringLiteral("-ts"), copy });
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString source;
    QStringList untranslated;
    int messages = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Within a message the source comes before its translation, so this still holds the
        // matching English text when the translation is read.
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
            ++messages;
        } else if (xml.name() == QLatin1String("translation")) {
            // A finished translation carries no type attribute; lupdate marks an open one as
            // unfinished.
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            // Plural translations keep their forms in child elements, which the default reading
            // mode would report as an error.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!type.isEmpty() || text.isEmpty())
                untranslated << source;
        }
    }
    // The loop also ends at a parse error, so without this check a file broken halfway could pass
    // as complete.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Guards against an empty result: with no messages read, the list of untranslated texts would
    // be empty too.
    EXPECT_GT(messages, 50);
    EXPECT_EQ(untranslated, QStringList());
}

} // namespace
