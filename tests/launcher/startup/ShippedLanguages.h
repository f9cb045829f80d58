// SPDX-License-Identifier: MIT
#pragma once

// The languages the launcher ships, for the tests that go through each of them.

#include <QString>
#include <QStringList>
#include <QTest>

namespace testsupport {

// The languages the launcher ships (dist/po/LINGUAS), set by CMake as QUILLMERE_LANGUAGES.
inline QStringList ShippedLanguages() {
    return QStringLiteral(QUILLMERE_LANGUAGES).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A row for each language, named after it, in a column "language" added first.
inline void AddLanguageRows(const QStringList& languages) {
    QTest::addColumn<QString>("language");
    for (const QString& language : languages)
        QTest::newRow(qPrintable(language)) << language;
}

} // namespace testsupport
