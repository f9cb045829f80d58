// SPDX-License-Identifier: MIT
#include "launcher/startup/Translation.h"

#include "ShippedLanguages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class tst_Translation : public QObject {
    Q_OBJECT

private slots:
    void chosenLanguage_data();
    void chosenLanguage();
    void everyShippedLanguageLoads_data();
    void everyShippedLanguageLoads();
    void noCatalogues();
};

void tst_Translation::chosenLanguage_data() {
    QTest::addColumn<QStringList>("uiLanguages"); // as QLocale::system() gives them
    QTest::addColumn<QString>("language");        // empty: the designed English texts

    QTest::newRow("C") << QStringList{"C"} << QString();
    QTest::newRow("POSIX") << QStringList{"POSIX"} << QString();
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("English") << QStringList{"en-US", "en-Latn-US"} << QString();
    QTest::newRow("German") << QStringList{"de-DE", "de-Latn-DE", "de"} << "de";
    QTest::newRow("LANGUAGE=de") << QStringList{"de", "de-Latn-DE", "de-DE"} << "de";
    QTest::newRow("Austrian German") << QStringList{"de-AT", "de-Latn-AT"} << "de";
    QTest::newRow("Canadian French") << QStringList{"fr-CA", "fr-Latn-CA"} << "fr";
    QTest::newRow("not shipped") << QStringList{"es-ES", "es-Latn-ES"} << QString();
    QTest::newRow("not shipped, then French")
        << QStringList{"es", "es-Latn-ES", "es-ES", "fr", "fr-Latn-FR", "fr-FR"} << "fr";
    QTest::newRow("English before German")
        << QStringList{"en-GB", "en-Latn-GB", "de", "de-Latn-DE", "de-DE"} << QString();
    QTest::newRow("not shipped, then English, then German")
        << QStringList{"pt-BR", "en-US", "de-DE"} << QString();
}

// The first language of the desktop's list that is shipped is the one spoken; English, C or POSIX
// before it, or no shipped language at all, keep the designed texts.
void tst_Translation::chosenLanguage() {
    QFETCH(QStringList, uiLanguages);
    QFETCH(QString, language);

    Translation translation;
    QCOMPARE(translation.Load(uiLanguages), !language.isEmpty());
    QCOMPARE(translation.Language(), language);
    // Before the application has the catalogues, the loaded one answers itself.
    const char* exitText = "Exit";
    QCOMPARE(translation.Translate("TForm1", exitText) == QLatin1String(exitText),
             language.isEmpty());
}

void tst_Translation::everyShippedLanguageLoads_data() {
    testsupport::AddLanguageRows(testsupport::ShippedLanguages());
}

// Each shipped catalogue is where the program looks for it, beside bin/, and Qt's own catalogue
// of the language comes with it: the command line's help and the standard buttons are translated
// too once the application has them.
void tst_Translation::everyShippedLanguageLoads() {
    QFETCH(QString, language);

    const QString qtCatalogue = Translation::QtFolder() + "/qtbase_" + language + ".qm";
    if (!QFileInfo::exists(qtCatalogue))
        QFAIL(qPrintable("missing: " + qtCatalogue +
                         " (Debian package qt6-translations-l10n; bash scripts/setup.sh test)"));
    QVERIFY(QFileInfo::exists(Translation::InstalledFolder() + "/quillmere-launcher_" + language +
                              ".qm"));

    const char* options = "Options:";
    const char* launch = "Launch";
    {
        Translation translation;
        QVERIFY(translation.Load({language}));
        QCOMPARE(translation.Language(), language);
        translation.Install();
        QVERIFY(QCoreApplication::translate("TForm1", launch) != QLatin1String(launch));
        QVERIFY(QCoreApplication::translate("QCommandLineParser", options) !=
                QLatin1String(options));
        QVERIFY(QCoreApplication::translate("QLineEdit", "&Undo") != QLatin1String("&Undo"));
    }
    // Gone with the object: the application is English again.
    QCOMPARE(QCoreApplication::translate("TForm1", launch), QLatin1String(launch));
    QCOMPARE(QCoreApplication::translate("QCommandLineParser", options), QLatin1String(options));
}

// Where the launcher's catalogues are missing, the designed texts stay, Qt's own included.
void tst_Translation::noCatalogues() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    Translation translation;
    QVERIFY(!translation.Load({QStringLiteral("de-DE"), QStringLiteral("de")}, empty.path()));
    QCOMPARE(translation.Language(), QString());
    translation.Install();
    QCOMPARE(QCoreApplication::translate("QCommandLineParser", "Options:"),
             QLatin1String("Options:"));
}

QTEST_GUILESS_MAIN(tst_Translation)
#include "tst_translation.moc"
