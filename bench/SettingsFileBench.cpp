// SPDX-License-Identifier: MIT
// The settings file as the launcher uses it, and the floor it is measured against. bench/run.sh
// runs each measurement in a process of its own, as the launcher loads once per run.
//
// ENTRIES is the record bench-window-entries makes of the real window: the entries it reads on
// Load and writes on Launch, in its order, with their values. Each entry the window writes has
// two values: the window's own, and the same with "1" after it; run r writes the first when r is
// even, the second when it is odd, so every write changes its entry.
//
//   bench-settings-file generate ENTRIES BYTES FILE
//       Writes an engine-like settings file of about BYTES bytes (CRLF lines): sections and
//       entries the launcher does not manage, then the sections it manages, at the end, holding
//       the values of run 0.
//   bench-settings-file program ENTRIES RUN
//       In an engine folder: Load, the window's reads in its order from one snapshot of the
//       file, then Launch, its writes in its order, each timed. RUN (1, 2, ...) chooses the
//       values; Load first checks that it finds what run RUN - 1 wrote.
//   bench-settings-file load ENTRIES RUN
//       The same Load alone: the file does not change.
//   bench-settings-file decoys COUNT
//       In an engine folder with a settings file: puts COUNT sparse 64 MiB files beside it,
//       named and headed as copies of it, then times a Load (one snapshot) and a Launch (one save
//       of one entry), with the bytes each read: the decoys must cost next to nothing.
//   bench-settings-file floor ENTRIES
//       In an engine folder: reads the settings file once, then writes it durably once, each
//       timed. A durable write is what replacing a file crash-safely takes: a temporary file
//       beside it, written whole, fsync, rename over the file, fsync of the folder.
//
// Each measurement prints one line of NAME=VALUE fields: times in microseconds (wall clock),
// bytes as counted by the kernel for the process (rchar and wchar of /proc/self/io: bytes moved
// by read(2) and write(2) and their kin).
#include "core/settings/INIinterface.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const FilePath = "data/stdconfig/engine.ini";
const char* const FolderPath = "data/stdconfig";
const char* const TemporaryPath = "data/stdconfig/.engine.ini.floor";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench-settings-file: %s\n", what.c_str());
    std::exit(1);
}

[[noreturn]] void FailErrno(const std::string& what) {
    Fail(what + ": " + std::strerror(errno));
}

double Microseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::micro>(elapsed).count();
}

// The bytes this process has read and written so far, less what reading the counters itself
// added since the previous sample.
struct IoCounters {
    long long read = 0;
    long long written = 0;
};

IoCounters SampleIo() {
    static long long ownReads = 0; // bytes read from /proc/self/io by earlier samples
    const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailErrno("/proc/self/io");
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        Fail("/proc/self/io: nothing to read");
    text[got] = '\0';
    IoCounters counters;
    const char* rchar = std::strstr(text, "rchar: ");
    const char* wchar = std::strstr(text, "wchar: ");
    if (rchar == nullptr || wchar == nullptr)
        Fail("/proc/self/io: no rchar or wchar");
    counters.read = std::atoll(rchar + 7) - ownReads;
    counters.written = std::atoll(wchar + 7);
    ownReads += got;
    return counters;
}

long long FileSize() {
    struct stat st;
    if (::stat(FilePath, &st) != 0)
        FailErrno(FilePath);
    return static_cast<long long>(st.st_size);
}

// The entries of the window's record (see the top of this file).
struct Entry {
    std::string section;
    std::string key;
    std::array<std::string, 2> values; // of even and odd runs; a read entry's, twice
};

struct WindowEntries {
    std::vector<Entry> load;   // the reads of Load, in the window's order
    std::vector<Entry> launch; // the writes of Launch, in the window's order
};

WindowEntries ReadEntries(const char* path) {
    std::ifstream file(path);
    if (!file)
        FailErrno(path);
    WindowEntries entries;
    std::string line;
    while (std::getline(file, line)) {
        std::array<std::string, 4> fields;
        std::size_t start = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::size_t end = i + 1 < fields.size() ? line.find('\t', start) : line.size();
            if (end == std::string::npos)
                Fail(std::string(path) + ": not four fields: " + line);
            fields[i] = line.substr(start, end - start);
            start = end + 1;
        }
        if (fields[0] == "read") // stored after a blank, as the engine's own files have it
            entries.load.push_back({fields[1], fields[2], {" " + fields[3], " " + fields[3]}});
        else if (fields[0] == "write")
            entries.launch.push_back({fields[1], fields[2], {fields[3], fields[3] + "1"}});
        else
            Fail(std::string(path) + ": neither a read nor a write: " + line);
    }
    if (entries.load.empty() || entries.launch.empty())
        Fail(std::string(path) + ": no reads or no writes");
    return entries;
}

