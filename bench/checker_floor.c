/* The least a check of palette files can do: for each file named, the
 * system calls tintwell-check makes (open, fstat, one read of the two
 * headers, one of the record, close), the loader's checks and its warnings'
 * scan of the entries, and one line per file on standard output, written a
 * buffer full at a time. Its instruction count is the yardstick the
 * checker's is measured against (bench/checker_run.sh); it knows only the
 * lines of files that pass, with no warning or with many-entries, and says
 * "unlike" of any other, so that the script sees it does not match. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kHeaderSize = 20, kLargestRecord = 4 + 4 * 65535 + 3, kOutputSize = 64 * 1024 };

static unsigned char record[kLargestRecord];
static char output[kOutputSize];
static size_t used;

static int Flush(void) {
  size_t done = 0;
  while (done < used) {
    ssize_t wrote = write(STDOUT_FILENO, output + done, used - done);
    if (wrote <= 0) return 1;
    done += (size_t)wrote;
  }
  used = 0;
  return 0;
}

static int Put(const char* text, size_t size) {
  if (used + size > sizeof output && Flush() != 0) return 1;
  memcpy(output + used, text, size);
  used += size;
  return 0;
}

static int PutNumber(uint32_t value) {
  char digits[10];
  size_t count = 0;
  do {
    digits[sizeof digits - 1 - count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return Put(digits + sizeof digits - count, count);
}

static uint32_t Le32(const unsigned char* bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

static uint64_t Word(const unsigned char* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
  return word;
}

static size_t ReadAll(int fd, unsigned char* buffer, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    ssize_t got = read(fd, buffer + filled, size - filled);
    if (got <= 0) break;
    filled += (size_t)got;
  }
  return filled;
}

/* The entries' count when the file passes every check with no warning but
 * many-entries (1 for that one), or -1. */
static long Check(const char* path, int* many) {
  int fd = openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  long entries = -1;
  unsigned char header[kHeaderSize];
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ReadAll(fd, header, sizeof header) != sizeof header)
    goto done;
  uint32_t riffSize = Le32(header + 4);
  uint32_t dataSize = Le32(header + 16);
  if (memcmp(header, "RIFF", 4) != 0 || riffSize < 12 || (uint64_t)info.st_size < 8 + (uint64_t)riffSize ||
      memcmp(header + 8, "PAL data", 8) != 0 || dataSize < 4 || dataSize > kLargestRecord ||
      dataSize > riffSize - 12 || ReadAll(fd, record, dataSize) != dataSize)
    goto done;
  uint32_t count = (dataSize - 4) / 4;
  if (record[0] != 0 || record[1] != 3 || (uint32_t)(record[2] | record[3] << 8) != count) goto done;
  /* The warnings: surplus bytes, trailing data, few entries, flags. The
   * flags are scanned as the library scans them, four words (eight entries)
   * a turn; the last entry of an odd count is tested too, its flags put
   * where the mask looks. */
  const unsigned char* at = record + 4;
  const unsigned char* const end = at + 4 * (size_t)count;
  uint64_t flags = 0;
  for (; end - at >= 32; at += 32) flags |= (Word(at) | Word(at + 8)) | (Word(at + 16) | Word(at + 24));
  for (; end - at >= 8; at += 8) flags |= Word(at);
  if (at != end) flags |= (uint64_t)at[3] << 24;
  if ((flags & 0xFF000000FF000000u) != 0 || dataSize != 4 + 4 * count || riffSize != 12 + dataSize ||
      (uint64_t)info.st_size != 8 + (uint64_t)riffSize || count <= 1)
    goto done;
  *many = count > 256;
  entries = count;
done:
  close(fd);
  return entries;
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* name = argv[i];
    size_t length = strlen(name);
    /* Names of printable ASCII alone are written as they are. */
    for (size_t at = 0; at < length; ++at) {
      if (name[at] < 0x20 || name[at] > 0x7E || name[at] == '\'') return 1;
    }
    int many = 0;
    long entries = Check(name, &many);
    if (Put(name, length) != 0) return 1;
    if (entries < 0) {
      if (Put(": unlike\n", 9) != 0) return 1;
      continue;
    }
    if (Put(": ok, ", 6) != 0 || PutNumber((uint32_t)entries) != 0 || Put(" colours", 8) != 0) return 1;
    if (many) {
      static const char kMany[] = "; warning: many-entries: it has ";
      static const char kTail[] = " entries, and some programs read no more than 256";
      if (Put(kMany, sizeof kMany - 1) != 0 || PutNumber((uint32_t)entries) != 0 ||
          Put(kTail, sizeof kTail - 1) != 0)
        return 1;
    }
    if (Put("\n", 1) != 0) return 1;
  }
  return Flush() != 0 || close(STDOUT_FILENO) != 0;
}
