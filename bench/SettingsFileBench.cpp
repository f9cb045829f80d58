// SPDX-License-Identifier: MIT
// The settings file as the launcher uses it, and the floor it is measured against. bench/run.sh
// runs each measurement in a process of its own, as the launcher loads once per run.
//
//   bench-settings-file generate BYTES FILE
//       Writes an engine-like settings file of about BYTES bytes (CRLF lines): sections and
//       entries the launcher does not manage, then the sections it manages, at the end, holding
//       the values of run 0.
//   bench-settings-file program RUN
//       In an engine folder: Load, the window's 15 reads in its order from one snapshot of the
//       file, then Launch, its 14 writes in its order, each timed. RUN (1, 2, ...) chooses the values so that every write
//       changes its entry; Load first checks that it finds what run RUN - 1 wrote.
//   bench-settings-file load RUN
//       The same Load alone: the file does not change.
//   bench-settings-file floor
//       In an engine folder: reads the settings file once, then writes it 14 times durably, each
//       timed. A durable write is what replacing a file crash-safely takes: a temporary file
//       beside it, written whole, fsync, rename over the file, fsync of the folder.
//
// Each measurement prints one line of NAME=VALUE fields: times in microseconds (wall clock),
// bytes as counted by the kernel for the process (rchar and wchar of /proc/self/io: bytes moved
// by read(2) and write(2) and their kin).
#include "launcher/settings/INIinterface.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const FilePath = "data/stdconfig/engine.ini";
const char* const FolderPath = "data/stdconfig";
const char* const TemporaryPath = "data/stdconfig/.engine.ini.floor";

constexpr int WriteCount = 14;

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

// The 14 entries the window writes on Launch, in its order, with two values each: run r writes
// the values of r % 2, so every entry changes from one run to the next. The generated file holds
// the values of run 0.
struct ManagedEntry {
    const char* section;
    const char* key;
    std::array<const char*, 2> values;
};

const std::array<ManagedEntry, WriteCount> LaunchEntries = {{
    {"Viewport", "zBufferBits", {" 24", " 16"}},
    {"Viewport", "Multisample", {" 4", " 8"}},
    {"Viewport", "Width", {" 1280", " 1920"}},
    {"Viewport", "Height", {" 720", " 1080"}},
    {"Viewport", "Fullscreen", {" false", " true"}},
    {"Renderer", "EnablePostProcessing", {" true", " false"}},
    {"Renderer", "DisableCaps", {" false", " true"}},
    {"Renderer", "OutlinedFonts", {" true", " false"}},
    {"Renderer", "EmulateMRT", {" false", " true"}},
    {"Engine", "RunInternalTests", {" false", " true"}},
    {"Viewport", "Frequency", {" 60", " 75"}},
    {"Viewport", "BitsPerPixel", {" 32", " 16"}},
    {"Renderer", "TexturesQuality", {" High", " Low"}},
    {"Audio", "AudioSubSystem", {" clAudioSubSystem", " clNullAudioSubSystem"}},
}};

const char* const ModuleName = "Data\\System\\Quillmere.exe";

// The 15 entries the window reads on Load, in its order.
const std::array<std::array<const char*, 2>, 15> LoadEntries = {{
    {"Engine", "ModuleName"},
    {"Viewport", "zBufferBits"},
    {"Viewport", "Width"},
    {"Viewport", "Height"},
    {"Viewport", "Fullscreen"},
    {"Renderer", "EnablePostProcessing"},
    {"Renderer", "DisableCaps"},
    {"Renderer", "OutlinedFonts"},
    {"Renderer", "EmulateMRT"},
    {"Engine", "RunInternalTests"},
    {"Viewport", "Multisample"},
    {"Viewport", "Frequency"},
    {"Viewport", "BitsPerPixel"},
    {"Renderer", "TexturesQuality"},
    {"Audio", "AudioSubSystem"},
}};

// What a read of section/key must give after run `run` wrote the file: the value without its
// leading blank.
std::string Expected(const char* section, const char* key, long run) {
    if (std::strcmp(key, "ModuleName") == 0)
        return ModuleName;
    for (const ManagedEntry& entry : LaunchEntries)
        if (std::strcmp(entry.section, section) == 0 && std::strcmp(entry.key, key) == 0)
            return entry.values[static_cast<std::size_t>(run % 2)] + 1;
    Fail(std::string("no value for ") + section + "/" + key);
}

int Generate(long long bytes, const char* path) {
    std::string tail;
    const auto line = [&tail](const std::string& text) { tail += text + "\r\n"; };
    const auto value = [](const char* section, const char* key) {
        for (const ManagedEntry& entry : LaunchEntries)
            if (std::strcmp(entry.section, section) == 0 && std::strcmp(entry.key, key) == 0)
                return std::string(entry.values[0]);
        Fail(std::string("no value for ") + section + "/" + key);
    };
    const auto entry = [&](const char* section, const char* key) {
        line(std::string(key) + "=" + value(section, key));
    };
    line("[Engine]");
    line(std::string("ModuleName= ") + ModuleName);
    entry("Engine", "RunInternalTests");
    line("LogLevel= 2");
    line("LogFile= logs\\engine.log");
    line("");
    line("[Viewport]");
    for (const char* key : {"Width", "Height", "Fullscreen", "zBufferBits", "Multisample",
                            "Frequency", "BitsPerPixel"})
        entry("Viewport", key);
    line("VSync= true");
    line("");
    line("[Renderer]");
    for (const char* key :
         {"EnablePostProcessing", "DisableCaps", "OutlinedFonts", "EmulateMRT", "TexturesQuality"})
        entry("Renderer", key);
    line("ShadowMapSize= 2048");
    line("");
    line("[Audio]");
    entry("Audio", "AudioSubSystem");
    line("MasterVolume= 80");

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

int Program(long run, bool launch) {
    if (run < 1)
        Fail("RUN counts from 1");
    const long long size = FileSize();
    std::array<std::string, LoadEntries.size()> loaded;

    const IoCounters beforeLoad = SampleIo();
    const auto loadStart = std::chrono::steady_clock::now();
    {
        const SettingsSnapshot snapshot; // as the window's load makes one
        for (std::size_t i = 0; i < LoadEntries.size(); ++i)
            loaded[i] = ReadINIValue(LoadEntries[i][0], LoadEntries[i][1]);
    }
    const auto loadEnd = std::chrono::steady_clock::now();
    const IoCounters afterLoad = SampleIo();

    // A load that found nothing would be fast and prove nothing.
    for (std::size_t i = 0; i < LoadEntries.size(); ++i) {
        const std::string expected = Expected(LoadEntries[i][0], LoadEntries[i][1], run - 1);
        if (loaded[i] != expected)
            Fail(std::string("Load read ") + LoadEntries[i][0] + "/" + LoadEntries[i][1] +
                 " as \"" + loaded[i] + "\", not \"" + expected + "\"");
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
        const SettingsSave save; // as the window's Launch holds one
        for (const ManagedEntry& entry : LaunchEntries)
            saved = WriteINIValue(entry.section, entry.key, entry.values[set]) && saved;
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

int Floor() {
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

    const auto writeStart = std::chrono::steady_clock::now();
    for (int i = 0; i < WriteCount; ++i) {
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

[[noreturn]] void Usage() {
    Fail("usage: bench-settings-file generate BYTES FILE | program RUN | load RUN | floor");
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4)
        return Generate(std::atoll(argv[2]), argv[3]);
    if ((mode == "program" || mode == "load") && argc == 3)
        return Program(std::atol(argv[2]), mode == "program");
    if (mode == "floor" && argc == 2)
        return Floor();
    Usage();
}
