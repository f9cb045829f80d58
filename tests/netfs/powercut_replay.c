// SPDX-License-Identifier: MIT
// Replays a dm-log-writes log onto an image, for the power-loss test (powercut.sh).
//
//   powercut_replay list LOG
//       prints one line per entry: its number, its flags (FLUSH, FUA, DISCARD, MARK, META, or -),
//       the first sector and the count of sectors, and for a mark its name.
//   powercut_replay replay LOG IMAGE FROM TO
//       writes entries FROM to TO - 1 (numbered from 0) onto IMAGE, a file or device holding
//       the disk as it was after entry FROM - 1: the disk as it would be had the power gone
//       right after entry TO - 1 reached it. A discarded range reads as zeros afterwards.
//
// The log, as the kernel's dm-log-writes writes it: sector 0 holds the super block (magic,
// version, number of entries, sector size); each entry then takes one sector of its own (sector,
// number of sectors, flags, length of a mark's name, the name inline after them, the rest zero),
// followed by the data written, number-of-sectors sectors of it, except for a discard, which has
// none. Sectors and counts are in the log's sector size. Numbers are little-endian.
#define _GNU_SOURCE
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum {
    FlushFlag = 1 << 0,
    FuaFlag = 1 << 1,
    DiscardFlag = 1 << 2,
    MarkFlag = 1 << 3,
    MetadataFlag = 1 << 4,
};

static const uint64_t LogMagic = 0x6a736677736872ULL;
static const uint64_t LogVersion = 1;

struct Entry {
    uint64_t sector;
    uint64_t sectors;
    uint64_t flags;
    uint64_t dataLength;
    char mark[256];
};

struct Log {
    int fd;
    uint32_t sectorSize;
    uint64_t entries;
    off_t position; // of the next entry's sector
};

static uint64_t Little64(const unsigned char* bytes) {
    uint64_t value;
    memcpy(&value, bytes, sizeof value);
    return le64toh(value);
}

static int ReadFully(int fd, void* buffer, size_t size, off_t at) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, (char*)buffer + done, size - done, at + (off_t)done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return -1;
        }
        done += (size_t)got;
    }
    return 0;
}

static int WriteFully(int fd, const void* buffer, size_t size, off_t at) {
    size_t done = 0;
    while (done < size) {
        const ssize_t put = pwrite(fd, (const char*)buffer + done, size - done, at + (off_t)done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return -1;
        }
        done += (size_t)put;
    }
    return 0;
}

static int OpenLog(const char* path, struct Log* log) {
    unsigned char super[28];
    log->fd = open(path, O_RDONLY | O_CLOEXEC);
    if (log->fd < 0 || ReadFully(log->fd, super, sizeof super, 0) != 0) {
        perror(path);
        return -1;
    }
    uint32_t sectorSize;
    memcpy(&sectorSize, super + 24, sizeof sectorSize);
    log->sectorSize = le32toh(sectorSize);
    log->entries = Little64(super + 16);
    if (Little64(super) != LogMagic || Little64(super + 8) != LogVersion || log->sectorSize < 512 ||
        log->sectorSize > 65536 || (log->sectorSize & (log->sectorSize - 1)) != 0) {
        fprintf(stderr, "%s: not a dm-log-writes log of version 1\n", path);
        return -1;
    }
    log->position = log->sectorSize;
    return 0;
}

// Reads the entry at the log's position and moves past its header (not past its data).
static int NextEntry(struct Log* log, struct Entry* entry) {
    unsigned char header[32];
    if (ReadFully(log->fd, header, sizeof header, log->position) != 0) {
        fprintf(stderr, "the log ends inside an entry\n");
        return -1;
    }
    entry->sector = Little64(header);
    entry->sectors = Little64(header + 8);
    entry->flags = Little64(header + 16);
    entry->dataLength = Little64(header + 24);
    entry->mark[0] = '\0';
    if (entry->flags == 0 && entry->sectors == 0) {
        fprintf(stderr, "an empty entry at byte %jd of the log\n", (intmax_t)log->position);
        return -1;
    }
    if ((entry->flags & MarkFlag) != 0) {
        size_t length = entry->dataLength;
        if (length >= sizeof entry->mark || length > log->sectorSize - sizeof header) {
            fprintf(stderr, "a mark too long at byte %jd of the log\n", (intmax_t)log->position);
            return -1;
        }
        if (ReadFully(log->fd, entry->mark, length, log->position + (off_t)sizeof header) != 0) {
            return -1;
        }
        entry->mark[length] = '\0';
    }
    log->position += log->sectorSize;
    return 0;
}

