/*
 * Lays out --help text in two columns: an option's name and value, or an exit status, then its
 * meaning from a fixed column on, with each further line of the meaning indented to that column.
 * Entries whose text is empty on the chosen platform are left out.
 */
#include "base/help_text.h"

namespace vorn {

namespace {

constexpr std::string_view kLead = "  ";

// `head` then the lines of `text`, the first from `column` on (or, when `head` reaches
// the column, on the next line), each further line indented to the column.
std::string Row(std::string_view head, std::string_view text, size_t column) {
  std::string out = std::string(kLead) + std::string(head);
  const std::string indent(column, ' ');
  // The head needs one space before the column: with column 10, "  --port N" is 10 characters
  // long, so its meaning starts on the next line.
  if (out.size() + 1 > column) {
    out += "\n" + indent;
  } else {
    out.append(column - out.size(), ' ');
  }
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    // For the last line npos is passed as the length, which takes the rest of the text.
    out += text.substr(start, end == std::string_view::npos ? end : end - start);
    out += "\n";
    if (end == std::string_view::npos) break;
    start = end + 1;
    out += indent;
  }
  return out;
}

}  // namespace

std::vector<OptionSpec> OptionSpecs(std::span<const HelpOption> options) {
  std::vector<OptionSpec> specs;
  specs.reserve(options.size());
  for (const HelpOption& option : options) specs.push_back(option.entry);
  return specs;
}

std::string Joined(std::span<const Words> pieces, Platform platform) {
  std::string out;
  for (const Words& piece : pieces) out += piece.On(platform);
  return out;
}

std::string OptionLines(std::span<const HelpOption> options, Platform platform, size_t column) {
  std::string out;
  for (const HelpOption& option : options) {
    const std::string_view meaning = option.meaning.On(platform);
    // An empty meaning hides the option from this platform's help, while OptionSpecs still hands
    // it to the reader.
    if (meaning.empty()) continue;
    std::string head(option.entry.name);
    if (!option.value.empty()) head += " " + std::string(option.value);
    out += Row(head, meaning, column);
  }
  return out;
}

std::string ExitLines(std::span<const ExitRow> rows, Platform platform, size_t column) {
  std::string out;
  for (const ExitRow& row : rows) {
    const std::string_view status = row.status.On(platform);
    if (status.empty()) continue;
    out += Row(status, row.meaning.On(platform), column);
  }
  return out;
}

}  // namespace vorn
