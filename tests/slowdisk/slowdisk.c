/*
 * slowdisk: a FUSE file system that serves one diskette image with the manners of a USB floppy drive:
 * a delay per access, a spin-up after idling, a transfer rate, a seek for an access that does not go on
 * where the last one ended, and chosen byte ranges that fail with EIO or hang. Tests mount fusefat on the image inside this mount, so the program under test meets a real
 * FAT mount that is slow or breaks, and can change the faults while it runs.
 *
 *     slowdisk [-o delay=MS,spinup=MS,idle=MS,rate=BYTES,seek=MS,name=NAME,log=FILE] [FUSE options] IMAGE
 *              MOUNTPOINT
 *
 * The options set the commands' values at the start (idle is 3000 ms unless given); log= also appends each
 * log line to FILE, which outlives the mount. The mount holds four files:
 *     NAME (disk.img)  the image; every read and write reaches this process (direct I/O)
 *     control          write commands, one a line; read the settings and rules in force
 *     stats            counters, "key value" a line
 *     log              one line per access of the image, oldest first
 * Commands:
 *     delay MS | spinup MS | idle MS | rate BYTES_PER_SECOND (0: no limit) | seek MS
 *     eio READ|WRITE|RW START LEN [TIMES]
 *     hang [READ|WRITE|RW] START LEN SECONDS [eio|ok] [TIMES]
 *     release     ends the hangs now waiting (each then ends as its rule says)
 *     clear       drops every rule and releases the hangs
 *     reset       zeroes the counters and empties the log
 * A rule applies to an access that overlaps its range; the first matching rule decides. With TIMES it
 * applies that often and then goes. A write to control with a bad line fails with EINVAL and changes
 * nothing after that line.
 * Log lines: SEQ T_MS OP OFFSET LENGTH RESULT TOOK_MS RULE, where T_MS is when the access arrived, in ms
 * since the mount, OP is R or W, RESULT is ok, eio or errN (errno N of the image file), and RULE is -,
 * eio or hang.
 *
 * Like a drive with one spindle, the image's accesses are served one at a time: a hang holds up the
 * accesses queued behind it, never the control, stats or log files.
 */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <inttypes.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { OP_READ = 1, OP_WRITE = 2, OP_RW = 3 };
enum { FILE_IMAGE = 1, FILE_CONTROL, FILE_STATS, FILE_LOG };

struct rule {
    bool hang;
    int ops;
    int64_t start;
    int64_t len;
    double seconds; // hang only
    bool fail;      // hang: EIO after the wait; eio rules always fail
    long times;     // applications left; -1: for ever
};

// Settings and counters, all under state_lock.
static struct {
    long delay_ms;
    long spinup_ms;
    long idle_ms;
    long rate;
    long seek_ms;
    int64_t head; // where the last access of the image ended
    struct rule* rules;
    size_t rule_count;
    uint64_t release_generation; // bumped to end the waiting hangs
    uint64_t reads, writes, read_bytes, written_bytes, failed, hung, spinups, seq;
    int busy, hanging;
    char* log;
    size_t log_len, log_cap;
    uint64_t log_dropped;
    struct timespec last_access_end;
    bool accessed;
} state = {.idle_ms = 3000};

static pthread_mutex_t state_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t released = PTHREAD_COND_INITIALIZER;
// The spindle: one access of the image at a time.
static pthread_mutex_t spindle = PTHREAD_MUTEX_INITIALIZER;

static int image_fd = -1;
static const char* image_path;
static char* image_name = NULL;
static FILE* log_copy = NULL;
static struct timespec started;

// A log this large is big enough for any test; past it lines are counted, not kept.
static const size_t LOG_LIMIT = 64u << 20;

static double ms_between(struct timespec a, struct timespec b)
{
    return (double)(b.tv_sec - a.tv_sec) * 1000.0 + (double)(b.tv_nsec - a.tv_nsec) / 1e6;
}

static struct timespec now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

static void sleep_ms(double ms)
{
    if (ms <= 0)
        return;
    struct timespec t = {.tv_sec = (time_t)(ms / 1000.0)};
    t.tv_nsec = (long)((ms - (double)t.tv_sec * 1000.0) * 1e6);
    while (nanosleep(&t, &t) == -1 && errno == EINTR) {
    }
}

