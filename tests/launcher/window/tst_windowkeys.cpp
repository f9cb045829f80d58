// SPDX-License-Identifier: MIT
// The sound rule, the keyboard and editing: focus, tab order, keys, typed and completed texts.
#include "WindowFixture.h"

using namespace windowtest;

// Drives the launcher window through simulated mouse and key events and checks which widget has
// the focus, what the controls then show and what reaches the settings file. Each test builds its
// own engine folder, fake services and window, so no state passes from one test to the next. Tests
// that use the real focus show and activate the window first, then send keys to whatever widget
// holds it. The outcome is read from the widgets, from the calls the fake recorded or from the
// settings file.
class tst_WindowKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void soundRuleOnClick();
    void soundRuleOnFocus();
    void focusStartsOnLaunch();
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
    // of that table, so the two must be renamed together.
    void tabOrder_data();
    void tabOrder();
    void escapeDoesNothing();
    void keysOnLaunch_data();
    void keysOnLaunch();
    void keysOnExit_data();
    void keysOnExit();
    void typedTextIsKept();
    void completionFromItems();
    void loadedItemBecomesCurrent_data();
    void loadedItemBecomesCurrent();
    void moduleNameCannotBeEdited();
};

// Qt Test calls this once before the first test, so each window is built with the application name
// already set.
void tst_WindowKeys::initTestCase() {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
}

void tst_WindowKeys::soundRuleOnClick() {
    // The order of these three matters: the window loads its settings while it is being built, so
    // the folder must exist before it. Declared last, the window is also destroyed first, while
    // the fake and the folder still exist.
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    // The sound controls are on the page called About, which must be the current one for the
    // clicks to land on visible widgets.
    form.PageControl1->setCurrentWidget(form.About);
    ShowAndActivate(form);

    // The first click has to turn sound off, so the test relies on the switch starting checked
    // when the folder is made without settings.
    QTest::mouseClick(form.EnableSound, Qt::LeftButton);
    QVERIFY(!form.EnableSound->isChecked());
    QVERIFY(!form.AudioSubSystem->isEnabled());
    QVERIFY(!form.Audio_BuiltIn->isEnabled());
    QVERIFY(!form.Audio_BuiltIn->isChecked());

    QTest::mouseClick(form.EnableSound, Qt::LeftButton);
    QVERIFY(form.EnableSound->isChecked());
    QVERIFY(form.AudioSubSystem->isEnabled());
    QVERIFY(form.Audio_BuiltIn->isEnabled());
    QVERIFY(form.Audio_BuiltIn->isChecked());

    // The option stays chosen when clicked again: it is the only one.
    QTest::mouseClick(form.Audio_BuiltIn, Qt::LeftButton);
    QVERIFY(form.Audio_BuiltIn->isChecked());
}

// Tabbing onto Enable sound applies the rule without changing the switch.
void tst_WindowKeys::soundRuleOnFocus() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    form.PageControl1->setCurrentWidget(form.About);
    ShowAndActivate(form);

    {
        // With its signals blocked the switch changes without any connected handler running. That
        // leaves sound off while the option is still chosen, a mismatch that only the focus can
        // then put right. The block ends with the scope, before the Tab key is sent.
        const QSignalBlocker quiet(form.EnableSound);
        form.EnableSound->setChecked(false);
    }
    QVERIFY(form.Audio_BuiltIn->isChecked());
    // The tab bar comes just before the page's first control in the tab order, so a single Tab
    // reaches EnableSound.
    form.PageControl1->tabBar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("EnableSound"));
    QVERIFY(!form.EnableSound->isChecked());
    QVERIFY(!form.AudioSubSystem->isEnabled());
    QVERIFY(!form.Audio_BuiltIn->isEnabled());
    QVERIFY(!form.Audio_BuiltIn->isChecked());
}

void tst_WindowKeys::focusStartsOnLaunch() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    ShowAndActivate(form);
    // Nothing here sets the focus, so this is the window's own choice. keysOnLaunch and keysOnExit
    // send their first key without setting it either and depend on this.
    QCOMPARE(FocusName(), QStringLiteral("Button1"));
}

