#pragma once

#include "tests/app/tempdir.h"
#include "tests/eventually.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// A scratch folder per test, removed afterwards, with its path as a plain member.
struct ScratchDir {
    TempDir                     dir;
    const std::filesystem::path path = dir.path();
};

// An executable stand-in for an external program: it records its arguments, one per
// NUL-terminated field, in argsFile, prints answer and exits with exitCode.
inline std::filesystem::path writeFakeProgram(const std::filesystem::path& dir, const std::string& answer,
                                              int exitCode) {
  const auto program    = dir / "fake-program";
  const auto answerFile = dir / "answer";
  std::ofstream(answerFile, std::ios::binary) << answer;
  {
    std::ofstream s(program);
    s << "#!/bin/sh\n"
      << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << (dir / "args.tmp").string() << "'\n"
      << "mv '" << (dir / "args.tmp").string() << "' '" << (dir / "args").string() << "'\n"
      << "cat '" << answerFile.string() << "'\n"
      << "exit " << exitCode << "\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

// The arguments recorded by the fake program, once it has recorded them.
inline std::vector<std::string> recordedArguments(const std::filesystem::path& dir) {
  const auto file = dir / "args";
  EXPECT_TRUE(TestEnv::eventually([&] { return std::filesystem::exists(file); })) << "the program never ran";
  std::ifstream            in(file, std::ios::binary);
  std::vector<std::string> args;
  std::string              field;
  while(std::getline(in, field, '\0'))
    args.push_back(field);
  return args;
}
