#include "core/system/ProcFs.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <mntent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Paths are built in PATH_MAX buffers: a path cut short would open another
// file than the one meant.
constexpr int PATH_BUFFER = PATH_MAX;
// The stat line of a process runs past 300 bytes on current kernels; the
// buffer holds all of it so that no field the record keeps is cut.
constexpr int STAT_BUFFER = 1024;
constexpr int CMDLINE_CHUNK = 2047;

int readAll(int fd, char* buf, int size) {
    int total = 0;
    while (total < size) {
        ssize_t n = read(fd, buf + total, static_cast<size_t>(size - total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return total > 0 ? total : -1;
        }
        if (n == 0) break;
        total += static_cast<int>(n);
    }
    return total;
}

// fgets that retries a read interrupted by a signal.
char* readLine(char* buf, int size, FILE* f) {
    for (;;) {
        clearerr(f);
        char* line = fgets(buf, size, f);
        if (line || !ferror(f) || errno != EINTR) return line;
    }
}

}  // namespace

extern "C" {

void* xmalloc(int size) {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 1;
    void* p = std::malloc(n);
    if (!p) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "xmalloc: malloc(%d) failed", size);
        std::perror(msg);
    }
    return p;
}

void* xrealloc(void* old, int size) {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 1;
    void* p = std::realloc(old, n);
    if (!p) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "xrealloc: realloc(%d) failed", size);
        std::perror(msg);
    }
    return p;
}

void* xcalloc(void* old, int size) {
    std::free(old);
    const size_t n = size > 0 ? static_cast<size_t>(size) : 1;
    void* p = std::calloc(1, n);
    if (!p) std::fprintf(stderr, "xcalloc: allocation error, size = %d\n", size);
    return p;
}

int file_to_buf(const char* path, char* buf, int size) {
    if (!path || !buf || size <= 0) return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int n = readAll(fd, buf, size - 1);
    close(fd);
    if (n < 0) return -1;
    buf[n] = '\0';
    return 0;
}

int file2str(const char* dir, const char* name, char* buf, int size) {
    if (!buf || size <= 0) return -1;
    char path[PATH_BUFFER];
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int n = readAll(fd, buf, size - 1);
    close(fd);
    if (n <= 0) return -1;
    buf[n] = '\0';
    return n;
}

char** file2strvec(const char* dir, const char* name) {
    char path[PATH_BUFFER];
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;

    char* data = nullptr;
    int length = 0;
    char chunk[CMDLINE_CHUNK];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Nothing at all, or an error, gives no vector; an end of file right
        // after a full chunk simply ends the data.
        if (n < 0 || (n == 0 && length == 0)) {
            close(fd);
            std::free(data);
            return nullptr;
        }
        if (n > 0) {
            char* grown = static_cast<char*>(xrealloc(data, length + static_cast<int>(n) + 1));
            if (!grown) {
                close(fd);
                std::free(data);
                return nullptr;
            }
            data = grown;
            std::memcpy(data + length, chunk, static_cast<size_t>(n));
            length += static_cast<int>(n);
        }
        if (n < static_cast<ssize_t>(sizeof chunk)) break;
    }
    close(fd);
    if (data[length - 1] != '\0') data[length++] = '\0';

    int count = 0;
    for (int i = 0; i < length; ++i)
        if (data[i] == '\0') ++count;
    const int align = (length + 7) & ~7;
    const int total = align + (count + 1) * static_cast<int>(sizeof(char*));
    char* block = static_cast<char*>(xrealloc(data, total));
    if (!block) {
        std::free(data);
        return nullptr;
    }
    char** vector = reinterpret_cast<char**>(block + align);
    int at = 0;
    char* start = block;
    for (int i = 0; i < length; ++i) {
        if (block[i] == '\0') {
            vector[at++] = start;
            start = block + i + 1;
        }
    }
    vector[at] = nullptr;
    return vector;
}

