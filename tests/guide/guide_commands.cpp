/*
 * Scans a guide line by line into blocks, picks one by language and a piece of its text, and runs
 * shell lines through a temporary script. A guide that cannot be opened yields no blocks, so a
 * search then gives empty text, not an error.
 */
#include "tests/guide/guide_commands.h"

#include <fstream>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace qv::test {

std::vector<CodeBlock> CodeBlocks(const std::filesystem::path& guide) {
  std::ifstream in(guide);
  std::vector<CodeBlock> blocks;
  bool inside = false;
  std::size_t indent = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    const bool fence = start != std::string::npos && line.compare(start, 3, "```") == 0;
    if (fence && !inside) {
      inside = true;
      indent = start;
      blocks.push_back({line.substr(start + 3), {}});
    } else if (fence) {
      inside = false;
    } else if (inside) {
      // With an indent of 3, "   make" becomes "make"; a shorter line, such as a blank one,
      // becomes empty, since substr past its end would throw.
      blocks.back().text += (line.size() > indent ? line.substr(indent) : "") + "\n";
    }
  }
  return blocks;
}

CodeBlock FindBlock(const std::vector<CodeBlock>& blocks, std::string_view language,
                    std::string_view needle) {
  for (const CodeBlock& block : blocks) {
    if (block.language == language && block.text.find(needle) != std::string::npos) return block;
  }
  return {std::string(language), {}};
}

ScriptRun RunLines(const std::string& lines, const std::filesystem::path& workingDirectory,
                   const std::filesystem::path& home) {
  const TempDir dir;
  const std::filesystem::path script = dir.Path() / "lines.sh";
  // The unnamed stream closes with this statement, so the script is complete before bash reads it.
  std::ofstream(script) << "exec 2>&1\nset -ex\n" << lines;
  // Passing the paths as $1 and $2 keeps any spaces in them intact.
  const ChildResult run =
      RunChild({"env", "HOME=" + home.string(), "sh", "-c", "cd \"$1\" && exec bash \"$2\"", "sh",
                workingDirectory.string(), script.string()});
  return {run.exitCode, run.output};
}

}  // namespace qv::test
