#pragma once

// Readers of the own process's and the host's figures from the proc file
// system and the mount table, exported with C linkage. Every function works
// on caller-supplied records and local buffers and keeps no state, so any
// thread may call them.
//
// The plain readers look at the fixed system paths; each has an "_at" twin
// that takes the directory or file to read instead, which the monitor uses
// when it is pointed elsewhere and the tests use with fixture files.

#include <cstdint>
#include <dirent.h>

extern "C" {

// The own process, as readproc fills it. "stat n" is the n-th field of the
// process's stat file, "statm n" of its statm file.
typedef struct proc_data {
    char user[64];        // login name of the real user
    char cmd[256];        // stat 2 without its parentheses, at most 39 characters
    char state;           // stat 3
    char** cmdline;       // string vector of the cmdline file (file2strvec), or null
    uint32_t uid;         // owner of the process's directory
    int32_t pid;          // stat 1
    int32_t ppid;         // stat 4
    int32_t pgrp;         // stat 5
    int32_t session;      // stat 6
    int32_t tty;          // stat 7; 0 is stored as -1
    int32_t tpgid;        // stat 8
    int32_t priority;     // stat 18
    int32_t nice;         // stat 19
    uint64_t signal;      // stat 31
    uint64_t blocked;     // stat 32
    uint64_t sigignore;   // stat 33
    uint64_t sigcatch;    // stat 34
    uint64_t start_time;  // stat 22
    int64_t utime;        // stat 14, clock ticks
    int64_t stime;        // stat 15
    int64_t cutime;       // stat 16
    int64_t cstime;       // stat 17
    int64_t size;         // statm 1, pages
    int64_t resident;     // statm 2
    int64_t share;        // statm 3
    int64_t trs;          // statm 4
    int64_t lrs;          // statm 5
    int64_t drs;          // statm 6
    int64_t dt;           // statm 7
    uint64_t vsize;       // stat 23, bytes
    uint64_t rss;         // stat 24, pages
    uint64_t rss_rlim;    // stat 25
    uint64_t nlwp;        // stat 20, threads
    uint64_t alarm;       // stat 21
    uint64_t flags;       // stat 9
    uint64_t min_flt;     // stat 10
    uint64_t maj_flt;     // stat 12
    uint64_t cmin_flt;    // stat 11
    uint64_t cmaj_flt;    // stat 13
    uint64_t start_code;  // stat 26
    uint64_t end_code;    // stat 27
    uint64_t start_stack; // stat 28
    uint64_t kstk_esp;    // stat 29
    uint64_t kstk_eip;    // stat 30
    uint64_t wchan;       // stat 35
} proc_data;

// Memory figures in bytes; meminfo fills the first ten and zeroes the rest.
enum {
    MEM_MAIN_TOTAL = 0,
    MEM_MAIN_USED = 1,
    MEM_MAIN_FREE = 2,
    MEM_MAIN_SHARED = 3,
    MEM_MAIN_BUFFERS = 4,
    MEM_MAIN_CACHED = 5,
    MEM_SWAP_TOTAL = 7,
    MEM_SWAP_USED = 8,
    MEM_SWAP_FREE = 9,
    MEM_FIGURES = 21
};
typedef struct mem_data {
    unsigned long long figures[MEM_FIGURES];
} mem_data;

// One mounted file system.
typedef struct disk_data {
    char name[64];         // mount point
    unsigned long long free;   // bytes available to unprivileged users
    unsigned long long total;  // bytes
} disk_data;

// One network interface; byte counts are not kept.
typedef struct if_data {
    char name[64];
    long long rx_packets;
    long long rx_errors;
    long long tx_packets;
    long long tx_errors;
    long long collisions;
    long long rx_frame;
    long long tx_carrier;
} if_data;

// The handle openproc gives.
typedef struct PROCTAB {
    DIR* procfs;
    int flags;
} PROCTAB;

// The own process: 1 and the record filled, or 0 when its directory or stat
// file cannot be read (the record is then cleared, without a cmdline vector).
int readproc(proc_data* p);
int readproc_at(const char* dir, proc_data* p);
// Frees the record's cmdline vector and nulls it; a null record is ignored.
void freeprocData(proc_data* p);
// Parses a stat text into the record (the text is cut at its last ")");
// returns the tty field as read.
int stat2proc(char* text, proc_data* p);
// Parses a statm text; returns the number of fields read.
int statm2proc(const char* text, proc_data* p);
// The calling process's real user into a 12-byte buffer: at most 8
// characters of the name, or "#uid" when it cannot be looked up. 1, or 0
// when the work buffers cannot be allocated (buffer untouched).
int user_from_uid(char* buf);

int meminfo(mem_data* m);
int meminfo_at(const char* path, mem_data* m);
// The main total in bytes, -1 when meminfo fails.
long long read_total_main(mem_data* m);

// The mounted /dev file systems: the number of entries filled (at most max);
// 0 when the table cannot be read or any of their statistics cannot.
int getdiskinfo(disk_data* d, int max);
int getdiskinfo_at(const char* mountTable, disk_data* d, int max);

// The interfaces of /proc/net/dev: the number filled (at most max); 0 on any
// fault after the headers.
int getifdata(if_data* d, int max);
int getifdata_at(const char* path, if_data* d, int max);
// The next decimal number from the cursor on, skipping anything that is not
// a digit (signs included): 1 and the cursor after it, or 0 at the end of the
// text or after 20 digits.
int get_next_num(char** cursor, long long* out);

int loadavg(double* m1, double* m5, double* m15, int* running, int* total, int* last);
int loadavg_at(const char* path, double* m1, double* m5, double* m15, int* running, int* total,
               int* last);
// Whole seconds of up time; 0 when the file cannot be read or parsed.
int uptime(double* up, double* idle);
int uptime_at(const char* path, double* up, double* idle);

int get_stack_and_heap(const char* path, unsigned long* stack, unsigned long* data);
int get_a_single_number(const char* path, long* out);
int get_a_triple_number(char* path, unsigned long* first, unsigned long* second);

// The file from its start into buf (at most size - 1 bytes, NUL-terminated):
// 0, or -1.
int file_to_buf(const char* path, char* buf, int size);
// dir/name into buf: the bytes read (at most size - 1, NUL-terminated), or -1
// when the file cannot be opened or holds nothing.
int file2str(const char* dir, const char* name, char* buf, int size);
// dir/name as a string vector: one heap block with the bytes, then from the
// next multiple of 8 a null-terminated array of pointers to each string.
// free(vector[0]) frees both. Null when the file cannot be read.
char** file2strvec(const char* dir, const char* name);

PROCTAB* openproc(int flags);
void closeproc(PROCTAB* table);
void nulls2sep(char* buf, int count, int sep);

// Allocation wrappers: a size of 0 asks for 1 byte. On failure they print
// their message to standard error and return null; the caller reports it.
void* xmalloc(int size);
void* xrealloc(void* old, int size);
// Frees old and returns a new zeroed block.
void* xcalloc(void* old, int size);

}  // extern "C"
