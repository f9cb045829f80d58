#include "platform/ProfileFile.h"

#include "platform/AsciiText.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view NewFileLineEnding = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Everything before the first CR or LF: a written text can never span lines.
std::string_view UpToLineEnd(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !IsLineEnd(text[end])) {
        ++end;
    }
    return text.substr(0, end);
}

// The first line ending of the file (CRLF, LF or a lone CR); empty when it has none.
std::string_view FirstLineEnding(std::string_view content) {
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\n') {
            return "\n";
        }
        if (content[i] == '\r') {
            return (i + 1 < content.size() && content[i + 1] == '\n') ? "\r\n" : "\r";
        }
    }
    return {};
}

struct Line {
    std::size_t begin = 0; // first byte of the text
    std::size_t end = 0;   // one past the text, where the line ending starts
    std::size_t next = 0;  // one past the line ending
};

Line LineAt(std::string_view content, std::size_t begin) {
    Line line;
    line.begin = begin;
    line.end = begin;
    while (line.end < content.size() && !IsLineEnd(content[line.end])) {
        ++line.end;
    }
    line.next = line.end;
    if (line.next < content.size()) {
        const bool crlf = content[line.next] == '\r' && line.next + 1 < content.size() &&
                          content[line.next + 1] == '\n';
        line.next += crlf ? 2 : 1;
    }
    return line;
}

enum class LineKind { Other, Section, Comment, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;      // section name or key, trimmed
    std::size_t valueBegin = 0; // entries: offset in the line of the text after the first '='
};

// Classifies one line (without its line ending). Linear in its length.
ParsedLine ParseLine(std::string_view text) {
    ParsedLine parsed;
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) {
        ++first;
    }
    if (first < text.size() && text[first] == '[') {
        const std::size_t close = text.rfind(']');
        if (close != std::string_view::npos && close > first) {
            parsed.kind = LineKind::Section;
            parsed.name = Trim(text.substr(first + 1, close - first - 1));
            return parsed;
        }
    }
    if (first < text.size() && (text[first] == ';' || text[first] == '#')) {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
        parsed.kind = LineKind::Entry;
        parsed.name = Trim(text.substr(0, equals));
        parsed.valueBegin = equals + 1;
    }
    return parsed;
}

// Where the entry is, or where it would go, within the first section of its name.
struct Lookup {
    bool sectionFound = false;
    Line sectionLine;
    bool hasEntry = false;
    Line lastEntry; // the last entry line of the section, valid when hasEntry
    bool keyFound = false;
    std::size_t valueBegin = 0; // the raw text after '=' of the entry, valid when keyFound
    std::size_t valueEnd = 0;
};

Lookup Find(std::string_view content, std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    Lookup result;
    // The byte-order mark belongs to no line's text, so it never hides the first section.
    std::size_t position =
        content.substr(0, ByteOrderMark.size()) == ByteOrderMark ? ByteOrderMark.size() : 0;
    bool inSection = false;
    while (position < content.size()) {
        const Line line = LineAt(content, position);
        position = line.next;
        const std::string_view text = content.substr(line.begin, line.end - line.begin);
        const ParsedLine parsed = ParseLine(text);
        if (parsed.kind == LineKind::Section) {
            if (inSection) {
                break; // Only the first section of that name counts.
            }
            if (EqualsIgnoringAsciiCase(parsed.name, section)) {
                inSection = true;
                result.sectionFound = true;
                result.sectionLine = line;
            }
        } else if (inSection && parsed.kind == LineKind::Entry) {
            result.hasEntry = true;
            result.lastEntry = line;
            if (EqualsIgnoringAsciiCase(parsed.name, key)) {
                result.keyFound = true;
                result.valueBegin = line.begin + parsed.valueBegin;
                result.valueEnd = line.end;
                break;
            }
        }
    }
    return result;
}