// A growing text buffer for the files made up on open.
struct text {
    char* data;
    size_t len, cap;
};

static void text_add(struct text* t, const char* format, ...)
{
    for (;;) {
        va_list args;
        va_start(args, format);
        size_t room = t->cap - t->len;
        int n = vsnprintf(t->data ? t->data + t->len : NULL, room, format, args);
        va_end(args);
        if (n < 0)
            return;
        if ((size_t)n < room) {
            t->len += (size_t)n;
            return;
        }
        size_t cap = t->cap ? t->cap : 256;
        while (cap - t->len <= (size_t)n)
            cap *= 2;
        char* data = realloc(t->data, cap);
        if (!data)
            return;
        t->data = data;
        t->cap = cap;
    }
}

static const char* op_word(int ops)
{
    return ops == OP_READ ? "READ" : ops == OP_WRITE ? "WRITE" : "RW";
}

// The control file's text: the settings and rules in force, as commands that would set them.
static void describe_control(struct text* t)
{
    text_add(t, "delay %ld\nspinup %ld\nidle %ld\nrate %ld\nseek %ld\n", state.delay_ms, state.spinup_ms,
             state.idle_ms, state.rate, state.seek_ms);
    for (size_t i = 0; i < state.rule_count; i++) {
        const struct rule* r = &state.rules[i];
        if (r->hang)
            text_add(t, "hang %s %" PRId64 " %" PRId64 " %g %s", op_word(r->ops), r->start, r->len, r->seconds,
                     r->fail ? "eio" : "ok");
        else
            text_add(t, "eio %s %" PRId64 " %" PRId64, op_word(r->ops), r->start, r->len);
        if (r->times >= 0)
            text_add(t, " %ld", r->times);
        text_add(t, "\n");
    }
}

static void describe_stats(struct text* t)
{
    text_add(t,
             "reads %" PRIu64 "\nread_bytes %" PRIu64 "\nwrites %" PRIu64 "\nwritten_bytes %" PRIu64 "\nfailed %" PRIu64
             "\nhung %" PRIu64 "\nspinups %" PRIu64 "\nbusy %d\nhanging %d\nrules %zu\n"
             "log_dropped %" PRIu64 "\n",
             state.reads, state.read_bytes, state.writes, state.written_bytes, state.failed, state.hung, state.spinups,
             state.busy, state.hanging, state.rule_count, state.log_dropped);
}

static void log_access(const char* line, size_t len)
{
    if (log_copy) {
        fwrite(line, 1, len, log_copy);
        fflush(log_copy);
    }
    if (state.log_len + len > LOG_LIMIT) {
        state.log_dropped++;
        return;
    }
    if (state.log_len + len > state.log_cap) {
        size_t cap = state.log_cap ? state.log_cap : 4096;
        while (cap < state.log_len + len)
            cap *= 2;
        char* data = realloc(state.log, cap);
        if (!data) {
            state.log_dropped++;
            return;
        }
        state.log = data;
        state.log_cap = cap;
    }
    memcpy(state.log + state.log_len, line, len);
    state.log_len += len;
}

// Parsing of control lines. Each parser takes the words after the command and returns false on a bad one.
static bool parse_long(const char* word, long* value)
{
    if (!word)
        return false;
    char* end;
    errno = 0;
    long v = strtol(word, &end, 0);
    if (errno || *end || end == word || v < 0)
        return false;
    *value = v;
    return true;
}

static bool parse_int64(const char* word, int64_t* value)
{
    if (!word)
        return false;
    char* end;
    errno = 0;
    long long v = strtoll(word, &end, 0);
    if (errno || *end || end == word || v < 0)
        return false;
    *value = v;
    return true;
}

static int parse_ops(const char* word)
{
    if (!word)
        return 0;
    if (!strcasecmp(word, "READ"))
        return OP_READ;
    if (!strcasecmp(word, "WRITE"))
        return OP_WRITE;
    if (!strcasecmp(word, "RW"))
        return OP_RW;
    return 0;
}

static void release_hangs(void)
{
    state.release_generation++;
    pthread_cond_broadcast(&released);
}

static bool add_rule(struct rule r)
{
    struct rule* rules = realloc(state.rules, (state.rule_count + 1) * sizeof *rules);
    if (!rules)
        return false;
    state.rules = rules;
    state.rules[state.rule_count++] = r;
    return true;
}