void tst_WindowKeys::tabOrder_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("order");

    // Every page shares these first three stops. Each row ends with Button1 again to show that the
    // order wraps round.
    const QStringList window = {"Button1", "Button2", "PageControl1"};
    QTest::newRow("Graphics") << "Graphics"
                              << window +
                                     QStringList{"BitsPerPixel", "Resolution",      "zBufferBits",
                                                 "Fullscreen",   "Frequency",       "Multisampling",
                                                 "EnableHDR",    "TexturesQuality", "Button1"};
    // The row names differ from the page object names: the Sound row opens About, and the About
    // row opens TabSheet1.
    QTest::newRow("Sound") << "About"
                           << window + QStringList{"EnableSound", "Audio_BuiltIn", "Button1"};
    // This page has no stops of its own, so Tab goes from the tab bar straight back to Button1.
    QTest::newRow("About") << "TabSheet1" << window + QStringList{"Button1"};
    // ModuleName is on this page too but is disabled, so Tab passes over it and it must not be
    // listed.
    QTest::newRow("Developer") << "TabSheet2"
                               << window + QStringList{"ForceGPU", "OutlinedFonts", "EmulateMRT",
                                                       "RunInternalTests", "Button1"};
}

void tst_WindowKeys::tabOrder() {
    QFETCH(QString, page);
    QFETCH(QStringList, order);

    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    // The page is looked up by object name, so the first column must match those names exactly; a
    // wrong one gives a null pointer.
    form.PageControl1->setCurrentWidget(form.findChild<QWidget*>(page));
    ShowAndActivate(form);
    form.Button1->setFocus();

    QStringList visited = {FocusName()};
    // The starting widget is already in the list, so there is one key press fewer than there are
    // names: the four names of the About row take three presses.
    for (int step = 1; step < order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << FocusName();
    }
    QCOMPARE(visited, order);
}

void tst_WindowKeys::escapeDoesNothing() {
    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.services());
    ShowAndActivate(form);

    // The casts give both entries one type, which a braced list in a range-for needs. A button and
    // an editable list are tried because a key that a widget leaves unhandled passes up to its
    // parents, and may do so from one and not the other.
    for (QWidget* target :
         {static_cast<QWidget*>(form.Button1), static_cast<QWidget*>(form.Resolution)}) {
        target->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QVERIFY(form.isVisible());
    QVERIFY(fake.commandLines.isEmpty() && fake.messages.isEmpty());
    QCOMPARE(EngineFolder::settings(), FullSettings);
}

void tst_WindowKeys::keysOnLaunch_data() {
    QTest::addColumn<Qt::Key>("key");
    // Qt has separate codes for the main Return key and the keypad's Enter, so each gets a row.
    QTest::newRow("Return") << Qt::Key_Return;
    QTest::newRow("Enter") << Qt::Key_Enter;
    QTest::newRow("Space") << Qt::Key_Space;
}

// Launch holds the focus, so the key pressed at once saves, starts the engine and closes.
void tst_WindowKeys::keysOnLaunch() {
    QFETCH(Qt::Key, key);

    EngineFolder engine(CapitalTrue);
    FakeServices fake;
    TForm1 form(fake.services());
    ShowAndActivate(form);

    QTest::keyClick(QApplication::focusWidget(), key);
    QCOMPARE(fake.commandLines, QList<QByteArray>({DesignedModule}));
    // Looking at the settings as they were at the start, not at the file afterwards, shows that
    // the save came first.
    QVERIFY(fake.settingsWhenStarted.contains("Fullscreen= false\r\n"));
    // Runs the event loop while it waits, so a close that happens only after keyClick has returned
    // still counts.
    QTRY_VERIFY(!form.isVisible());
}

void tst_WindowKeys::keysOnExit_data() {
    // Columns and rows go into the table of the test being prepared, so this call fills the one
    // for keysOnExit with the same three keys.
    keysOnLaunch_data();
}

