// SPDX-License-Identifier: MIT
// The entries of the settings file the window reads when it loads and writes on Launch, in its
// order, found by driving the real window (off screen) with services that record them. Run
// in an engine folder: the reads go to its settings file, the writes only to the record, and
// nothing is started. bench-settings-file measures the file functions on this record.
//
// Prints one line an entry, fields separated by tabs: "read", section, key and the value read;
// then "write", section, key and the value the window would write.
#include "launcher/window/LauncherMain.h"

#include "core/settings/INIinterface.h"

#include <QApplication>

#include <cstdio>
#include <string>

namespace {

void Print(const char* what, const std::string& section, const std::string& key,
           const std::string& value) {
    std::printf("%s\t%s\t%s\t%s\n", what, section.c_str(), key.c_str(), value.c_str());
}

// The real snapshot, its reads recorded.
class RecordedSnapshot : public SettingsSnapshot {
public:
    std::string value(const std::string& section, const std::string& key) const override {
        const std::string value = SettingsSnapshot::value(section, key);
        Print("read", section, key, value);
        return value;
    }
};

// A save that only records its entries.
class RecordedSave : public SettingsSave {
public:
    std::optional<platform::Failure> set(const std::string& section, const std::string& key,
                                         const std::string& value) override {
        Print("write", section, key, value);
        return std::nullopt;
    }
    SaveReport commit() override { return SaveReport(); }
};

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    int failures = 0;
    WindowServices services = WindowServices::Default();
    services.loadSettings = [] { return std::make_unique<RecordedSnapshot>(); };
    services.saveSettings = [](std::function<void()>) { return std::make_unique<RecordedSave>(); };
    services.startProcess = [](const auto&...) { return true; }; // nothing is started
    services.messageBox = [&failures](QWidget*, const QString& text, const auto&...) {
        std::fprintf(stderr, "bench-window-entries: %s\n", qPrintable(text));
        ++failures;
    };
    services.printError = [&failures](const QString& line) {
        std::fprintf(stderr, "bench-window-entries: %s\n", qPrintable(line));
        ++failures;
    };

    TForm1 form(services);
    form.Button1->click();
    return failures == 0 ? 0 : 1;
}