static long* setting_named(const char* name)
{
    if (!strcmp(name, "delay"))
        return &state.delay_ms;
    if (!strcmp(name, "spinup"))
        return &state.spinup_ms;
    if (!strcmp(name, "idle"))
        return &state.idle_ms;
    if (!strcmp(name, "rate"))
        return &state.rate;
    if (!strcmp(name, "seek"))
        return &state.seek_ms;
    return NULL;
}

// Carries out one control line; caller holds state_lock.
static bool run_command(char* line)
{
    char* words[9] = {0};
    int count = 0;
    char* save = NULL;
    for (char* w = strtok_r(line, " \t\r", &save); w; w = strtok_r(NULL, " \t\r", &save)) {
        if (*w == '#')
            break;
        if (count == 8)
            return false;
        words[count++] = w;
    }
    if (count == 0)
        return true;
    const char* cmd = words[0];
    long value;
    long* setting = setting_named(cmd);
    if (setting) {
        if (count != 2 || !parse_long(words[1], &value))
            return false;
        *setting = value;
        return true;
    }
    if (!strcmp(cmd, "eio")) {
        struct rule r = {.hang = false, .fail = true, .times = -1};
        if (count < 4 || count > 5 || !(r.ops = parse_ops(words[1])) || !parse_int64(words[2], &r.start) ||
            !parse_int64(words[3], &r.len) || r.len == 0)
            return false;
        if (count == 5 && (!parse_long(words[4], &r.times) || r.times == 0))
            return false;
        return add_rule(r);
    }
    if (!strcmp(cmd, "hang")) {
        struct rule r = {.hang = true, .ops = OP_RW, .times = -1};
        int i = 1;
        int ops = parse_ops(words[1]);
        if (ops) {
            r.ops = ops;
            i++;
        }
        if (count < i + 3 || !parse_int64(words[i], &r.start) || !parse_int64(words[i + 1], &r.len) || r.len == 0)
            return false;
        char* end;
        r.seconds = strtod(words[i + 2], &end);
        if (*end || end == words[i + 2] || !(r.seconds >= 0) || r.seconds > 86400)
            return false;
        i += 3;
        if (i < count && (!strcmp(words[i], "eio") || !strcmp(words[i], "ok"))) {
            r.fail = words[i][0] == 'e';
            i++;
        }
        if (i < count && (!parse_long(words[i++], &r.times) || r.times == 0))
            return false;
        if (i != count)
            return false;
        return add_rule(r);
    }
    if (count != 1)
        return false;
    if (!strcmp(cmd, "clear")) {
        free(state.rules);
        state.rules = NULL;
        state.rule_count = 0;
        release_hangs();
        return true;
    }
    if (!strcmp(cmd, "release")) {
        release_hangs();
        return true;
    }
    if (!strcmp(cmd, "reset")) {
        state.reads = state.writes = state.read_bytes = state.written_bytes = 0;
        state.failed = state.hung = state.spinups = state.log_dropped = state.seq = 0;
        state.log_len = 0;
        return true;
    }
    return false;
}

// The file a path names, or 0.
static int file_kind(const char* path)
{
    if (path[0] != '/')
        return 0;
    const char* name = path + 1;
    if (!strcmp(name, image_name))
        return FILE_IMAGE;
    if (!strcmp(name, "control"))
        return FILE_CONTROL;
    if (!strcmp(name, "stats"))
        return FILE_STATS;
    if (!strcmp(name, "log"))
        return FILE_LOG;
    return 0;
}

// An open control, stats or log file: its text as it was when opened, so a reader sees one state.
struct open_text {
    int kind;
    struct text text;
};

static size_t text_length(int kind)
{
    pthread_mutex_lock(&state_lock);
    size_t len;
    if (kind == FILE_LOG) {
        len = state.log_len;
    } else {
        struct text t = {0};
        if (kind == FILE_CONTROL)
            describe_control(&t);
        else
            describe_stats(&t);
        len = t.len;
        free(t.data);
    }
    pthread_mutex_unlock(&state_lock);
    return len;
}

