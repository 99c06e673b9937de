/* The least a run of tintwell's safety can do, written as plainly as C
 * allows: the yardstick the budget measures tintwell against. It finds the
 * desktop as tintwell does ($XDG_CONFIG_HOME or $HOME/.config, then the
 * standard user-dirs.dirs's XDG_DESKTOP_DIR, else $HOME/Desktop), holds the
 * folder open, writes each file unnamed, flushes it, names it through /proc
 * at an unpredictable hidden name with the ending signals held, renames it
 * over its target and flushes the folder; it reads the palette back with the
 * loader's checks, never past the RIFF payload, and lists the record it read.
 * A failure is only an exit code of 1: the floor says nothing, so what
 * tintwell spends on saying why is its own. Build it with the flags
 * cmake/build-flags-posix.cmake gives tintwell (bench/run.sh does). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum {
  kEntries = 256,
  kDataSize = 4 + 4 * kEntries,
  kLargestRecord = 4 + 4 * 65535 + 3,
  kLongestLine = 24,
  kMaxUserDirs = 64 * 1024,
  kAttempts = 100,
};

static unsigned char palette[20 + kDataSize];
static unsigned char record[kLargestRecord];
static char listing[65535 * kLongestLine];
static char userDirs[kMaxUserDirs + 1];
static char desktop[PATH_MAX];

/* The kernel's signal set, as rt_sigprocmask takes it. */
static uint64_t Bit(int number) { return (uint64_t)1 << (number - 1); }

static void SetMask(int how, uint64_t set, uint64_t* old) {
  (void)syscall(SYS_rt_sigprocmask, how, &set, old, sizeof set);
}

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

/* Appends `length` bytes; 0 when they do not fit. */
static int Append(size_t* size, const char* text, size_t length) {
  if (length >= sizeof desktop - *size) return 0;
  memcpy(desktop + *size, text, length);
  *size += length;
  desktop[*size] = '\0';
  return 1;
}

/* One XDG_DESKTOP_DIR="..." value of the standard form, from just after its
 * opening quote: "$HOME/yyy" or "/yyy", yyy escaped as inside a shell's double
 * quotes. Into `desktop`, without trailing slashes; 0 for any other value. */
static int ReadDesktopValue(const char* at, const char* end, const char* home) {
  size_t size = 0;
  desktop[0] = '\0';
  if (end - at >= 5 && memcmp(at, "$HOME", 5) == 0 && (at + 5 == end || at[5] == '/' || at[5] == '"')) {
    if (!Append(&size, home, strlen(home))) return 0;
    at += 5;
  } else if (at == end || *at != '/') {
    return 0;
  }
  for (; at < end && *at != '"'; ++at) {
    char c = *at;
    if (c == '$' || c == '`' || c == '\n') return 0;
    if (c == '\\' && at + 1 < end) {
      char next = at[1];
      if (next == '$' || next == '`' || next == '"' || next == '\\') c = *++at;
    }
    if (!Append(&size, &c, 1)) return 0;
  }
  if (at == end) return 0;
  for (++at; at < end && IsBlank(*at); ++at) {
  }
  if (at < end && *at != '\n' && *at != '#') return 0;
  while (size > 1 && desktop[size - 1] == '/') desktop[--size] = '\0';
  return desktop[0] == '/';
}

/* The folder the last XDG_DESKTOP_DIR line names, into `desktop`; 0 when
 * none does, when its value is not of the standard form, or when the file
 * is not a regular one of at most 64 KiB. */
static int ReadUserDirs(const char* path, const char* home) {
  int fd = openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info;
  size_t size = 0;
  int usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxUserDirs;
  while (usable) {
    ssize_t got = read(fd, userDirs + size, sizeof userDirs - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      usable = got == 0;
      break;
    }
    size += (size_t)got;
    usable = size <= kMaxUserDirs;
  }
  close(fd);
  if (!usable) return 0;
  static const char kName[] = "XDG_DESKTOP_DIR=\"";
  int named = 0;
  const char* end = userDirs + size;
  for (const char* line = userDirs; line < end;) {
    const char* lineEnd = memchr(line, '\n', (size_t)(end - line));
    if (lineEnd == NULL) lineEnd = end;
    while (line < lineEnd && IsBlank(*line)) ++line;
    if ((size_t)(lineEnd - line) >= sizeof kName - 1 && memcmp(line, kName, sizeof kName - 1) == 0)
      named = ReadDesktopValue(line + sizeof kName - 1, lineEnd, home);
    line = lineEnd + 1;
  }
  if (!named) desktop[0] = '\0';
  return named;
}