int stat2proc(char* text, proc_data* p) {
    if (!text || !p) return 0;
    // The command name may itself hold ")" or blanks: it ends at the last ")".
    char* close = std::strrchr(text, ')');
    if (close) *close = '\0';
    std::sscanf(text, "%" SCNd32, &p->pid);
    std::memset(p->cmd, 0, sizeof p->cmd);
    char* open = std::strchr(text, '(');
    if (open) {
        size_t n = std::strlen(open + 1);
        if (n > 39) n = 39;
        std::memcpy(p->cmd, open + 1, n);
    }
    if (!close || close[1] == '\0') return p->tty;
    // The four signal masks are written in decimal by current kernels.
    std::sscanf(close + 2,
                "%c %" SCNd32 " %" SCNd32 " %" SCNd32 " %" SCNd32 " %" SCNd32 " %" SCNu64
                " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNd64
                " %" SCNd64 " %" SCNd64 " %" SCNd32 " %" SCNd32 " %" SCNu64 " %" SCNu64
                " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64
                " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64
                " %" SCNu64 " %" SCNu64,
                &p->state, &p->ppid, &p->pgrp, &p->session, &p->tty, &p->tpgid, &p->flags,
                &p->min_flt, &p->cmin_flt, &p->maj_flt, &p->cmaj_flt, &p->utime, &p->stime,
                &p->cutime, &p->cstime, &p->priority, &p->nice, &p->nlwp, &p->alarm,
                &p->start_time, &p->vsize, &p->rss, &p->rss_rlim, &p->start_code, &p->end_code,
                &p->start_stack, &p->kstk_esp, &p->kstk_eip, &p->signal, &p->blocked,
                &p->sigignore, &p->sigcatch, &p->wchan);
    const int tty = p->tty;
    if (p->tty == 0) p->tty = -1;
    return tty;
}

int statm2proc(const char* text, proc_data* p) {
    if (!text || !p) return 0;
    return std::sscanf(text,
                       "%" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64
                       " %" SCNd64,
                       &p->size, &p->resident, &p->share, &p->trs, &p->lrs, &p->drs, &p->dt);
}

int user_from_uid(char* buf) {
    // The re-entrant query: another thread's lookup cannot overwrite ours.
    struct passwd* entry = static_cast<struct passwd*>(xmalloc(sizeof(struct passwd)));
    char* work = static_cast<char*>(xmalloc(1024));
    if (!entry || !work) {
        std::free(entry);
        std::free(work);
        return 0;
    }
    const uid_t uid = getuid();
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, entry, work, 1024, &found) == 0 && found)
        std::snprintf(buf, 12, "%-.8s", found->pw_name);
    else
        std::snprintf(buf, 12, "#%d", static_cast<int>(uid));
    std::free(entry);
    std::free(work);
    return 1;
}

void freeprocData(proc_data* p) {
    if (!p) return;
    if (p->cmdline) std::free(p->cmdline[0]);
    p->cmdline = nullptr;
}

int readproc_at(const char* dir, proc_data* p) {
    if (!dir || !p) return 0;
    std::memset(p, 0, sizeof *p);
    struct stat st;
    if (stat(dir, &st) != 0) return 0;
    p->uid = static_cast<uint32_t>(st.st_uid);

    char buf[STAT_BUFFER];
    if (file2str(dir, "stat", buf, sizeof buf) < 0) {
        std::memset(p, 0, sizeof *p);
        return 0;
    }
    stat2proc(buf, p);
    if (file2str(dir, "statm", buf, sizeof buf) >= 0) statm2proc(buf, p);

    char user[12];
    if (user_from_uid(user)) {
        std::strncpy(p->user, user, sizeof p->user - 1);
        p->user[sizeof p->user - 1] = '\0';
    }
    p->cmdline = file2strvec(dir, "cmdline");
    return 1;
}

int readproc(proc_data* p) {
    char dir[256];
    std::snprintf(dir, sizeof dir, "/proc/%d", static_cast<int>(getpid()));
    return readproc_at(dir, p);
}

