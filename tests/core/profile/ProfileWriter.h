// SPDX-License-Identifier: MIT
#pragma once

// The helper program that writes the settings file from another process (profile_writer.cpp),
// with faults injected into it, for the tests of the settings file under other processes.

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <array>
#include <initializer_list>

namespace testsupport {

// The helper program, built beside the tests.
inline QString ProfileWriter() {
    return QCoreApplication::applicationDirPath() + "/profile_writer";
}

// The helper's environment: the fault injection library (faultshim.c, named by
// SETTINGS_FAULT_SHIM) preloaded, with the address sanitizer, when the helper has one, told that
// it need not come first; and the faults asked for, each "CALL=FAULT" for SETTINGS_FAULT_CALL.
inline QProcessEnvironment FaultEnvironment(const QStringList& faults) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", qEnvironmentVariable("SETTINGS_FAULT_SHIM"));
    const QString sanitizer = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS",
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    for (const QString& fault : faults) {
        environment.insert("SETTINGS_FAULT_" + fault.section('=', 0, 0), fault.section('=', 1, -1));
    }
    return environment;
}

// Entries as the helper takes them after --session: section, key and value, one after the other.
inline QStringList EntryArguments(std::initializer_list<std::array<const char*, 3>> entries) {
    QStringList arguments;
    for (const auto& entry : entries)
        arguments << entry[0] << entry[1] << entry[2];
    return arguments;
}

} // namespace testsupport