static int FindDesktop(void) {
  const char* home = getenv("HOME");
  if (home == NULL || home[0] != '/') return 0;
  char path[PATH_MAX];
  const char* config = getenv("XDG_CONFIG_HOME");
  const char* folder = config != NULL && config[0] == '/' ? config : home;
  const char* file = folder == config ? "/user-dirs.dirs" : "/.config/user-dirs.dirs";
  size_t folderLength = strlen(folder);
  size_t fileLength = strlen(file);
  if (folderLength + fileLength < sizeof path) {
    memcpy(path, folder, folderLength);
    memcpy(path + folderLength, file, fileLength + 1);
    if (ReadUserDirs(path, home)) return 1;
  }
  size_t size = 0;
  return Append(&size, home, strlen(home)) && Append(&size, "/Desktop", 8);
}

static int WriteAll(int fd, const void* bytes, size_t size) {
  const char* next = bytes;
  while (size > 0) {
    ssize_t written = write(fd, next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 0;
    next += written;
    size -= (size_t)written;
  }
  return 1;
}

/* ".NAME.xxxxxxxx", the suffix 8 of 36 characters drawn from the kernel. */
static int TemporaryName(const char* name, char* out, size_t room) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t bits;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != (ssize_t)sizeof bits) return 0;
  size_t length = strlen(name);
  if (length + 11 > room) return 0;
  out[0] = '.';
  memcpy(out + 1, name, length);
  out[length + 1] = '.';
  for (size_t i = 0; i < 8; ++i, bits /= 36) out[length + 2 + i] = kAlphabet[bits % 36];
  out[length + 10] = '\0';
  return 1;
}