int meminfo_at(const char* path, mem_data* m) {
    if (!m) return 0;
    char buf[2048];
    if (file_to_buf(path, buf, sizeof buf) != 0) buf[0] = '\0';
    std::memset(m, 0, sizeof *m);

    static const struct {
        const char* word;
        int index;
    } words[] = {{"MemTotal:", MEM_MAIN_TOTAL},   {"MemFree:", MEM_MAIN_FREE},
                 {"MemShared:", MEM_MAIN_SHARED}, {"Buffers:", MEM_MAIN_BUFFERS},
                 {"Cached:", MEM_MAIN_CACHED},    {"SwapTotal:", MEM_SWAP_TOTAL},
                 {"SwapFree:", MEM_SWAP_FREE}};
    const char* line = buf;
    while (*line) {
        char word[12];
        int used = 0;
        if (std::sscanf(line, "%11s%n", word, &used) == 1) {
            for (const auto& w : words) {
                if (std::strcmp(word, w.word) != 0) continue;
                unsigned long long kb = 0;
                if (std::sscanf(line + used, "%llu", &kb) == 1) m->figures[w.index] = kb * 1024;
                break;
            }
        }
        const char* end = std::strchr(line, '\n');
        if (!end) break;
        line = end + 1;
    }
    m->figures[MEM_MAIN_USED] = m->figures[MEM_MAIN_TOTAL] - m->figures[MEM_MAIN_FREE];
    m->figures[MEM_SWAP_USED] = m->figures[MEM_SWAP_TOTAL] - m->figures[MEM_SWAP_FREE];
    return 1;
}

int meminfo(mem_data* m) { return meminfo_at("/proc/meminfo", m); }

long long read_total_main(mem_data* m) {
    if (!meminfo(m)) return -1;
    return static_cast<long long>(m->figures[MEM_MAIN_TOTAL]);
}

int getdiskinfo_at(const char* mountTable, disk_data* d, int max) {
    if (!d || max <= 0) return 0;
    FILE* table = setmntent(mountTable, "r");
    if (!table) return 0;
    struct mntent entry;
    char text[512];
    int count = 0;
    while (count < max && getmntent_r(table, &entry, text, sizeof text)) {
        if (std::strncmp(entry.mnt_fsname, "/dev", 4) != 0) continue;
        // A mount point that does not fit the name field would be reported
        // under a wrong, cut name: it is left out.
        if (std::strlen(entry.mnt_dir) >= sizeof d[count].name) continue;
        struct statvfs vfs;
        if (statvfs(entry.mnt_dir, &vfs) != 0) {
            endmntent(table);
            return 0;
        }
        std::strcpy(d[count].name, entry.mnt_dir);
        d[count].total = static_cast<unsigned long long>(vfs.f_frsize) * vfs.f_blocks;
        d[count].free = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
        ++count;
    }
    endmntent(table);
    return count;
}

int getdiskinfo(disk_data* d, int max) { return getdiskinfo_at("/etc/mtab", d, max); }

int get_next_num(char** cursor, long long* out) {
    char* p = *cursor;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return 0;
    char digits[21];
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (n == 20) return 0;
        digits[n++] = *p++;
    }
    digits[n] = '\0';
    *out = std::strtoll(digits, nullptr, 10);
    *cursor = p;
    return 1;
}

int getifdata_at(const char* path, if_data* d, int max) {
    if (!d || max <= 0) return 0;
    FILE* f = std::fopen(path, "re");
    if (!f) return 0;
    char line[1024];
    if (!readLine(line, sizeof line, f) || !readLine(line, sizeof line, f)) {
        std::fclose(f);
        return 0;
    }
    // The long form (kernels since 2.2) carries byte counts: 16 numbers a line.
    const bool longForm = std::strstr(line, "bytes") != nullptr;
    // Position of each kept figure among the numbers of a line, -1 for none.
    static const int kLong[] = {-1, 0, 1, -1, -1, 5, -1, -1, -1, 2, 3, -1, -1, 4, 6};
    static const int kShort[] = {0, 1, -1, -1, 5, 2, 3, -1, -1, 4, 6};
    const int* slots = longForm ? kLong : kShort;
    const int numbers = longForm ? 15 : 11;

    int count = 0;
    while (count < max) {
        errno = 0;
        if (!readLine(line, sizeof line, f)) {
            if (std::ferror(f)) count = 0;
            break;
        }
        char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        char* colon = std::strchr(p, ':');
        if (!colon || colon - p > 63) {
            count = 0;
            break;
        }
        if_data& e = d[count];
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.name, p, static_cast<size_t>(colon - p));
        long long* fields[] = {&e.rx_packets, &e.rx_errors, &e.tx_packets, &e.tx_errors,
                               &e.collisions, &e.rx_frame,  &e.tx_carrier};
        char* cursor = colon + 1;
        bool ok = true;
        for (int i = 0; i < numbers && ok; ++i) {
            long long v = 0;
            ok = get_next_num(&cursor, &v) == 1;
            if (ok && slots[i] >= 0) *fields[slots[i]] = v;
        }
        if (!ok) {
            count = 0;
            break;
        }
        ++count;
    }
    std::fclose(f);
    return count;
}