static int sd_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void)fi;
    memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    if (!strcmp(path, "/")) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        st->st_mtim = st->st_ctim = st->st_atim = (struct timespec){.tv_sec = time(NULL)};
        return 0;
    }
    int kind = file_kind(path);
    if (!kind)
        return -ENOENT;
    if (kind == FILE_IMAGE) {
        struct stat real;
        if (fstat(image_fd, &real) == -1)
            return -errno;
        st->st_mode = S_IFREG | 0644;
        st->st_size = real.st_size;
        st->st_blocks = real.st_blocks;
        st->st_atim = real.st_atim;
        st->st_mtim = real.st_mtim;
        st->st_ctim = real.st_ctim;
    } else {
        st->st_mode = S_IFREG | (kind == FILE_CONTROL ? 0644 : 0444);
        st->st_size = (off_t)text_length(kind);
        st->st_mtim = st->st_ctim = st->st_atim = (struct timespec){.tv_sec = time(NULL)};
    }
    st->st_nlink = 1;
    return 0;
}

static int sd_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                      enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/"))
        return -ENOENT;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    fill(buf, image_name, NULL, 0, 0);
    fill(buf, "control", NULL, 0, 0);
    fill(buf, "stats", NULL, 0, 0);
    fill(buf, "log", NULL, 0, 0);
    return 0;
}

static int sd_open(const char* path, struct fuse_file_info* fi)
{
    int kind = file_kind(path);
    if (!kind)
        return -ENOENT;
    int access = fi->flags & O_ACCMODE;
    if ((kind == FILE_STATS || kind == FILE_LOG) && access != O_RDONLY)
        return -EACCES;
    // No page cache: each read and write of the image must come here to be delayed, failed and counted,
    // and the made-up files must show the state of now.
    fi->direct_io = 1;
    fi->keep_cache = 0;
    fi->fh = 0;
    if (kind == FILE_IMAGE)
        return 0;
    struct open_text* open = calloc(1, sizeof *open);
    if (!open)
        return -ENOMEM;
    open->kind = kind;
    if (access == O_RDONLY || access == O_RDWR) {
        pthread_mutex_lock(&state_lock);
        if (kind == FILE_CONTROL)
            describe_control(&open->text);
        else if (kind == FILE_STATS)
            describe_stats(&open->text);
        else if (state.log_len)
            text_add(&open->text, "%.*s", (int)state.log_len, state.log);
        pthread_mutex_unlock(&state_lock);
    }
    fi->fh = (uint64_t)(uintptr_t)open;
    return 0;
}

static int sd_release(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    struct open_text* open = (struct open_text*)(uintptr_t)fi->fh;
    if (open) {
        free(open->text.data);
        free(open);
    }
    return 0;
}

// The rule that decides an access, copied, or false when none matches; uses up one of its times.
static bool matching_rule(int op, int64_t offset, int64_t len, struct rule* out)
{
    for (size_t i = 0; i < state.rule_count; i++) {
        struct rule* r = &state.rules[i];
        if (!(r->ops & op) || offset >= r->start + r->len || offset + len <= r->start)
            continue;
        *out = *r;
        if (r->times > 0 && --r->times == 0) {
            memmove(r, r + 1, (state.rule_count - i - 1) * sizeof *r);
            state.rule_count--;
        }
        return true;
    }
    return false;
}