// Exit closes without saving, whatever the user changed.
void tst_WindowKeys::keysOnExit() {
    QFETCH(Qt::Key, key);

    EngineFolder engine(FullSettings);
    FakeServices fake;
    TForm1 form(fake.services());
    ShowAndActivate(form);
    // These changes are left pending so that a save on Exit would show in the final comparison of
    // the file.
    form.Fullscreen->setChecked(true);
    form.Resolution->setEditText(QStringLiteral("800x600"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(FocusName(), QStringLiteral("Button2"));
    QTest::keyClick(QApplication::focusWidget(), key);
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(fake.commandLines.isEmpty());
    QCOMPARE(EngineFolder::settings(), FullSettings);
}

// Any typed text is kept as typed: the items are only suggestions.
void tst_WindowKeys::typedTextIsKept() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    ShowAndActivate(form);

    form.Resolution->setFocus();
    form.Resolution->lineEdit()->clear();
    // The text must not be the beginning of a listed item, or completion would add to it.
    QTest::keyClicks(form.Resolution->lineEdit(), QStringLiteral("1366x768"));
    QTest::keyClick(form.Resolution->lineEdit(), Qt::Key_Return);
    QCOMPARE(form.Resolution->currentText(), QStringLiteral("1366x768"));
    // An editable QComboBox by default adds a text entered with Return to its items. The count of
    // 17 shows that this did not happen, and must be updated when the list itself changes.
    QCOMPARE(form.Resolution->count(), 17);
}

// Typing completes from the first item that begins with the typed text, ignoring case; the
// completed part is selected, so typing on replaces it.
void tst_WindowKeys::completionFromItems() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    ShowAndActivate(form);

    QLineEdit* edit = form.TexturesQuality->lineEdit();
    form.TexturesQuality->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("n"));
    // The item is "Normal", but the typed letter keeps its case and only the rest is added: "n"
    // plus "ormal".
    QCOMPARE(edit->text(), QStringLiteral("normal"));
    QCOMPARE(edit->selectedText(), QStringLiteral("ormal"));

    edit = form.Resolution->lineEdit();
    form.Resolution->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("1280x7"));
    // Both 1280x720 and 1280x768 begin with the typed text; 720 wins because it comes first in the
    // list.
    QCOMPARE(edit->text(), QStringLiteral("1280x720 (widescreen)"));
    QCOMPARE(edit->selectedText(), QStringLiteral("20 (widescreen)"));
    // The "6" replaces the selected "20 (widescreen)", giving "1280x76", which no longer fits 720,
    // so the completion moves on to the 768 item.
    QTest::keyClicks(edit, QStringLiteral("68"));
    QCOMPARE(edit->text(), QStringLiteral("1280x768 (widescreen)"));
}

