// SPDX-License-Identifier: MIT
#pragma once

// The entries the window's Launch saves, for the tests of a save of all of them at once.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace testsupport {

struct LaunchEntry {
    const char* section;
    const char* key;
    std::string value;
};

// The window's Launch: fourteen entries, in its order, with values that are new, unchanged,
// at the longest a value may be, or blank.
inline std::vector<LaunchEntry> LaunchEntries() {
    return {{"Viewport", "zBufferBits", " 24"},
            {"Viewport", "Multisample", " 4"},
            {"Viewport", "Width", " 1280"},
            {"Viewport", "Height", " 720"},
            {"Viewport", "Fullscreen", " false"},
            {"Renderer", "EnablePostProcessing", " true"},
            {"Renderer", "DisableCaps", " false"},
            {"Renderer", "OutlinedFonts", " true"},
            {"Renderer", "EmulateMRT", " false"},
            {"Engine", "RunInternalTests", " true"},
            {"Viewport", "Frequency", " " + std::string(253, '7')},
            {"Viewport", "BitsPerPixel", " "},
            {"Renderer", "TexturesQuality", " High"},
            {"Audio", "AudioSubSystem", " clNullAudioSubSystem"}};
}

// The same entries as profile_writer takes them after --session: section, key and value, one
// after the other.
inline QStringList LaunchArguments() {
    QStringList arguments;
    for (const LaunchEntry& entry : LaunchEntries())
        arguments << entry.section << entry.key << QString::fromStdString(entry.value);
    return arguments;
}

} // namespace testsupport
