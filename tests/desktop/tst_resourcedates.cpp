// SPDX-License-Identifier: MIT
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QTimeZone>
#include <QtTest>

// The resources embedded in the program (its pictures and icon, and whatever is embedded later)
// are dated as the build dates everything it makes: SOURCE_DATE_EPOCH when configuring, or else
// the release's date. rcc would otherwise write each file's own time, and two builds of the same
// sources, checked out at different times, would differ.
class tst_ResourceDates : public QObject {
    Q_OBJECT

private slots:
    void everyResourceHasTheBuildsDate() {
        const QDateTime expected =
            QDateTime::fromSecsSinceEpoch(QUILLMERE_SOURCE_DATE_EPOCH, QTimeZone::utc());
        QStringList resources;
        QDirIterator files(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.startsWith(QStringLiteral(":/qt-project.org/")) ||
                path.startsWith(QStringLiteral(":/qpdf/")))
                continue; // Qt's own, dated by Qt's build
            resources << path;
            const QDateTime date = QFileInfo(path).lastModified().toUTC();
            QVERIFY2(date == expected, qPrintable(QStringLiteral("%1 is dated %2, not %3")
                                                      .arg(path, date.toString(Qt::ISODate),
                                                           expected.toString(Qt::ISODate))));
        }
        QVERIFY2(resources.contains(QStringLiteral(":/banner.jpg")),
                 qPrintable(QStringLiteral("the program's pictures are not among the resources: ") +
                            resources.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(tst_ResourceDates)
#include "tst_resourcedates.moc"
