/*
 * Plants files in a scratch folder and runs the program under a deadline, either directly, with
 * its path put before the arguments, or through sh. Both ways go through e2e::Run.
 */
#include "console_program_test.h"

namespace support {

std::string ConsoleProgramTest::Plant(const std::string& name, const std::string& bytes) const {
  const std::string path = dir_.File(name);
  e2e::WriteFile(path, bytes);
  return path;
}

std::string ConsoleProgramTest::Plant(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  return Plant(name, std::string(bytes.begin(), bytes.end()));
}

e2e::Result ConsoleProgramTest::Run(std::vector<std::string> arguments,
                                    const std::vector<std::string>& env) const {
  arguments.insert(arguments.begin(), program_);
  return e2e::Run(arguments, env, deadline_);
}

e2e::Result ConsoleProgramTest::Shell(const std::string& script, const std::vector<std::string>& arguments,
                                      int passFd) const {
  // With && the script does not run in another folder when cd fails. The word after the script is
  // sh's $0, so the arguments start at $1.
  std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$TINTWELL_SCRATCH\" && " + script, program_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = env_;
  env.push_back("TINTWELL_SCRATCH=" + dir_.path().string());
  return e2e::Run(argv, env, deadline_, passFd);
}

}  // namespace support
