/* Starts a server program and reports how long it takes, from the moment it
 * is started, until "GET /" on 127.0.0.1:PORT has been answered in full.
 *
 *   first_answer [--keep] PORT PROGRAM [ARG...]
 *
 * Prints the elapsed time in milliseconds on standard output. The program
 * runs in a process group of its own; without --keep the whole group is
 * killed once the answer is in, with --keep it is left running and its
 * process id is printed after the time ("12.345 6789").
 *
 * The poll sleeps 100 us between refused connects: spinning flat out would
 * take a core away from the very start-up being timed on a small machine. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kDeadlineMs = 10000, kPollSleepUs = 100, kMaxReply = 16 << 20 };

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* One connect + GET /. Returns 1 for a complete 200 answer, 0 when the
 * server is not there yet or the answer was cut short. */
static int try_get(int port, char *buf) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  struct sockaddr_in sa = {0};
  sa.sin_family = AF_INET;
  sa.sin_port = htons((unsigned short)port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, (struct sockaddr *)&sa, sizeof sa) != 0) {
    close(fd);
    return 0;
  }
  char req[128];
  int n = snprintf(req, sizeof req,
                   "GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n", port);
  if (write(fd, req, (size_t)n) != n) {
    close(fd);
    return 0;
  }
  size_t got = 0;
  long want = -1; /* total bytes expected, once the header is in */
  for (;;) {
    ssize_t r = read(fd, buf + got, kMaxReply - 1 - got);
    if (r <= 0) break;
    got += (size_t)r;
    buf[got] = 0;
    if (want < 0) {
      char *end = strstr(buf, "\r\n\r\n");
      if (end) {
        char *cl = strcasestr(buf, "\r\nContent-Length:");
        if (cl && cl < end) want = (end + 4 - buf) + strtol(cl + 17, NULL, 10);
      }
    }
    if (want >= 0 && (long)got >= want) break;
    if (got >= kMaxReply - 1) break;
  }
  close(fd);
  buf[got] = 0;
  if (strncmp(buf, "HTTP/1.1 200", 12) != 0 && strncmp(buf, "HTTP/1.0 200", 12) != 0) return 0;
  return want < 0 || (long)got >= want;
}

int main(int argc, char **argv) {
  int keep = 0, a = 1;
  if (a < argc && strcmp(argv[a], "--keep") == 0) keep = 1, a++;
  if (argc - a < 2) {
    fprintf(stderr, "usage: first_answer [--keep] PORT PROGRAM [ARG...]\n");
    return 2;
  }
  int port = atoi(argv[a]);
  char *buf = malloc(kMaxReply);
  if (!buf) return 1;

  double t0 = now_ms();
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 1;
  }
  if (pid == 0) {
    setpgid(0, 0);
    execvp(argv[a + 1], argv + a + 1);
    perror(argv[a + 1]);
    _exit(127);
  }
  setpgid(pid, pid);

  int ok = 0;
  while (now_ms() - t0 < kDeadlineMs) {
    if (try_get(port, buf)) {
      ok = 1;
      break;
    }
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      fprintf(stderr, "first_answer: %s ended before answering (status %d)\n", argv[a + 1], status);
      return 1;
    }
    usleep(kPollSleepUs);
  }
  double t1 = now_ms();
  if (!ok) {
    fprintf(stderr, "first_answer: no answer on port %d within %d ms\n", port, kDeadlineMs);
    kill(-pid, SIGKILL);
    waitpid(pid, NULL, 0);
    return 1;
  }
  if (keep) {
    printf("%.3f %d\n", t1 - t0, (int)pid);
    return 0;
  }
  kill(-pid, SIGKILL);
  waitpid(pid, NULL, 0);
  printf("%.3f\n", t1 - t0);
  return 0;
}