static off_t DataSize(const struct Log* log, const struct Entry* entry) {
    return (entry->flags & DiscardFlag) != 0 ? 0 : (off_t)(entry->sectors * log->sectorSize);
}

static int List(const char* path) {
    struct Log log;
    if (OpenLog(path, &log) != 0) {
        return 1;
    }
    for (uint64_t i = 0; i < log.entries; ++i) {
        struct Entry entry;
        if (NextEntry(&log, &entry) != 0) {
            return 1;
        }
        char flags[64] = "";
        static const struct {
            uint64_t flag;
            const char* name;
        } Names[] = {{FlushFlag, "FLUSH"},
                     {FuaFlag, "FUA"},
                     {DiscardFlag, "DISCARD"},
                     {MarkFlag, "MARK"},
                     {MetadataFlag, "META"}};
        for (size_t n = 0; n < sizeof Names / sizeof Names[0]; ++n) {
            if ((entry.flags & Names[n].flag) != 0) {
                if (flags[0] != '\0') {
                    strcat(flags, "|");
                }
                strcat(flags, Names[n].name);
            }
        }
        printf("%" PRIu64 " %s %" PRIu64 " %" PRIu64 "%s%s\n", i, flags[0] ? flags : "-",
               entry.sector, entry.sectors, entry.mark[0] ? " " : "", entry.mark);
        log.position += DataSize(&log, &entry);
    }
    return 0;
}

static int Discard(int image, off_t at, off_t size) {
    if (fallocate(image, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, size) == 0) {
        return 0;
    }
    static char zeros[1 << 16];
    for (off_t done = 0; done < size;) {
        const size_t piece =
            size - done < (off_t)sizeof zeros ? (size_t)(size - done) : sizeof zeros;
        if (WriteFully(image, zeros, piece, at + done) != 0) {
            return -1;
        }
        done += (off_t)piece;
    }
    return 0;
}

static int Replay(const char* path, const char* imagePath, uint64_t from, uint64_t to) {
    struct Log log;
    if (OpenLog(path, &log) != 0) {
        return 1;
    }
    if (from > to || to > log.entries) {
        fprintf(stderr, "entries %" PRIu64 " to %" PRIu64 " are not in a log of %" PRIu64 "\n",
                from, to, log.entries);
        return 1;
    }
    const int image = open(imagePath, O_WRONLY | O_CLOEXEC);
    if (image < 0) {
        perror(imagePath);
        return 1;
    }
    char* buffer = NULL;
    size_t bufferSize = 0;
    for (uint64_t i = 0; i < to; ++i) {
        struct Entry entry;
        if (NextEntry(&log, &entry) != 0) {
            return 1;
        }
        const off_t size = DataSize(&log, &entry);
        const off_t at = (off_t)(entry.sector * log.sectorSize);
        if (i >= from && (entry.flags & DiscardFlag) != 0) {
            if (Discard(image, at, (off_t)(entry.sectors * log.sectorSize)) != 0) {
                perror("discarding");
                return 1;
            }
        } else if (i >= from && size > 0) {
            if ((size_t)size > bufferSize) {
                free(buffer);
                bufferSize = (size_t)size;
                buffer = malloc(bufferSize);
                if (buffer == NULL) {
                    perror("replaying");
                    return 1;
                }
            }
            if (ReadFully(log.fd, buffer, (size_t)size, log.position) != 0 ||
                WriteFully(image, buffer, (size_t)size, at) != 0) {
                fprintf(stderr, "entry %" PRIu64 ": %s\n", i, strerror(errno));
                return 1;
            }
        }
        log.position += size;
    }
    free(buffer);
    if (fsync(image) != 0 || close(image) != 0) {
        perror(imagePath);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "list") == 0) {
        return List(argv[2]);
    }
    if (argc == 6 && strcmp(argv[1], "replay") == 0) {
        return Replay(argv[2], argv[3], strtoull(argv[4], NULL, 10), strtoull(argv[5], NULL, 10));
    }
    fprintf(stderr, "usage: powercut_replay list LOG\n"
                    "       powercut_replay replay LOG IMAGE FROM TO\n");
    return 2;
}
