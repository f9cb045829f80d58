// SPDX-License-Identifier: MIT
#include "launcher/window/StandardError.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>

namespace {

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// The C escape of a control character where it has a letter of its own.
const char* NamedEscape(char16_t c) {
    switch (c) {
    case u'\a':
        return "\\a";
    case u'\b':
        return "\\b";
    case u'\t':
        return "\\t";
    case u'\v':
        return "\\v";
    case u'\f':
        return "\\f";
    case u'\r':
        return "\\r";
    default:
        return nullptr;
    }
}

// The text with every control character (C0, DEL and C1) written out as an escape, \a for BEL,
// \x1b for ESC, \x9b for the one-character CSI and so on, so that a terminal shows it rather than
// acting on it (setting its title, clearing the screen, moving the cursor over what was written).
// The launcher's own line breaks stay line breaks: a settings file's value never holds one.
// Every other character, letters beyond ASCII included, stays as it is.
QString ShownOnTerminal(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        if (!IsControl(c) || c == u'\n') {
            shown += character;
        } else if (const char* named = NamedEscape(c)) {
            shown += QLatin1String(named);
        } else {
            shown += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

} // namespace

void PrintToStandardError(const QString& line) {
    const QString name = QString::fromLocal8Bit(program_invocation_short_name);
    const QByteArray text = ShownOnTerminal(name + QLatin1String(": ") + line).toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
}