int getifdata(if_data* d, int max) { return getifdata_at("/proc/net/dev", d, max); }

int loadavg_at(const char* path, double* m1, double* m5, double* m15, int* running, int* total,
               int* last) {
    char buf[1024];
    if (file_to_buf(path, buf, sizeof buf) != 0) return 0;
    double a = 0, b = 0, c = 0;
    int r = 0, t = 0, l = 0;
    if (std::sscanf(buf, "%lf %lf %lf %d/%d %d", &a, &b, &c, &r, &t, &l) < 6) return 0;
    if (m1) *m1 = a;
    if (m5) *m5 = b;
    if (m15) *m15 = c;
    if (running) *running = r;
    if (total) *total = t;
    if (last) *last = l;
    return 1;
}

int loadavg(double* m1, double* m5, double* m15, int* running, int* total, int* last) {
    return loadavg_at("/proc/loadavg", m1, m5, m15, running, total, last);
}

int uptime_at(const char* path, double* up, double* idle) {
    char buf[256];
    if (file_to_buf(path, buf, sizeof buf) != 0) return 0;
    double u = 0, i = 0;
    if (std::sscanf(buf, "%lf %lf", &u, &i) < 2) return 0;
    if (up) *up = u;
    if (idle) *idle = i;
    return static_cast<int>(u);
}

int uptime(double* up, double* idle) { return uptime_at("/proc/uptime", up, idle); }

int get_stack_and_heap(const char* path, unsigned long* stack, unsigned long* data) {
    char buf[4096];
    if (file_to_buf(path, buf, sizeof buf) != 0) return 0;
    const char* heap = std::strstr(buf, "VmData:");
    if (!heap) return 0;
    std::sscanf(heap, "VmData:\t%8lu kB", data);
    const char* stk = std::strstr(heap, "VmStk:");
    if (!stk) return 0;
    std::sscanf(stk, "VmStk:\t%8lu kB", stack);
    return 1;
}

int get_a_single_number(const char* path, long* out) {
    char buf[256];
    if (file_to_buf(path, buf, sizeof buf) != 0) {
        *out = 0;
        return 0;
    }
    *out = static_cast<long>(static_cast<int32_t>(std::strtol(buf, nullptr, 10)));
    return 1;
}

int get_a_triple_number(char* path, unsigned long* first, unsigned long* second) {
    char buf[256];
    long a = 0, b = 0;
    if (file_to_buf(path, buf, sizeof buf) != 0 || std::sscanf(buf, "%ld %ld", &a, &b) < 2) {
        *first = 0;
        *second = 0;
        return 0;
    }
    *first = static_cast<unsigned long>(a);
    *second = static_cast<unsigned long>(b);
    return 0;
}

PROCTAB* openproc(int flags) {
    DIR* dir = opendir("/proc");
    if (!dir) return nullptr;
    PROCTAB* table = static_cast<PROCTAB*>(xcalloc(nullptr, sizeof(PROCTAB)));
    if (!table) {
        closedir(dir);
        return nullptr;
    }
    table->procfs = dir;
    if ((flags & 0x1000) && (flags & 0x200)) flags &= ~0x200;
    table->flags = flags;
    return table;
}

void closeproc(PROCTAB* table) {
    if (!table) return;
    if (table->procfs) closedir(table->procfs);
    std::free(table);
}

void nulls2sep(char* buf, int count, int sep) {
    for (int i = 0; i < count; ++i)
        if (buf[i] == '\0') buf[i] = static_cast<char>(sep);
}

}  // extern "C"
