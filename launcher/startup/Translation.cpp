// SPDX-License-Identifier: MIT
#include "launcher/startup/Translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

namespace {

// Whether tag asks for the designed texts: an English one, or the C and POSIX locales.
bool Designed(const QString& tag) {
    if (tag == QLatin1String("C") || tag == QLatin1String("POSIX"))
        return true;
    const QLocale::Language language = QLocale(tag).language();
    return language == QLocale::English || language == QLocale::C;
}

// The catalogue names that serve tag, most particular first: "de-Latn-AT" is served by de_Latn_AT,
// de_Latn and de.
QStringList Candidates(const QString& tag) {
    QString name = tag;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    QStringList names;
    while (!name.isEmpty()) {
        names << name;
        const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
        name.truncate(cut < 0 ? 0 : cut);
    }
    return names;
}

// A catalogue loaded from folder/prefix<name>.qm, for the first of names that is there.
std::unique_ptr<QTranslator> LoadFirst(const QString& folder, const QString& prefix,
                                       const QStringList& names, QString* loaded = nullptr) {
    for (const QString& name : names) {
        const QString file = folder + QLatin1Char('/') + prefix + name + QLatin1String(".qm");
        if (!QFileInfo::exists(file))
            continue;
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(file))
            continue;
        if (loaded)
            *loaded = name;
        return translator;
    }
    return nullptr;
}

} // namespace

QString Translation::InstalledFolder() {
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QDir::cleanPath(QFileInfo(program).path() +
                           QLatin1String("/../share/quillmere-launcher/translations"));
}

QString Translation::QtFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool Translation::Load(const QStringList& uiLanguages, const QString& folder,
                       const QString& qtFolder) {
    for (const QString& tag : uiLanguages) {
        if (Designed(tag))
            return false;
        const QStringList names = Candidates(tag);
        QString name;
        std::unique_ptr<QTranslator> own =
            LoadFirst(folder.isEmpty() ? InstalledFolder() : folder,
                      QStringLiteral("quillmere-launcher_"), names, &name);
        if (!own)
            continue;
        Own = std::move(own);
        LanguageName = name;
        Qt = LoadFirst(qtFolder.isEmpty() ? QtFolder() : qtFolder, QStringLiteral("qtbase_"),
                       Candidates(name));
        return true;
    }
    return false;
}

void Translation::Install() const {
    // The last installed is asked first: the launcher's own texts before Qt's.
    if (Qt)
        QCoreApplication::installTranslator(Qt.get());
    if (Own)
        QCoreApplication::installTranslator(Own.get());
}

QString Translation::Translate(const char* context, const char* source) const {
    QString text;
    if (Own)
        text = Own->translate(context, source);
    return text.isEmpty() ? QString::fromUtf8(source) : text;
}