// The value as the Windows function returns it: blanks and tabs around it removed, then one pair
// of matching surrounding quotes. std::nullopt when the section or the key is missing.
std::optional<std::string> FindValue(std::string_view content, std::string_view section,
                                     std::string_view key) {
    const Lookup found = Find(content, section, key);
    if (!found.keyFound) {
        return std::nullopt;
    }
    std::string_view value =
        Trim(content.substr(found.valueBegin, found.valueEnd - found.valueBegin));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// ---- Files ----

// The file's bytes; std::nullopt with errno set when it cannot be read or is not a regular file
// (a FIFO or a device would block or never end).
std::optional<std::string> ReadFile(const std::string& path, struct stat* status = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (status != nullptr) {
        *status = st;
    }
    return content;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally stands for once symbolic links are followed, so that a settings file
// that is a link stays one and its target is replaced instead. The target need not exist yet.
std::optional<std::string> FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        if (target.empty()) {
            return std::nullopt;
        }
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Creates a temporary file beside the settings file, named ".NAME.XXXXXX" so that one left by a
// process killed while writing is recognisable. The mode is subject to the umask, as any new
// file is.
int CreateTemporary(const std::string& folder, const std::string& name, std::string& tempPath) {
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> calls{0};
    std::minstd_rand random(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned>(::getpid()) << 16) ^ (calls++ * 7919u));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'X');
        for (char& c : suffix) {
            c = Letters[random() % (sizeof Letters - 1)];
        }
        tempPath = folder + "/." + name + "." + suffix;
        const int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Replaces path with content so that, whenever the process or the machine stops, the file holds
// either all of its old bytes or all of the new ones: the new content goes to a temporary file
// that is flushed to disk, then renamed over the old one, then the folder itself is flushed.
bool ReplaceFile(const std::string& path, std::string_view content, const struct stat* old) {
    const std::string folder = FolderOf(path);
    std::string tempPath;
    const int fd = CreateTemporary(folder, NameOf(path), tempPath);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    if (old != nullptr) {
        // The owner is kept where allowed (root editing a user's file); when it is not, the file
        // becomes the caller's, as when an editor saves it. The permission bits must hold.
        [[maybe_unused]] const int owned = ::fchown(fd, old->st_uid, old->st_gid);
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(tempPath.c_str());
        errno = error;
        return false;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        // The rename is done; a failure to flush the folder cannot be undone here.
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace

bool IsStorableProfileKey(std::string_view key) {
    key = Trim(UpToLineEnd(key));
    if (key.find('=') != std::string_view::npos) {
        return false;
    }
    return key.empty() || (key.front() != '[' && key.front() != ';' && key.front() != '#');
}

std::string ReadProfileValue(std::string_view content, std::string_view section,
                             std::string_view key) {
    return FindValue(content, section, key).value_or(std::string());
}

std::optional<std::string> EditProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key, std::string_view value) {
    section = UpToLineEnd(section);
    key = UpToLineEnd(key);
    value = UpToLineEnd(value);
    if (!IsStorableProfileKey(key)) {
        return std::nullopt;
    }
    const Lookup found = Find(content, section, key);
    std::string result;
    if (found.keyFound) {
        const std::string_view stored =
            content.substr(found.valueBegin, found.valueEnd - found.valueBegin);
        if (stored == value) {
            return std::nullopt;
        }
        result.reserve(content.size() - stored.size() + value.size());
        result.append(content.substr(0, found.valueBegin));
        result.append(value);
        result.append(content.substr(found.valueEnd));
        return result;
    }

    std::string_view lineEnding = FirstLineEnding(content);
    if (lineEnding.empty()) {
        lineEnding = NewFileLineEnding;
    }
    std::string added;
    std::size_t insertAt = content.size();
    if (found.sectionFound) {
        const Line& after = found.hasEntry ? found.lastEntry : found.sectionLine;
        insertAt = after.next;
        if (after.next == after.end) {
            added.append(lineEnding); // That line is the last one and has no line ending yet.
        }
    } else {
        const bool onlyMark = content == ByteOrderMark;
        if (!content.empty() && !onlyMark && !IsLineEnd(content.back())) {
            added.append(lineEnding);
        }
        added.append("[").append(section).append("]").append(lineEnding);
    }
    added.append(key).append("=").append(value).append(lineEnding);

    result.reserve(content.size() + added.size());
    result.append(content.substr(0, insertAt));
    result.append(added);
    result.append(content.substr(insertAt));
    return result;
}

std::size_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     char* buffer, std::size_t size, const char* fileName) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::string value = defaultValue != nullptr ? defaultValue : "";
    if (section != nullptr && key != nullptr && fileName != nullptr) {
        const std::optional<std::string> content = ReadFile(MapWindowsPath(fileName));
        if (content) {
            if (std::optional<std::string> found = FindValue(*content, section, key)) {
                value = std::move(*found);
            }
        }
    }
    const std::size_t copied = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return copied;
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) {
    if (section == nullptr || key == nullptr || value == nullptr || fileName == nullptr ||
        !IsStorableProfileKey(key)) {
        return false;
    }
    const std::optional<std::string> path = FollowLinks(MapWindowsPath(fileName));
    if (!path) {
        return false;
    }
    struct stat st;
    std::optional<std::string> content = ReadFile(*path, &st);
    const bool exists = content.has_value();
    if (!exists) {
        if (errno != ENOENT) {
            return false;
        }
        content.emplace();
    } else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
               ::access(path->c_str(), W_OK) != 0) {
        // Read-only, like the Windows attribute that binds administrators too: root included.
        return false;
    }
    const std::optional<std::string> edited = EditProfileValue(*content, section, key, value);
    if (!edited) {
        return true; // The entry already holds that value: the file is left untouched.
    }
    return ReplaceFile(*path, *edited, exists ? &st : nullptr);
}

} // namespace platform
