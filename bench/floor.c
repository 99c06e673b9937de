/* The least a run can do: write the grey-ramp palette file and its listing to
 * $HOME/Desktop with the same bytes as tintwell and nothing else. Its
 * instruction count is the yardstick tintwell's run is measured against. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kEntries = 256, kDataSize = 4 + 4 * kEntries, kLineSize = 22 };

static unsigned char palette[20 + kDataSize];
static char listing[kEntries * kLineSize];

static void PutLittleEndian32(unsigned char* out, unsigned value) {
  out[0] = (unsigned char)value;
  out[1] = (unsigned char)(value >> 8);
  out[2] = (unsigned char)(value >> 16);
  out[3] = (unsigned char)(value >> 24);
}

static void PutThreeDigits(char* out, unsigned value, char pad) {
  out[0] = value >= 100 ? (char)('0' + value / 100) : pad;
  out[1] = value >= 10 || pad == '0' ? (char)('0' + value / 10 % 10) : pad;
  out[2] = (char)('0' + value % 10);
}

/* 0 on success, so the script can tell a floor that wrote nothing. */
static int WriteFile(const char* folder, size_t folderLength, const char* name, const void* bytes,
                     size_t size) {
  char path[4096];
  size_t nameLength = strlen(name);
  if (folderLength + nameLength + 1 > sizeof path) return 1;
  memcpy(path, folder, folderLength);
  memcpy(path + folderLength, name, nameLength + 1);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return 1;
  int failed = write(fd, bytes, size) != (ssize_t)size;
  return close(fd) != 0 || failed;
}

int main(void) {
  const char* home = getenv("HOME");
  if (home == NULL) return 1;
  char folder[4096];
  size_t homeLength = strlen(home);
  if (homeLength + sizeof "/Desktop/" > sizeof folder) return 1;
  memcpy(folder, home, homeLength);
  memcpy(folder + homeLength, "/Desktop/", sizeof "/Desktop/");
  size_t folderLength = homeLength + sizeof "/Desktop/" - 1;

  memcpy(palette, "RIFF", 4);
  PutLittleEndian32(palette + 4, kDataSize + 12);
  memcpy(palette + 8, "PAL data", 8);
  PutLittleEndian32(palette + 16, kDataSize);
  unsigned char* record = palette + 20;
  record[0] = 0x00;
  record[1] = 0x03;
  record[2] = (unsigned char)kEntries;
  record[3] = (unsigned char)(kEntries >> 8);
  for (unsigned i = 0; i < kEntries; ++i) {
    unsigned char v = (unsigned char)(255 - i);
    unsigned char* entry = record + 4 + 4 * i;
    entry[0] = entry[1] = entry[2] = v;
    entry[3] = 0;
  }
  if (WriteFile(folder, folderLength, "newpal.pal", palette, sizeof palette) != 0) return 1;

  for (unsigned i = 0; i < kEntries; ++i) {
    char* line = listing + i * kLineSize;
    unsigned v = 255 - i;
    line[0] = '[';
    PutThreeDigits(line + 1, i, ' ');
    memcpy(line + 4, "]: (", 4);
    PutThreeDigits(line + 8, v, '0');
    line[11] = ',';
    PutThreeDigits(line + 12, v, '0');
    line[15] = ',';
    PutThreeDigits(line + 16, v, '0');
    memcpy(line + 19, ")\r\n", 3);
  }
  return WriteFile(folder, folderLength, "result.txt", listing, sizeof listing);
}
