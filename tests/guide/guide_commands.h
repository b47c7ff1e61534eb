// The commands and sources of a Markdown guide, taken from its fenced code blocks, and a way to
// run a guide's shell lines as a reader would type them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

struct CodeBlock {
  std::string language;  // what follows the opening fence: "sh", "c", "cpp"...
  std::string text;      // the block's lines, the list item's indentation taken off
};

std::vector<CodeBlock> CodeBlocks(const std::filesystem::path& guide);

// The first block in language whose text holds needle; empty text when there is none.
CodeBlock FindBlock(const std::vector<CodeBlock>& blocks, std::string_view language,
                    std::string_view needle);

struct ScriptRun {
  int exitCode;
  std::string output;  // standard output and error together
};

// Runs the lines with bash, stopping at the first that fails, from the working directory given
// and with HOME set to home.
ScriptRun RunLines(const std::string& lines, const std::filesystem::path& workingDirectory,
                   const std::filesystem::path& home);

}  // namespace qv::test
