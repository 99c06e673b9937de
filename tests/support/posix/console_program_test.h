// The fixture of a console program's tests as a user runs it
// (tintwell-check, tintwell-convert): a scratch folder of planted files,
// the program run on arguments, or by sh with names reaching it as they
// stand, each to a deadline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "scratch_dir.h"

namespace support {

class ConsoleProgramTest : public testing::Test {
 protected:
  // `program` runs in the environment `env` unless a test gives another,
  // and ends by `deadline`, or is killed there and its result has no code.
  ConsoleProgramTest(std::string program, std::vector<std::string> env, std::chrono::milliseconds deadline)
      : program_(std::move(program)), env_(std::move(env)), deadline_(deadline) {}

  // Writes `bytes` to `name` in the scratch folder; its path.
  std::string Plant(const std::string& name, const std::string& bytes) const;
  std::string Plant(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

  // The program on `arguments`, in `env`.
  e2e::Result Run(std::vector<std::string> arguments, const std::vector<std::string>& env) const;
  // `script` run by sh in the scratch folder, with the program as $0 and
  // `arguments` as $1 and on; `passFd`, when given, as its fd 3.
  e2e::Result Shell(const std::string& script, const std::vector<std::string>& arguments = {},
                    int passFd = -1) const;

  ScratchDir dir_;

 private:
  std::string program_;
  std::vector<std::string> env_;
  std::chrono::milliseconds deadline_;
};

}  // namespace support