// One access of the image, with the drive's delays and the rules.
static int image_access(int op, char* buf, size_t size, off_t offset)
{
    struct timespec arrived = now();
    pthread_mutex_lock(&state_lock);
    state.busy++;
    pthread_mutex_unlock(&state_lock);

    pthread_mutex_lock(&spindle);
    pthread_mutex_lock(&state_lock);
    struct timespec start = now();
    bool spin_up =
        state.spinup_ms > 0 && (!state.accessed || ms_between(state.last_access_end, start) > (double)state.idle_ms);
    double wait = (double)state.delay_ms + (spin_up ? (double)state.spinup_ms : 0.0);
    if (state.rate > 0)
        wait += (double)size * 1000.0 / (double)state.rate;
    // The head moves when the access does not go on where the last one ended (the first one finds it at 0).
    if (state.seek_ms > 0 && offset != state.head)
        wait += (double)state.seek_ms;
    state.head = offset + (int64_t)size;
    if (spin_up)
        state.spinups++;
    struct rule rule;
    bool ruled = matching_rule(op, offset, (int64_t)size, &rule);
    pthread_mutex_unlock(&state_lock);

    sleep_ms(wait);

    bool fail = false;
    if (ruled && rule.hang) {
        pthread_mutex_lock(&state_lock);
        state.hung++;
        state.hanging++;
        uint64_t generation = state.release_generation;
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        double whole = (double)(time_t)rule.seconds;
        until.tv_sec += (time_t)whole;
        until.tv_nsec += (long)((rule.seconds - whole) * 1e9);
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000L;
        }
        while (generation == state.release_generation &&
               pthread_cond_timedwait(&released, &state_lock, &until) != ETIMEDOUT) {
        }
        state.hanging--;
        pthread_mutex_unlock(&state_lock);
        fail = rule.fail;
    } else if (ruled) {
        fail = true;
    }

    ssize_t done = 0;
    int error = 0;
    if (fail) {
        error = EIO;
    } else {
        // The whole request, as a drive would; short transfers only at the image's end.
        size_t total = 0;
        while (total < size) {
            ssize_t n = op == OP_READ ? pread(image_fd, buf + total, size - total, offset + (off_t)total)
                                      : pwrite(image_fd, buf + total, size - total, offset + (off_t)total);
            if (n == -1 && errno == EINTR)
                continue;
            if (n == -1) {
                error = errno;
                break;
            }
            if (n == 0)
                break;
            total += (size_t)n;
        }
        done = (ssize_t)total;
    }

    pthread_mutex_lock(&state_lock);
    struct timespec end = now();
    state.last_access_end = end;
    state.accessed = true;
    if (op == OP_READ) {
        state.reads++;
        state.read_bytes += error ? 0 : (uint64_t)done;
    } else {
        state.writes++;
        state.written_bytes += error ? 0 : (uint64_t)done;
    }
    if (error)
        state.failed++;
    char result[16];
    if (!error)
        strcpy(result, "ok");
    else if (error == EIO)
        strcpy(result, "eio");
    else
        snprintf(result, sizeof result, "err%d", error);
    const char* by = !ruled ? "-" : rule.hang ? "hang" : "eio";
    char line[160];
    int n = snprintf(line, sizeof line, "%" PRIu64 " %.3f %c %lld %zu %s %.1f %s\n", ++state.seq,
                     ms_between(started, arrived), op == OP_READ ? 'R' : 'W', (long long)offset, size, result,
                     ms_between(arrived, end), by);
    log_access(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    state.busy--;
    pthread_mutex_unlock(&state_lock);
    pthread_mutex_unlock(&spindle);
    return error ? -error : (int)done;
}

static int sd_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    int kind = file_kind(path);
    if (kind == FILE_IMAGE)
        return image_access(OP_READ, buf, size, offset);
    struct open_text* open = (struct open_text*)(uintptr_t)fi->fh;
    if (!open)
        return -EBADF;
    if (offset < 0 || (size_t)offset >= open->text.len)
        return 0;
    size_t n = open->text.len - (size_t)offset;
    if (n > size)
        n = size;
    memcpy(buf, open->text.data + offset, n);
    return (int)n;
}

static int sd_write(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    (void)fi;
    int kind = file_kind(path);
    if (kind == FILE_IMAGE)
        return image_access(OP_WRITE, (char*)buf, size, offset);
    if (kind != FILE_CONTROL)
        return -EACCES;
    // Each write carries whole lines (as echo and printf give them).
    char* text = strndup(buf, size);
    if (!text)
        return -ENOMEM;
    bool good = true;
    pthread_mutex_lock(&state_lock);
    char* save = NULL;
    for (char* line = strtok_r(text, "\n", &save); line && good; line = strtok_r(NULL, "\n", &save))
        good = run_command(line);
    pthread_mutex_unlock(&state_lock);
    free(text);
    return good ? (int)size : -EINVAL;
}

static int sd_truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    (void)fi;
    int kind = file_kind(path);
    if (kind == FILE_IMAGE)
        return ftruncate(image_fd, size) == -1 ? -errno : 0;
    // "echo ... > control" truncates first; there is nothing to cut.
    return kind == FILE_CONTROL ? 0 : kind ? -EACCES : -ENOENT;
}

