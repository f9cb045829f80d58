// SPDX-License-Identifier: MIT
// The window in every language the launcher ships and in the pseudo-language (every text given
// accented letters and made about 40 % longer, made by translations/pseudo-language.py): every
// text a person reads is translated, each fits the room the design gives it, the window keeps its
// designed geometry, and Launch writes the very bytes it writes in English.
#include "launcher/window/LauncherMain.h"

#include "EngineFolder.h"
#include "ShippedLanguages.h"

#include "core/files/FileTrust.h"
#include "launcher/startup/Translation.h"
#include "launcher/window/Messages.h"

#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabBar>
#include <QTranslator>
#include <QtTest>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

using testsupport::EngineFolder;

namespace {

const QString Pseudo = QStringLiteral("pseudo");

// A language spoken while the object lives: a shipped one, loaded as the program loads it, the
// pseudo-language, or English (empty), which loads nothing.
class Speaking {
public:
    explicit Speaking(const QString& language) {
        if (language == Pseudo) {
            loaded = PseudoLanguage.load(QStringLiteral(PSEUDO_QM)) &&
                     QCoreApplication::installTranslator(&PseudoLanguage);
        } else if (!language.isEmpty()) {
            loaded = Catalogues.Load({language}) && Catalogues.Language() == language;
            Catalogues.Install();
        }
    }
    bool loaded = true;

private:
    Translation Catalogues;
    QTranslator PseudoLanguage;
};

struct Box {
    QString text;
    QString informative;
    QString caption;
};

// Stands in for the message boxes, standard error and the process start; the settings file is
// the real one of a scratch engine folder, and the save's verdict on it is exposure's.
struct Recorder {
    QList<Box> boxes;
    QStringList errors;
    // Plans an entry; the real save's when not set.
    std::function<std::optional<platform::Failure>(const std::string&, const std::string&,
                                                   const std::string&)>
        write;
    std::function<std::optional<platform::Exposure>()> exposure = [] {
        return std::optional<platform::Exposure>();
    };
    std::function<bool(const std::string&, platform::ProgramTrust, platform::Exposure*)> start =
        [](const std::string&, platform::ProgramTrust, platform::Exposure*) { return true; };

    class Save : public SettingsSave {
    public:
        explicit Save(Recorder& recorder) : recorder_(recorder) {}
        std::optional<platform::Failure> set(const std::string& section, const std::string& key,
                                             const std::string& value) override {
            return recorder_.write ? recorder_.write(section, key, value)
                                   : SettingsSave::set(section, key, value);
        }
        SaveReport commit() override {
            SaveReport report = SettingsSave::commit();
            report.exposure = recorder_.exposure();
            return report;
        }

    private:
        Recorder& recorder_;
    };

    WindowServices services() {
        WindowServices services = WindowServices::Default();
        services.messageBox = [this](QWidget*, const QString& text, const QString& informative,
                                     const QString& caption, QMessageBox::Icon) {
            boxes << Box{text, informative, caption};
        };
        services.printError = [this](const QString& line) { errors << line; };
        services.saveSettings = [this](std::function<void()>) {
            return std::make_unique<Save>(*this);
        };
        services.startProcess = [this](const std::string& commandLine, platform::ProgramTrust trust,
                                       platform::Exposure* refusal) {
            return start(commandLine, trust, refusal);
        };
        return services;
    }
};

const QByteArray Settings = "[Engine]\r\nModuleName= Data\\System\\Quillmere.exe\r\n"
                            "[Viewport]\r\nWidth= 1366\r\nHeight= 768\r\nFullscreen= true\r\n"
                            "Frequency= 59\r\n[Renderer]\r\nTexturesQuality= Normal\r\n"
                            "[Audio]\r\nAudioSubSystem= clAudioSubSystem\r\n";

// The controls of the window's design: Qt's own inside them (the tab bar's scroll buttons, the
// lists' line edits) left out.
QList<const QWidget*> Designed(const TForm1& form) {
    QList<const QWidget*> controls;
    for (const QWidget* widget : form.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) &&
            !qobject_cast<const QTabBar*>(widget->parentWidget()))
            controls << widget;
    }
    return controls;
}