/* Replaces `name` in the folder `dir` with `size` bytes, whole or not at all. */
static int Replace(int dir, const char* name, const void* bytes, size_t size) {
  int fd = openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  if (!WriteAll(fd, bytes, size) || fsync(fd) != 0) {
    close(fd);
    return 0;
  }
  char proc[32] = "/proc/self/fd/";
  char digits[12];
  size_t count = 0;
  for (unsigned value = (unsigned)fd; count == 0 || value != 0; value /= 10)
    digits[count++] = (char)('0' + value % 10);
  for (size_t at = 14; count > 0;) proc[at++] = digits[--count];

  const uint64_t ending = Bit(SIGHUP) | Bit(SIGINT) | Bit(SIGTERM);
  uint64_t saved = 0;
  SetMask(SIG_BLOCK, ending, &saved);
  char temporary[NAME_MAX + 1];
  int named = 0;
  for (int attempt = 0; attempt < kAttempts && !named; ++attempt) {
    if (!TemporaryName(name, temporary, sizeof temporary)) break;
    named = linkat(AT_FDCWD, proc, dir, temporary, AT_SYMLINK_FOLLOW) == 0;
    if (!named && errno != EEXIST) break;
  }
  int placed = named && renameat(dir, temporary, dir, name) == 0;
  if (named && !placed) {
    /* Only while the name still holds this very file. */
    struct stat mine;
    struct stat now;
    if (fstat(fd, &mine) == 0 && fstatat(dir, temporary, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == now.st_dev && mine.st_ino == now.st_ino)
      unlinkat(dir, temporary, 0);
  }
  SetMask(SIG_SETMASK, saved, NULL);
  close(fd);
  if (placed) (void)fsync(dir);
  return placed;
}

static unsigned Le32(const unsigned char* bytes) {
  return (unsigned)bytes[0] | (unsigned)bytes[1] << 8 | (unsigned)bytes[2] << 16 | (unsigned)bytes[3] << 24;
}

static void PutLe32(unsigned char* out, unsigned value) {
  for (int i = 0; i < 4; ++i) out[i] = (unsigned char)(value >> (8 * i));
}

/* Fills `size` bytes; the count read, short only at the end or on an error. */
static size_t ReadFull(int fd, unsigned char* out, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    ssize_t got = read(fd, out + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += (size_t)got;
  }
  return filled;
}

/* The record of `name` in `dir` once it passed the loader's checks, into
 * `record`; its size, or 0. */
static unsigned Load(int dir, const char* name) {
  int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info;
  unsigned char head[20];
  int usable =
      fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadFull(fd, head, sizeof head) == sizeof head;
  unsigned riffSize = usable ? Le32(head + 4) : 0;
  unsigned dataSize = usable ? Le32(head + 16) : 0;
  usable = usable && memcmp(head, "RIFF", 4) == 0 && riffSize >= 12 &&
           (uint64_t)info.st_size >= 8 + (uint64_t)riffSize && memcmp(head + 8, "PAL data", 8) == 0 &&
           dataSize >= 4 && dataSize <= kLargestRecord && dataSize <= riffSize - 12 &&
           ReadFull(fd, record, dataSize) == dataSize;
  close(fd);
  if (!usable || record[0] != 0x00 || record[1] != 0x03) return 0;
  if ((unsigned)(record[2] | record[3] << 8) != (dataSize - 4) / 4) return 0;
  return dataSize;
}

/* "000" to "999" one after another, so that a line's digits are copied
 * rather than divided out: the listing is most of a run's own work, and the
 * floor does it as cheaply as tintwell's listing does. Ten to a line, as
 * the digits go. */
#define DIGIT(p) p "0" p "1" p "2" p "3" p "4" p "5" p "6" p "7" p "8" p "9"
/* clang-format off */
#define TWO_DIGITS(p)                                                \
  DIGIT(p "0") DIGIT(p "1") DIGIT(p "2") DIGIT(p "3") DIGIT(p "4") \
  DIGIT(p "5") DIGIT(p "6") DIGIT(p "7") DIGIT(p "8") DIGIT(p "9")
/* clang-format on */
static const char kDigits[] = TWO_DIGITS("0") TWO_DIGITS("1") TWO_DIGITS("2") TWO_DIGITS("3") TWO_DIGITS("4")
    TWO_DIGITS("5") TWO_DIGITS("6") TWO_DIGITS("7") TWO_DIGITS("8") TWO_DIGITS("9");

static char* PutPadded(char* out, unsigned value) {
  memcpy(out, kDigits + 3 * value, 3);
  return out + 3;
}

/* "%3u" of an index: blanks for its leading zeros below 1000, and as many
 * digits as a larger one has. */
static char* PutIndex(char* out, unsigned value) {
  if (value < 1000) {
    PutPadded(out, value);
    if (value < 100) out[0] = ' ';
    if (value < 10) out[1] = ' ';
    return out + 3;
  }
  char digits[5];
  size_t count = 0;
  for (; value != 0; value /= 10) digits[count++] = (char)('0' + value % 10);
  while (count > 0) *out++ = digits[--count];
  return out;
}

static size_t List(unsigned count) {
  char* out = listing;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char* entry = record + 4 + 4 * i;
    *out++ = '[';
    out = PutIndex(out, i);
    memcpy(out, "]: (", 4);
    out = PutPadded(out + 4, entry[0]);
    *out++ = ',';
    out = PutPadded(out, entry[1]);
    *out++ = ',';
    out = PutPadded(out, entry[2]);
    memcpy(out, ")\r\n", 3);
    out += 3;
  }
  return (size_t)(out - listing);
}

int main(void) {
  /* A write past the file-size limit then fails with EFBIG instead of
   * ending the run. */
  SetMask(SIG_BLOCK, Bit(SIGXFSZ), NULL);
  if (!FindDesktop()) return 1;
  int dir = openat(AT_FDCWD, desktop, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 1;

  memcpy(palette, "RIFF", 4);
  PutLe32(palette + 4, kDataSize + 12);
  memcpy(palette + 8, "PAL data", 8);
  PutLe32(palette + 16, kDataSize);
  unsigned char* out = palette + 20;
  out[0] = 0x00;
  out[1] = 0x03;
  out[2] = (unsigned char)kEntries;
  out[3] = (unsigned char)(kEntries >> 8);
  for (unsigned i = 0; i < kEntries; ++i) {
    unsigned char v = (unsigned char)(255 - i);
    unsigned char* entry = out + 4 + 4 * i;
    entry[0] = entry[1] = entry[2] = v;
    entry[3] = 0;
  }
  int done = Replace(dir, "newpal.pal", palette, sizeof palette);
  unsigned size = done ? Load(dir, "newpal.pal") : 0;
  done = size != 0 && Replace(dir, "result.txt", listing, List((size - 4) / 4));
  close(dir);
  return done ? 0 : 1;
}