static int sd_fsync(const char* path, int datasync, struct fuse_file_info* fi)
{
    (void)fi;
    if (file_kind(path) != FILE_IMAGE)
        return 0;
    return (datasync ? fdatasync(image_fd) : fsync(image_fd)) == -1 ? -errno : 0;
}

static int sd_utimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi)
{
    (void)fi;
    int kind = file_kind(path);
    if (kind == FILE_IMAGE)
        return futimens(image_fd, tv) == -1 ? -errno : 0;
    return kind ? 0 : -ENOENT;
}

static void* sd_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    return NULL;
}

static const struct fuse_operations operations = {
    .init = sd_init,
    .getattr = sd_getattr,
    .readdir = sd_readdir,
    .open = sd_open,
    .release = sd_release,
    .read = sd_read,
    .write = sd_write,
    .truncate = sd_truncate,
    .fsync = sd_fsync,
    .utimens = sd_utimens,
};

struct options {
    char* name;
    char* log;
    long delay, spinup, idle, rate, seek;
    int help;
};
static struct options options = {.idle = 3000};

static const struct fuse_opt option_spec[] = {
    {"name=%s", offsetof(struct options, name), 1},
    {"log=%s", offsetof(struct options, log), 1},
    {"delay=%ld", offsetof(struct options, delay), 1},
    {"spinup=%ld", offsetof(struct options, spinup), 1},
    {"idle=%ld", offsetof(struct options, idle), 1},
    {"rate=%ld", offsetof(struct options, rate), 1},
    {"seek=%ld", offsetof(struct options, seek), 1},
    {"-h", offsetof(struct options, help), 1},
    {"--help", offsetof(struct options, help), 1},
    FUSE_OPT_END,
};

// Takes the first plain argument as the image and leaves the rest (the mount point) to FUSE.
static int take_image(void* data, const char* arg, int key, struct fuse_args* args)
{
    (void)data;
    (void)args;
    if (key == FUSE_OPT_KEY_NONOPT && !image_path) {
        image_path = arg;
        return 0;
    }
    return 1;
}

int main(int argc, char* argv[])
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &options, option_spec, take_image) == -1)
        return 1;
    if (options.help || !image_path) {
        fprintf(stderr,
                "usage: %s [-o delay=MS,spinup=MS,idle=MS,rate=BYTES,seek=MS,name=NAME,log=FILE] [FUSE options] "
                "IMAGE MOUNTPOINT\n",
                argv[0]);
        return options.help ? 0 : 1;
    }
    if (options.delay < 0 || options.spinup < 0 || options.idle < 0 || options.rate < 0 || options.seek < 0) {
        fprintf(stderr, "slowdisk: times and rates are not negative\n");
        return 1;
    }
    image_fd = open(image_path, O_RDWR);
    if (image_fd == -1) {
        fprintf(stderr, "slowdisk: %s: %s\n", image_path, strerror(errno));
        return 1;
    }
    image_name = options.name ? options.name : strdup("disk.img");
    if (!image_name[0] || strchr(image_name, '/') || !strcmp(image_name, "control") || !strcmp(image_name, "stats") ||
        !strcmp(image_name, "log") || !strcmp(image_name, ".") || !strcmp(image_name, "..")) {
        fprintf(stderr, "slowdisk: the image cannot be named '%s' in the mount\n", image_name);
        return 1;
    }
    if (options.log) {
        log_copy = fopen(options.log, "a");
        if (!log_copy) {
            fprintf(stderr, "slowdisk: %s: %s\n", options.log, strerror(errno));
            return 1;
        }
    }
    state.delay_ms = options.delay;
    state.spinup_ms = options.spinup;
    state.idle_ms = options.idle;
    state.rate = options.rate;
    state.seek_ms = options.seek;
    started = now();
    // Named so in the mount table. A few threads are enough for one spindle and its control files; the
    // limits are given, as libfuse otherwise warns of its own default for the idle ones.
    fuse_opt_insert_arg(&args, 1, "-omax_threads=8,max_idle_threads=4");
    fuse_opt_add_arg(&args, "-ofsname=slowdisk,subtype=slowdisk");
    int rc = fuse_main(args.argc, args.argv, &operations, NULL);
    fuse_opt_free_args(&args);
    if (log_copy)
        fclose(log_copy);
    close(image_fd);
    free(image_name);
    free(options.log);
    free(state.rules);
    free(state.log);
    return rc;
}