void tst_WindowKeys::loadedItemBecomesCurrent_data() {
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("list");  // the editable list's name
    QTest::addColumn<QString>("shown"); // its text once loaded
    QTest::addColumn<int>("current");   // its current item then, -1 for none
    QTest::addColumn<int>("key");       // pressed in it then, 0 for none
    QTest::addColumn<QString>("next");  // its text after the key
    // The settings key to look up, which may differ from the list's name: Multisampling is stored
    // as Multisample.
    QTest::addColumn<QByteArray>("key_written");
    QTest::addColumn<QByteArray>("written"); // what Launch then writes

    // Two entries make up one item here. Down moves from 1280x720 to 1280x768, so the width stays
    // the same and only Height can show the move. The expected value includes the blank that
    // follows the equals sign.
    QTest::newRow("Resolution") << Crlf({"[Viewport]", "Width= 1280", "Height= 720"})
                                << "Resolution"
                                << "1280x720 (widescreen)" << 5 << int(Qt::Key_Down)
                                << "1280x768 (widescreen)" << QByteArray("Height")
                                << QByteArray(" 768");
    QTest::newRow("Frequency") << Crlf({"[Viewport]", "Frequency= 75"}) << "Frequency"
                               << "75" << 1 << int(Qt::Key_Down) << "85" << QByteArray("Frequency")
                               << QByteArray(" 85");
    QTest::newRow("BitsPerPixel") << Crlf({"[Viewport]", "BitsPerPixel= 16"}) << "BitsPerPixel"
                                  << "16" << 0 << int(Qt::Key_Down) << "32"
                                  << QByteArray("BitsPerPixel") << QByteArray(" 32");
    QTest::newRow("zBufferBits") << Crlf({"[Viewport]", "zBufferBits= 32"}) << "zBufferBits"
                                 << "32" << 2 << int(Qt::Key_Up) << "24"
                                 << QByteArray("zBufferBits") << QByteArray(" 24");
    QTest::newRow("Multisampling")
        << Crlf({"[Viewport]", "Multisample= 8"}) << "Multisampling"
        << "8" << 3 << int(Qt::Key_Down) << "16" << QByteArray("Multisample") << QByteArray(" 16");
    QTest::newRow("TexturesQuality")
        << Crlf({"[Renderer]", "TexturesQuality= Low"}) << "TexturesQuality"
        << "Low" << 0 << int(Qt::Key_Down) << "Normal" << QByteArray("TexturesQuality")
        << QByteArray(" Normal");
    QTest::newRow("not an item") << Crlf({"[Viewport]", "Frequency= 59"}) << "Frequency"
                                 << "59" << -1 << 0 << "59" << QByteArray("Frequency")
                                 << QByteArray(" 59");
    // Loading matches items by exact case, unlike completion while typing: "low" does not select
    // "Low" and is written back as it was.
    QTest::newRow("an item in other case")
        << Crlf({"[Renderer]", "TexturesQuality= low"}) << "TexturesQuality"
        << "low" << -1 << 0 << "low" << QByteArray("TexturesQuality") << QByteArray(" low");
}

// A loaded text that is one of a list's items makes that item the current one, so the list
// highlights it and Up and Down move on from it; any other text is shown as it is. Launch writes
// the text.
void tst_WindowKeys::loadedItemBecomesCurrent() {
    QFETCH(QByteArray, entries);
    QFETCH(QString, list);
    QFETCH(QString, shown);
    QFETCH(int, current);
    QFETCH(int, key);
    QFETCH(QString, next);
    QFETCH(QByteArray, key_written);
    QFETCH(QByteArray, written);

    EngineFolder engine(entries);
    FakeServices fake;
    TForm1 form(fake.services());
    QComboBox* box = form.findChild<QComboBox*>(list);
    QVERIFY(box);
    // Counted after the window has loaded, so the later comparison catches an item added by the
    // key press, not one added by loading.
    const int items = box->count();
    // Checked before the window is shown, which requires the constructor to have loaded the
    // settings already.
    QCOMPARE(box->currentText(), shown);
    QCOMPARE(box->currentIndex(), current);

    ShowAndActivate(form);
    // Rows without a current item press no key and check that Launch writes the loaded text back
    // unchanged.
    if (key != 0) {
        box->setFocus();
        QTest::keyClick(box->lineEdit(), Qt::Key(key));
    }
    QCOMPARE(box->currentText(), next);
    QCOMPARE(box->count(), items);
    form.Button1->click();
    QCOMPARE(EngineFolder::stored(key_written), written);
}

void tst_WindowKeys::moduleNameCannotBeEdited() {
    EngineFolder engine;
    FakeServices fake;
    TForm1 form(fake.services());
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    ShowAndActivate(form);

    // Launch uses this field's text as the command line, so the user must not be able to type into
    // it. Being disabled stops mouse and key input only; code can still set the text.
    QVERIFY(!form.ModuleName->isEnabled());
    QTest::mouseClick(form.ModuleName, Qt::LeftButton);
    QTest::keyClicks(form.ModuleName, QStringLiteral("evil.exe"));
    QCOMPARE(form.ModuleName->text(), QString::fromLatin1(DesignedModule));
}

// The generated moc file is included after this because the Q_OBJECT class is declared in a source
// file, not in a header.
QTEST_MAIN(tst_WindowKeys)
#include "tst_windowkeys.moc"
