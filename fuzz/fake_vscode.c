/* A stand-in qorin-vscode for the reveal fuzz target: plays back the reply
 * the target wrote to the file named by QV_FAKE_REPLY. Byte 0 is the exit
 * status; byte 1 holds flags (1: end by SIGKILL instead of exiting); byte 2
 * is how many kilobytes of standard output to write first; the rest goes to
 * standard error as it is. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= (size_t)n;
  }
}

int main(void) {
  const char* path = getenv("QV_FAKE_REPLY");
  FILE* f = path ? fopen(path, "rb") : NULL;
  if (!f) return 99;
  static char buf[1 << 20];
  size_t size = fread(buf, 1, sizeof buf, f);
  fclose(f);
  if (size < 3) return 98;
  static char out[1024];
  memset(out, 'o', sizeof out);
  for (int i = 0; i < (unsigned char)buf[2]; ++i) write_all(1, out, sizeof out);
  write_all(2, buf + 3, size - 3);
  if (buf[1] & 1) raise(SIGKILL);
  return (unsigned char)buf[0];
}
