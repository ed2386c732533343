/* Preloaded into QORONDEL by the matrix: before the run deletes its
 * translated braille file (NAME.BRL), a second link NAME.BRL.keep is made,
 * so the translator's output can be checked after the run. Nothing else
 * changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int unlink(const char* path) {
  static int (*real_unlink)(const char*);
  if (real_unlink == NULL) real_unlink = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  size_t n = strlen(path);
  char keep[4096];
  if (n > 4 && strcmp(path + n - 4, ".BRL") == 0 &&
      snprintf(keep, sizeof keep, "%s.keep", path) < (int)sizeof keep) {
    real_unlink(keep);
    link(path, keep);
  }
  return real_unlink(path);
}
