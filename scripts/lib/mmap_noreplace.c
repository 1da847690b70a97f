/* Preloaded into 32-bit Wine running under qemu-i386. qemu-user 7.2 passes
 * MAP_FIXED_NOREPLACE to the host as a plain hint, so when Wine reserves its
 * address space every refused range comes back somewhere else, and Wine
 * unmaps it and tries again: tens of thousands of calls, about a minute per
 * process. Here the flag keeps its meaning: a mapping that does not land at
 * the requested address is undone and fails with EEXIST, as the kernel would.
 * Built without the i386 C headers (no multilib package here): the few
 * declarations it needs are spelled out. */
typedef unsigned int size_t;
typedef long off_t;
typedef long long off64_t;

#define MAP_FIXED_NOREPLACE 0x100000
#define MAP_FAILED ((void*)-1)
#define EEXIST 17
#define RTLD_NEXT ((void*)-1)

extern void* dlsym(void* handle, const char* symbol);
extern int* __errno_location(void);
extern int munmap(void* addr, size_t length);

static void* kept_or_refused(void* wanted, void* got, size_t length, int flags) {
  if (!(flags & MAP_FIXED_NOREPLACE) || got == MAP_FAILED || got == wanted) return got;
  munmap(got, length);
  *__errno_location() = EEXIST;
  return MAP_FAILED;
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  static void* (*real)(void*, size_t, int, int, int, off_t);
  if (!real) real = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
  void* got = real(addr, length, prot, flags & ~MAP_FIXED_NOREPLACE, fd, offset);
  return kept_or_refused(addr, got, length, flags);
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off64_t offset) {
  static void* (*real)(void*, size_t, int, int, int, off64_t);
  if (!real) real = (void* (*)(void*, size_t, int, int, int, off64_t))dlsym(RTLD_NEXT, "mmap64");
  void* got = real(addr, length, prot, flags & ~MAP_FIXED_NOREPLACE, fd, offset);
  return kept_or_refused(addr, got, length, flags);
}
