/* Runs a command and writes its peak resident memory in KiB to a file.
 *
 *   peak OUTFILE COMMAND [ARG...]
 *
 * The command is forked from this small process, so its high-water mark is
 * its own and not that of a large parent (the kernel keeps the mark of the
 * memory a process had before exec). Exits with the command's exit code.
 */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: peak OUTFILE COMMAND [ARG...]\n");
    return 125;
  }
  pid_t pid = fork();
  if (pid < 0) {
    perror("peak: fork");
    return 125;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    perror("peak: exec");
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("peak: wait4");
    return 125;
  }
  FILE* out = fopen(argv[1], "w");
  if (out) {
    fprintf(out, "%ld\n", usage.ru_maxrss);
    fclose(out);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
