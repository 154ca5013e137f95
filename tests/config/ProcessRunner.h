#pragma once
#include <string>
#include <vector>

namespace ConfigTest {

// Runs a program (no shell) with standard input, output and error bound to files ("" for
// /dev/null), waits for it and gives its exit status; -1 when it could not be started or did
// not exit normally.
int RunProcess(const std::vector<std::string>& args, const std::string& strStdin, const std::string& strStdout,
               const std::string& strStderr);

}  // namespace ConfigTest
