// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

// The launcher's language. The desktop names the languages its user reads, in order of
// preference, as Qt reads them from LANGUAGE, LC_ALL, LC_MESSAGES and LANG
// (QLocale::system().uiLanguages()). The launcher speaks the first of them it is translated into,
// with Qt's own catalogue of that language for Qt's texts (standard buttons, the editable lists'
// context menu, the command line's help). English, C and POSIX, met first, and a list without a
// shipped language keep the designed English texts: nothing is looked up or loaded then.
class Translation {
public:
    // The launcher's catalogues as the build and the installation place them: beside the
    // program's folder (bin/ or games/), in share/quillmere-launcher/translations.
    static QString InstalledFolder();
    // Qt's own catalogues (Debian's qt6-translations-l10n).
    static QString QtFolder();

    // Loads the catalogue of the first language of uiLanguages (tags such as "de-DE", "fr",
    // "en-GB", "C") that folder holds as quillmere-launcher_<tag>.qm, a tag without its region
    // and script standing in ("de" for "de-AT"), and Qt's catalogue qtbase_<tag>.qm of the same
    // language from qtFolder where there is one. Returns false, loading nothing, when English, C
    // or POSIX comes first or no language is shipped; folders empty: InstalledFolder() and
    // QtFolder(), found only when a language other than English is asked for.
    bool Load(const QStringList& uiLanguages, const QString& folder = QString(),
              const QString& qtFolder = QString());

    // The language loaded ("de", "fr"), empty for the designed English texts.
    QString Language() const { return LanguageName; }

    // Hands the catalogues to the application, which must exist, so that every text made from
    // then on (tr(), the window's design, Qt's own) is in the language loaded.
    void Install() const;

    // A text in the language loaded, before the application exists (after it, tr() serves).
    QString Translate(const char* context, const char* source) const;

private:
    QString LanguageName;
    std::unique_ptr<QTranslator> Own;
    std::unique_ptr<QTranslator> Qt;
};