// The entry written for section/key, or else the one read; null when there is neither.
const Entry* Find(const WindowEntries& entries, const std::string& section,
                  const std::string& key) {
    for (const std::vector<Entry>* list : {&entries.launch, &entries.load})
        for (const Entry& entry : *list)
            if (entry.section == section && entry.key == key)
                return &entry;
    return nullptr;
}

// What a read of section/key must give after run `run` wrote the file: the value without the
// blanks and tabs around it.
std::string Expected(const WindowEntries& entries, const Entry& read, long run) {
    const std::string& value =
        Find(entries, read.section, read.key)->values[static_cast<std::size_t>(run % 2)];
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return value.substr(first, value.find_last_not_of(" \t") + 1 - first);
}

int Generate(const WindowEntries& entries, long long bytes, const char* path) {
    // The window's sections in the order it first reads them, each with the entries it reads or
    // writes, holding the values of run 0.
    std::vector<std::string> sections;
    for (const std::vector<Entry>* list : {&entries.load, &entries.launch})
        for (const Entry& entry : *list)
            if (std::find(sections.begin(), sections.end(), entry.section) == sections.end())
                sections.push_back(entry.section);
    std::string tail;
    for (const std::string& section : sections) {
        if (!tail.empty())
            tail += "\r\n";
        tail += "[" + section + "]\r\n";
        std::vector<std::string> keys;
        for (const std::vector<Entry>* list : {&entries.load, &entries.launch})
            for (const Entry& entry : *list)
                if (entry.section == section &&
                    std::find(keys.begin(), keys.end(), entry.key) == keys.end()) {
                    keys.push_back(entry.key);
                    tail += entry.key + "=" + Find(entries, section, entry.key)->values[0] + "\r\n";
                }
    }

    std::string text = "; Quillmere Engine settings.\r\n"
                       "; Materials and levels first; the launcher's sections come last.\r\n";
    // Sections of 16 entries the launcher does not manage, line by line until the file is full.
    char buffer[128];
    for (long index = 0;; ++index) {
        const long section = index / 16 + 1;
        const int layer = static_cast<int>(index % 16) + 1;
        int length = 0;
        if (layer == 1)
            length = std::snprintf(buffer, sizeof buffer, "\r\n[Material.%06ld]\r\n", section);
        length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length),
                                "Layer%02d= textures\\materials\\%06ld\\layer_%02d.dds\r\n", layer,
                                section, layer);
        if (static_cast<long long>(text.size() + length + 2 + tail.size()) > bytes)
            break;
        text.append(buffer, static_cast<std::size_t>(length));
    }
    text += "\r\n" + tail;

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        FailErrno(path);
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::close(fd) != 0)
        FailErrno(path);
    std::printf("bytes=%zu\n", text.size());
    return 0;
}

