/* Preloaded by the whole-run benchmark (LD_PRELOAD) to measure what the
 * fsync of OPER.NEW costs: fsync and fdatasync return at once, as if the
 * data had reached the disk. Never for real use. */
int fsync(int fd) {
  (void)fd;
  return 0;
}

int fdatasync(int fd) {
  (void)fd;
  return 0;
}
