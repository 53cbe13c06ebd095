// The file output writer's write calls alone, at its pace: CALLS writes of
// BYTES each from a 4 KiB-aligned buffer into a new file, a sleep of PAUSE ms
// after each, buffered or with O_DIRECT. Prints the thread's CPU a call
// (CLOCK_THREAD_CPUTIME_ID around each write), the mean and the slowest
// call's wall time, and the thread's CPU for the whole run. BYTES must be a
// multiple of 4096 for O_DIRECT.
//
//   paced_writes PATH buffered|direct CALLS PAUSE_MS BYTES
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double Micros(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static long Number(const char* text, const char* what) {
    char* end = NULL;
    errno = 0;
    const long n = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n < 0) {
        fprintf(stderr, "paced_writes: %s: '%s' is not a whole number\n", what, text);
        exit(1);
    }
    return n;
}

int main(int argc, char** argv) {
    if (argc != 6 || (strcmp(argv[2], "buffered") != 0 && strcmp(argv[2], "direct") != 0)) {
        fprintf(stderr, "usage: paced_writes PATH buffered|direct CALLS PAUSE_MS BYTES\n");
        return 1;
    }
    const int direct = strcmp(argv[2], "direct") == 0;
    const long calls = Number(argv[3], "CALLS");
    const long pause_ms = Number(argv[4], "PAUSE_MS");
    const long bytes = Number(argv[5], "BYTES");
    if (calls == 0 || bytes == 0 || (direct && bytes % 4096 != 0)) {
        fprintf(stderr,
                "paced_writes: CALLS and BYTES above 0, BYTES a multiple of 4096 for direct\n");
        return 1;
    }
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_EXCL | (direct ? O_DIRECT : 0), 0644);
    if (fd < 0) {
        fprintf(stderr, "paced_writes: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    void* buffer = NULL;
    if (posix_memalign(&buffer, 4096, (size_t)bytes) != 0) {
        fprintf(stderr, "paced_writes: no memory\n");
        return 1;
    }
    memset(buffer, 1, (size_t)bytes);
    const struct timespec pause = {pause_ms / 1000, (pause_ms % 1000) * 1000000L};
    double cpu = 0, wall = 0, slowest = 0;
    const double start = Micros(CLOCK_THREAD_CPUTIME_ID);
    for (long i = 0; i < calls; ++i) {
        const double c = Micros(CLOCK_THREAD_CPUTIME_ID), w = Micros(CLOCK_MONOTONIC);
        const ssize_t n = write(fd, buffer, (size_t)bytes);
        const double dw = Micros(CLOCK_MONOTONIC) - w;
        cpu += Micros(CLOCK_THREAD_CPUTIME_ID) - c;
        if (n != (ssize_t)bytes) {
            fprintf(stderr, "paced_writes: write %ld: %s\n", i, n < 0 ? strerror(errno) : "short");
            return 1;
        }
        wall += dw;
        if (dw > slowest) slowest = dw;
        if (pause_ms != 0) nanosleep(&pause, NULL);
    }
    const double whole = Micros(CLOCK_THREAD_CPUTIME_ID) - start;
    close(fd);
    free(buffer);
    printf(
        "%s: %ld calls of %ld bytes, %ld ms apart: CPU %.1f us a call, wall %.1f us a call, "
        "slowest %.0f us; thread CPU %.2f ms\n",
        argv[2], calls, bytes, pause_ms, cpu / calls, wall / calls, slowest, whole / 1000);
    return 0;
}