int Program(const WindowEntries& entries, long run, bool launch) {
    if (run < 1)
        Fail("RUN counts from 1");
    const long long size = FileSize();
    std::vector<std::string> loaded(entries.load.size());

    const IoCounters beforeLoad = SampleIo();
    const auto loadStart = std::chrono::steady_clock::now();
    {
        const SettingsSnapshot snapshot; // as the window's load makes one
        for (std::size_t i = 0; i < entries.load.size(); ++i)
            loaded[i] = snapshot.value(entries.load[i].section, entries.load[i].key);
    }
    const auto loadEnd = std::chrono::steady_clock::now();
    const IoCounters afterLoad = SampleIo();

    // A load that found nothing would be fast and prove nothing.
    for (std::size_t i = 0; i < entries.load.size(); ++i) {
        const std::string expected = Expected(entries, entries.load[i], run - 1);
        if (loaded[i] != expected)
            Fail("Load read " + entries.load[i].section + "/" + entries.load[i].key + " as \"" +
                 loaded[i] + "\", not \"" + expected + "\"");
    }

    if (!launch) {
        std::printf("bytes=%lld load_us=%.1f load_read=%lld\n", size,
                    Microseconds(loadEnd - loadStart), afterLoad.read - beforeLoad.read);
        return 0;
    }

    bool saved = true;
    const std::size_t set = static_cast<std::size_t>(run % 2);
    const auto launchStart = std::chrono::steady_clock::now();
    {
        SettingsSave save; // as the window's Launch holds one: one save of every entry
        for (const Entry& entry : entries.launch)
            saved = !save.set(entry.section, entry.key, entry.values[set]) && saved;
        saved = !save.commit().failure && saved;
    }
    const auto launchEnd = std::chrono::steady_clock::now();
    const IoCounters afterLaunch = SampleIo();
    if (!saved)
        Fail("Launch could not write every entry");

    std::printf("bytes=%lld load_us=%.1f launch_us=%.1f load_read=%lld launch_read=%lld "
                "launch_written=%lld\n",
                size, Microseconds(loadEnd - loadStart), Microseconds(launchEnd - launchStart),
                afterLoad.read - beforeLoad.read, afterLaunch.read - afterLoad.read,
                afterLaunch.written - afterLoad.written);
    return 0;
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            FailErrno(TemporaryPath);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

int Floor(const WindowEntries& entries) {
    ::unlink(TemporaryPath); // one left by an interrupted run

    const IoCounters beforeRead = SampleIo();
    const auto readStart = std::chrono::steady_clock::now();
    const int fd = ::open(FilePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        FailErrno(FilePath);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        FailErrno(FilePath);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    const std::unique_ptr<char[]> content(new char[size + 1]);
    std::size_t have = 0;
    for (;;) {
        const ssize_t got = ::read(fd, content.get() + have, size + 1 - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            FailErrno(FilePath);
        if (got == 0 || (have += static_cast<std::size_t>(got)) > size)
            break;
    }
    ::close(fd);
    const auto readEnd = std::chrono::steady_clock::now();
    const IoCounters afterRead = SampleIo();
    if (have != size)
        Fail("the settings file changed size while it was read");

    // Launch saves its entries at once: the floor is one durable write of the whole file.
    const auto writeStart = std::chrono::steady_clock::now();
    {
        const int out =
            ::open(TemporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
        if (out < 0)
            FailErrno(TemporaryPath);
        WriteAll(out, content.get(), size);
        if (::fsync(out) != 0 || ::close(out) != 0)
            FailErrno(TemporaryPath);
        if (::rename(TemporaryPath, FilePath) != 0)
            FailErrno(FilePath);
        const int folder = ::open(FolderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || ::fsync(folder) != 0)
            FailErrno(FolderPath);
        ::close(folder);
    }
    const auto writeEnd = std::chrono::steady_clock::now();
    const IoCounters afterWrite = SampleIo();

    std::printf("bytes=%zu read_us=%.1f write_us=%.1f read_read=%lld write_written=%lld\n", size,
                Microseconds(readEnd - readStart), Microseconds(writeEnd - writeStart),
                afterRead.read - beforeRead.read, afterWrite.written - afterRead.written);
    return 0;
}

int Decoys(long count) {
    struct stat file;
    if (::stat(FilePath, &file) != 0)
        FailErrno(FilePath);
    constexpr long long Size = 64LL << 20;
    for (long i = 0; i < count; ++i) {
        char name[128], header[200];
        std::snprintf(name, sizeof name, "%s.launcher-backup-%06ld", FilePath, i);
        std::snprintf(header, sizeof header, "; Settings file backup: inode %llu, ",
                      static_cast<unsigned long long>(file.st_ino));
        // The length the first line gives counts what follows it, first line excluded.
        const std::string tail = " bytes. The file as it was follows this line.\n";
        std::string line = header + std::to_string(Size) + tail;
        line = header + std::to_string(Size - static_cast<long long>(line.size())) + tail;
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
        if (fd < 0)
            FailErrno(name);
        WriteAll(fd, line.data(), line.size());
        if (::ftruncate(fd, Size) != 0 || ::close(fd) != 0)
            FailErrno(name);
    }
    const IoCounters beforeLoad = SampleIo();
    const auto loadStart = std::chrono::steady_clock::now();
    {
        const SettingsSnapshot snapshot;
        snapshot.value("Viewport", "Width");
    }
    const auto loadEnd = std::chrono::steady_clock::now();
    const IoCounters afterLoad = SampleIo();
    bool saved = false;
    {
        SettingsSave save;
        saved = !save.set("Viewport", "Width", " 1280");
        saved = !save.commit().failure && saved;
    }
    const auto launchEnd = std::chrono::steady_clock::now();
    const IoCounters afterLaunch = SampleIo();
    if (!saved)
        Fail("the save failed");
    std::printf("decoys=%ld load_us=%.1f launch_us=%.1f load_read=%lld launch_read=%lld\n", count,
                Microseconds(loadEnd - loadStart), Microseconds(launchEnd - loadEnd),
                afterLoad.read - beforeLoad.read, afterLaunch.read - afterLoad.read);
    return 0;
}

[[noreturn]] void Usage() {
    Fail("usage: bench-settings-file generate ENTRIES BYTES FILE | program ENTRIES RUN |\n"
         "       load ENTRIES RUN | floor ENTRIES | decoys COUNT");
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 5)
        return Generate(ReadEntries(argv[2]), std::atoll(argv[3]), argv[4]);
    if ((mode == "program" || mode == "load") && argc == 4)
        return Program(ReadEntries(argv[2]), std::atol(argv[3]), mode == "program");
    if (mode == "decoys" && argc == 3)
        return Decoys(std::atol(argv[2]));
    if (mode == "floor" && argc == 3)
        return Floor(ReadEntries(argv[2]));
    Usage();
}