// Every text of the window a person reads, by control and property: captions, labels, hints,
// accessible names and descriptions, page names, the window's caption. The values of the lists and
// the module name are data, not texts: they are left out.
std::map<QString, QString> Texts(const TForm1& form) {
    std::map<QString, QString> texts;
    texts[QStringLiteral("window")] = form.windowTitle();
    for (int page = 0; page < form.PageControl1->count(); ++page)
        texts[QStringLiteral("page %1").arg(page)] = form.PageControl1->tabText(page);
    for (const QWidget* widget : Designed(form)) {
        const QString name = widget->objectName();
        const auto add = [&](const char* property, const QString& text) {
            if (!text.isEmpty())
                texts[name + QLatin1Char('.') + QLatin1String(property)] = text;
        };
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            add("text", label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            add("text", button->text());
        if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            add("title", group->title());
        add("toolTip", widget->toolTip());
        add("accessibleName", widget->accessibleName());
        add("accessibleDescription", widget->accessibleDescription());
    }
    return texts;
}

// The lists' items and the module name: data written into the settings file.
QStringList Values(const TForm1& form) {
    QStringList values{form.ModuleName->text()};
    for (const QComboBox* box : form.findChildren<QComboBox*>())
        for (int index = 0; index < box->count(); ++index)
            values << box->objectName() + '=' + box->itemText(index);
    return values;
}

// English words left in a text of the pseudo-language, once the data put into it (paths, names,
// the system's error texts) is taken out: every letter of a translated text is accented, so three
// plain letters in a row come from a text that escaped translation.
QStringList EnglishWords(QString text, QStringList data) {
    // The longest first: a path before the folder it lies in.
    std::sort(data.begin(), data.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& value : data)
        text.remove(value);
    QStringList words;
    QRegularExpressionMatchIterator found =
        QRegularExpression(QStringLiteral("[A-Za-z]{3,}")).globalMatch(text);
    while (found.hasNext())
        words << found.next().captured();
    return words;
}

// Texts that are the same in English and in the languages shipped.
bool SameInEveryLanguage(const QString& text) {
    return text == QLatin1String("Hz");
}

// How far a control's text may reach: a label's or check box's to the next control to its right
// on the same row, or to its page's edge (they grow to their text, FitCaptions); a button's,
// option's or list's to its designed width, which never changes.
int Room(const QWidget* control) {
    const bool grows =
        qobject_cast<const QLabel*>(control) || qobject_cast<const QCheckBox*>(control);
    if (!grows)
        return control->width();
    const QWidget* parent = control->parentWidget();
    const QRect own = control->geometry();
    int right = parent->parentWidget() ? parent->parentWidget()->width() : parent->width();
    for (const QObject* child : parent->children()) {
        const auto* other = qobject_cast<const QWidget*>(child);
        if (!other || other == control || other->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QRect rect = other->geometry();
        const bool sameRow = rect.top() < own.bottom() && own.top() < rect.bottom();
        if (sameRow && rect.left() > own.left())
            right = std::min(right, rect.left());
    }
    return right - own.left();
}

// What a control's text needs.
int Needed(const QWidget* control) {
    if (const auto* group = qobject_cast<const QGroupBox*>(control))
        return group->minimumSizeHint().width();
    return control->sizeHint().width();
}

QString Caption(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    return QString();
}

// The controls whose text must fit, by name: labels with a text, buttons, check boxes, the option
// and the group's title.
QList<const QWidget*> Captioned(const TForm1& form) {
    QList<const QWidget*> controls;
    for (const QWidget* widget : Designed(form)) {
        const auto* label = qobject_cast<const QLabel*>(widget);
        if ((label && !label->text().isEmpty()) || qobject_cast<const QAbstractButton*>(widget) ||
            qobject_cast<const QGroupBox*>(widget))
            controls << widget;
    }
    return controls;
}

QStringList LanguagesAndPseudo() {
    return testsupport::ShippedLanguages() << Pseudo;
}

// The texts of every box the window shows and of every line it writes to standard error, by case,
// in the language spoken, with the data each holds (paths, names, the system's texts).
struct Said {
    std::map<QString, QString> texts;
    QStringList data;
};

Said BoxesAndLines() {
    Said said;
    const QString folder = QFileInfo(QStringLiteral(".")).canonicalFilePath();
    const QString module = QStringLiteral("Data\\System\\Quillmere.exe");
    said.data << folder << folder + QStringLiteral("/data")
              << folder + QStringLiteral("/data/stdconfig")
              << folder + QStringLiteral("/data/stdconfig/engine.ini") << module
              << ErrorText(EACCES) << ErrorText(ENOENT) << ErrorText(EIO) << ErrorText(EAGAIN)
              << ErrorText(ENOSPC) << ErrorText(ENOEXEC) << ErrorText(ESTALE) << ErrorText(EPERM)
              << ErrorText(EROFS) << ErrorText(EISDIR) << ErrorText(ELOOP) << ErrorText(EINVAL)
              << ErrorText(EFBIG) << ErrorText(EWOULDBLOCK) << QStringLiteral("user 4242")
              << QStringLiteral("4242") << QStringLiteral("/srv/engine/data/stdconfig")
              << QStringLiteral("/srv/engine/Data/System/Quillmere.exe")
              << QStringLiteral("/srv/engine/Data/System") << QStringLiteral("user:games")
              << QString::fromLocal8Bit(::getlogin() ? ::getlogin() : "") << QStringLiteral("root")
              << QStringLiteral("data/stdconfig") << QStringLiteral("engine.ini");
    const auto record = [&](const QString& name, const Recorder& recorder) {
        for (int index = 0; index < recorder.boxes.size(); ++index) {
            const Box& box = recorder.boxes[index];
            const QString key = name + QStringLiteral(" box %1 ").arg(index);
            said.texts[key + "text"] = box.text;
            said.texts[key + "caption"] = box.caption;
            if (!box.informative.isEmpty())
                said.texts[key + "informative"] = box.informative;
        }
        for (int index = 0; index < recorder.errors.size(); ++index)
            said.texts[name + QStringLiteral(" line %1").arg(index)] = recorder.errors[index];
    };

    // At start, the settings file missing; then Launch, whose save fails and whose engine cannot
    // be started.
    {
        Recorder recorder;
        recorder.write = [](const std::string&, const std::string&, const std::string&) {
            return std::optional<platform::Failure>(platform::SystemFailure(EACCES));
        };
        recorder.start = [](const std::string&, platform::ProgramTrust, platform::Exposure*) {
            errno = ENOENT;
            return false;
        };
        TForm1 form(recorder.services());
        form.Button1->click();
        record(QStringLiteral("missing file, failed save and start"), recorder);
    }
    // A shared folder whose settings name a program the launcher does not start.
    {
        Recorder recorder;
        recorder.exposure = [] {
            platform::Exposure exposure;
            exposure.path = "/srv/engine/data/stdconfig";
            exposure.isFolder = true;
            exposure.cause = platform::Exposure::Cause::GroupWritable;
            return std::optional<platform::Exposure>(exposure);
        };
        recorder.start = [](const std::string&, platform::ProgramTrust,
                            platform::Exposure* refusal) {
            refusal->path = "/srv/engine/Data/System/Quillmere.exe";
            refusal->cause = platform::Exposure::Cause::Owner;
            errno = EACCES;
            return false;
        };
        TForm1 form(recorder.services());
        form.Button1->click();
        record(QStringLiteral("untrusted program"), recorder);
    }

    // Every other reason the messages give, straight from Messages.
    using Kind = platform::Failure::Kind;
    const std::string file = (folder + QStringLiteral("/data/stdconfig/engine.ini")).toStdString();
    const std::string link = (folder + QStringLiteral("/data")).toStdString();
    const auto state = [&](std::optional<platform::Failure> unreadable) {
        SettingsFileState state;
        state.path = file;
        state.unreadable = std::move(unreadable);
        return state;
    };
    const auto failure = [](Kind kind, int error, const std::string& path = std::string(),
                            uid_t owner = 4242) {
        return platform::MakeFailure(kind, error, path, owner);
    };
    const struct {
        const char* name;
        platform::Failure failure;
    } reasons[] = {
        {"missing", failure(Kind::System, ENOENT)},
        {"no folder", failure(Kind::FolderMissing, ENOENT, file)},
        {"dangling link", failure(Kind::DanglingLink, ENOENT, link)},
        {"not readable", failure(Kind::System, EACCES)},
        {"another's link", failure(Kind::LinkRefused, EACCES, link)},
        {"folder", failure(Kind::NotAFile, EISDIR)},
        {"loop", failure(Kind::NotAFile, ELOOP)},
        {"not a regular file", failure(Kind::NotAFile, EINVAL)},
        {"too large", failure(Kind::TooLarge, EFBIG)},
        {"input/output error", failure(Kind::System, EIO)},
        {"held", failure(Kind::LockHeld, EWOULDBLOCK)},
        {"kept replaced", failure(Kind::KeptReplaced, ESTALE)},
        {"another's read-only file", failure(Kind::ReadOnly, EACCES)},
        {"own read-only file", failure(Kind::ReadOnly, EACCES, std::string(), ::geteuid())},
        {"read-only mount", failure(Kind::ReadOnly, EROFS)},
        {"not permitted", failure(Kind::System, EPERM)},
        {"disk full", failure(Kind::System, ENOSPC)},
        {"not flushed", failure(Kind::NotFlushed, EIO)},
        {"mixed", failure(Kind::Mixed, EIO, link)},
        {"mixed, no copy", failure(Kind::Mixed, EIO)},
        {"copy in the way", failure(Kind::BackupInTheWay, EACCES, link)},
        {"copy not trusted", failure(Kind::BackupUntrusted, EUCLEAN, link)},
    };
    for (const auto& reason : reasons) {
        const QString name = QString::fromLatin1(reason.name);
        said.texts[QStringLiteral("at start: ") + name] =
            UnreadableSettingsText(state(reason.failure));
        // No advice where the system's own text is all there is to say.
        const QString advice = SaveFailureAdvice(reason.failure, state(std::nullopt));
        if (!advice.isEmpty())
            said.texts[QStringLiteral("save: ") + name] = advice;
        said.texts[QStringLiteral("after the save: ") + name] =
            AfterFailedSaveText(reason.failure, state(std::nullopt));
    }
    said.texts[QStringLiteral("after the save: no file")] =
        AfterFailedSaveText(failure(Kind::System, EIO), state(failure(Kind::System, ENOENT)));
    for (const auto kind : {platform::Recovered::Kind::Restored, platform::Recovered::Kind::Removed,
                            platform::Recovered::Kind::Emptied, platform::Recovered::Kind::Shown,
                            platform::Recovered::Kind::Untrusted})
        said.texts[QStringLiteral("recovered %1").arg(int(kind))] =
            RecoveredText(platform::Recovered{kind, link});
    // Any other reason is the system's own text.
    for (const int error : {ENOENT, EACCES, ENOEXEC, EISDIR})
        said.texts[QStringLiteral("start: %1").arg(error)] = StartFailureReason(error);
    said.texts[QStringLiteral("unknown error")] = ErrorText(0);
    using Cause = platform::Exposure::Cause;
    for (const Cause cause :
         {Cause::Owner, Cause::GroupWritable, Cause::OthersWritable, Cause::AclWritable,
          Cause::Outside, Cause::NotAFile, Cause::NotRelative}) {
        for (const int variant : {0, 1, 2}) {
            platform::Exposure exposure;
            exposure.path = "/srv/engine/Data/System";
            exposure.isFolder = variant == 1;
            exposure.cause = cause;
            exposure.aclEntry = variant == 2 ? platform::Exposure::AclEntry::Group
                                             : platform::Exposure::AclEntry::User;
            exposure.aclId = 4242;
            exposure.inside = variant == 2;
            const QString name = QStringLiteral("exposure %1 %2").arg(int(cause)).arg(variant);
            said.texts[name] = ExposureText(exposure);
            said.texts[QStringLiteral("untrusted: ") + name] =
                UntrustedProgramText(module, exposure, exposure);
        }
    }
    return said;
}

} // namespace

class tst_Languages : public QObject {
    Q_OBJECT

private slots:
    void windowIsTranslated_data();
    void windowIsTranslated();
    void boxesAreTranslated_data();
    void boxesAreTranslated();
    void textsFit_data();
    void textsFit();
    void launchWritesTheSameFile_data();
    void launchWritesTheSameFile();
};

void tst_Languages::windowIsTranslated_data() {
    testsupport::AddLanguageRows(LanguagesAndPseudo());
}

// Every text of the window differs from the designed English one, in the pseudo-language with no
// English word left in it; the values and the window's geometry stay as designed. In the languages
// shipped, Qt's own texts follow: the context menu of the editable lists.
void tst_Languages::windowIsTranslated() {
    QFETCH(QString, language);

    EngineFolder engine(Settings);
    Recorder englishRecorder;
    TForm1 english(englishRecorder.services());
    const std::map<QString, QString> designed = Texts(english);
    std::unique_ptr<QMenu> englishMenu(english.Resolution->lineEdit()->createStandardContextMenu());

    Speaking speaking(language);
    QVERIFY(speaking.loaded);
    Recorder recorder;
    TForm1 form(recorder.services());
    const std::map<QString, QString> texts = Texts(form);

    QStringList untranslated;
    for (const auto& [key, text] : designed) {
        const auto translated = texts.find(key);
        if (translated == texts.end()) {
            untranslated << key + QStringLiteral(" is gone");
            continue;
        }
        if (translated->second == text && !(language != Pseudo && SameInEveryLanguage(text)))
            untranslated << key + QStringLiteral(": \"") + text + '"';
        if (language == Pseudo && !EnglishWords(translated->second, {}).isEmpty())
            untranslated << key + QStringLiteral(": \"") + translated->second + '"';
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
    QCOMPARE(texts.size(), designed.size());
    QCOMPARE(Values(form), Values(english));

    QCOMPARE(form.size(), english.size());
    for (const QWidget* control : Designed(english)) {
        const QWidget* translated = form.findChild<QWidget*>(control->objectName());
        QVERIFY(translated);
        QCOMPARE(translated->pos(), control->pos());
        QCOMPARE(translated->height(), control->height());
        const bool grows =
            qobject_cast<const QLabel*>(control) || qobject_cast<const QCheckBox*>(control);
        if (!grows)
            QCOMPARE(translated->width(), control->width());
    }

    if (language != Pseudo) {
        std::unique_ptr<QMenu> menu(form.Resolution->lineEdit()->createStandardContextMenu());
        QCOMPARE(menu->actions().size(), englishMenu->actions().size());
        for (int index = 0; index < menu->actions().size(); ++index) {
            if (menu->actions()[index]->isSeparator())
                continue;
            QVERIFY2(menu->actions()[index]->text() != englishMenu->actions()[index]->text(),
                     qPrintable(menu->actions()[index]->text()));
        }
    }
}

void tst_Languages::boxesAreTranslated_data() {
    testsupport::AddLanguageRows(LanguagesAndPseudo());
}

// The boxes' texts and captions and the lines on standard error, for every reason they give: none
// is the English text, and in the pseudo-language no English word is left beside the data they
// name.
void tst_Languages::boxesAreTranslated() {
    QFETCH(QString, language);

    EngineFolder engine; // no settings file: the box at start
    const Said designed = BoxesAndLines();
    Said said;
    {
        Speaking speaking(language);
        QVERIFY(speaking.loaded);
        said = BoxesAndLines();
    }
    QCOMPARE(said.texts.size(), designed.texts.size());
    QVERIFY(designed.texts.size() > 50);
    QStringList untranslated;
    for (const auto& [key, text] : designed.texts) {
        const QString& translated = said.texts.at(key);
        if (translated == text)
            untranslated << key + QStringLiteral(": \"") + text + '"';
        else if (language == Pseudo) {
            const QStringList words = EnglishWords(translated, designed.data);
            if (!words.isEmpty())
                untranslated << key + QStringLiteral(": ") + words.join(' ') +
                                    QStringLiteral(" in \"") + translated + '"';
        }
    }
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
}

void tst_Languages::textsFit_data() {
    testsupport::AddLanguageRows(LanguagesAndPseudo());
    QTest::newRow("English") << QString();
}

// No text is cut off or runs into the control beside it, at the scale the test runs at (1, and 2
// in tst_languages_scale2): labels and check boxes reach no further than the next control on their
// row or their page's edge, buttons and the option stay within their designed width, the group's
// title within its frame, and the page names within the page control. The pseudo-language is 40 %
// longer than English by design; where the design leaves English less room to spare than that, it
// may run over, anywhere else it must fit too.
void tst_Languages::textsFit() {
    QFETCH(QString, language);

    EngineFolder engine(Settings);
    Recorder englishRecorder;
    TForm1 english(englishRecorder.services());
    Speaking speaking(language);
    QVERIFY(speaking.loaded);
    Recorder recorder;
    TForm1 form(recorder.services());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QStringList cutOff;
    for (const QWidget* control : Captioned(form)) {
        const int room = Room(control);
        const int needed = Needed(control);
        if (needed <= room)
            continue;
        if (language == Pseudo) {
            const QWidget* designed = english.findChild<QWidget*>(control->objectName());
            if (std::ceil(Needed(designed) * 1.4) > room)
                continue;
        }
        cutOff << QStringLiteral("%1 \"%2\" needs %3 pixels, has %4")
                      .arg(control->objectName(), Caption(control))
                      .arg(needed)
                      .arg(room);
    }
    // The tabs are drawn at the width they ask for as long as all fit: none is shortened then.
    const int tabs = form.PageControl1->tabBar()->sizeHint().width();
    if (tabs > form.PageControl1->width())
        cutOff << QStringLiteral("the page names need %1 pixels").arg(tabs);
    QVERIFY2(cutOff.isEmpty(), qPrintable(cutOff.join(QLatin1Char('\n'))));
}

void tst_Languages::launchWritesTheSameFile_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("fromFile"); // the settings file loaded, or none: the designed values
    for (const QString& language : LanguagesAndPseudo()) {
        QTest::newRow(qPrintable(language + " from the file")) << language << true;
        QTest::newRow(qPrintable(language + " designed values")) << language << false;
    }
}

// The values are data: picked from the lists, switched, and saved by Launch, they make the same
// settings file byte for byte in every language as in English.
void tst_Languages::launchWritesTheSameFile() {
    QFETCH(QString, language);
    QFETCH(bool, fromFile);

    const auto launch = [&](const QString& spoken) {
        // Without the file, its folder is there: Launch makes the file.
        EngineFolder engine(fromFile ? Settings : QByteArray());
        if (!fromFile)
            QDir().mkpath(QString::fromLatin1(testsupport::SettingsFolder));
        Speaking speaking(spoken);
        if (!speaking.loaded)
            return QByteArray("no catalogue");
        Recorder recorder;
        TForm1 form(recorder.services());
        // Picked from the lists, as a person would; the typed resolution of the file is kept.
        if (fromFile) {
            form.Frequency->setCurrentIndex(1);
            form.BitsPerPixel->setCurrentIndex(0);
            form.zBufferBits->setCurrentIndex(2);
            form.Multisampling->setCurrentIndex(4);
            form.TexturesQuality->setCurrentIndex(0);
            form.Fullscreen->setChecked(false);
            form.EnableSound->setChecked(false);
        }
        form.Button1->click();
        return EngineFolder::settings();
    };
    const QByteArray designed = launch(QString());
    QVERIFY(designed.contains("TexturesQuality= "));
    QCOMPARE(launch(language), designed);
}

QTEST_MAIN(tst_Languages)
#include "tst_languages.moc"
