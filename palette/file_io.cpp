#include "file_io.h"

std::string TemporaryNameBeside(std::string_view path, std::string_view separators, std::uint64_t random) {
  // 8 characters of 36 carry 41 bits: a name no other run can guess or share.
  constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int kSuffixLength = 8;
  const std::size_t split = path.find_last_of(separators);
  const std::size_t nameStart = split == std::string_view::npos ? 0 : split + 1;
  std::string name;
  name.reserve(path.size() + 2 + kSuffixLength);
  name.append(path.substr(0, nameStart));
  // A leading dot keeps a desktop from showing an icon for it while it exists.
  name += '.';
  name.append(path.substr(nameStart));
  name += '.';
  for (int i = 0; i < kSuffixLength; ++i, random /= kAlphabet.size())
    name += kAlphabet[random % kAlphabet.size()];
  return name;
}
