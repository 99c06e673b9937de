/* Runs a program with one environment variable and prints its minor page
 * faults and its peak resident size in KiB, "FAULTS KIB", as the kernel
 * counts them for the child. bench/run.sh links it statically: a child
 * counts what its process held before the exec too, so the launcher must
 * hold next to nothing itself, and no shell or env(1) may run in between.
 * Address space layout randomisation is turned off for the child, since
 * where the libraries land decides how many of their pages the kernel maps
 * around each fault, by up to a tenth of the total.
 *
 *   footprint NAME=VALUE PROGRAM [ARGUMENT...]
 *
 * Exits with the program's status, or 1 when it could not be run. */
#define _GNU_SOURCE
#include <stdio.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: footprint NAME=VALUE PROGRAM [ARGUMENT...]\n", stderr);
    return 1;
  }
  char* environment[] = {argv[1], NULL};
  /* Where it cannot be turned off, the counts only vary more. */
  (void)personality(ADDR_NO_RANDOMIZE);
  /* vfork: the child has no copy of this process's pages to count. */
  pid_t child = vfork();
  if (child == 0) {
    execve(argv[2], argv + 2, environment);
    _exit(127);
  }
  if (child < 0) {
    perror("footprint: vfork");
    return 1;
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("footprint: wait4");
    return 1;
  }
  printf("%ld %ld\n", usage.ru_minflt, usage.ru_maxrss);
  if (!WIFEXITED(status)) return 1;
  if (WEXITSTATUS(status) == 127) fprintf(stderr, "footprint: cannot run %s\n", argv[2]);
  return WEXITSTATUS(status);
}
