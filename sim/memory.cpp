/*
 * Keeps the unit's 24-bit program words in a sparse map keyed by even program address, holding
 * only words that are not erased, next to 24 configuration bytes in eight groups of three.
 * LoadFactory rebuilds the factory image through SetWord. FromText parses the file form into local
 * copies and assigns them to the members only once every line has parsed. ToText writes the same
 * form back. Word and SetWord mask an address to 24 bits and clear its low bit, so an odd address
 * reaches the even word below it.
 */
#include "sim/memory.h"

#include <cstdio>
#include <sstream>

namespace vorn::sim {

namespace {

// PIC24 reset vector: GOTO 0x000200 is two words, 0x040200 and 0x000000.
constexpr uint32_t kResetGoto = 0x040200;
constexpr uint32_t kResetGotoHigh = 0x000000;
// Caps the words ToText puts after one "@" address; a longer run goes on under a new address line.
constexpr int kWordsPerLine = 8;

struct Signature {
  Model model;
  uint8_t byte2, byte18, byte41;
};
// model, reply byte 2, reply byte 18, reply byte 41
constexpr Signature kSignatures[] = {
    {Model::Two, 0xE0, 0x60, 0x90},
    {Model::One, 0xE5, 0xA0, 0x94},
};

bool ParseHexWord(const std::string& text, uint32_t& value) {
  // Six hex digits is the most a 24-bit word has, so the loop cannot go past 0xFFFFFF; an empty
  // field such as a bare "@" fails here.
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    // E.g. "1A": 0*16+1 = 1, then 1*16+10 = 26.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

std::string Hex6(uint32_t value) {
  char buf[8];
  // The mask keeps the output to six digits, which with the terminator fits buf; 0x200 prints as
  // "000200".
  std::snprintf(buf, sizeof buf, "%06X", value & kWordMask);
  return buf;
}

}  // namespace

ProgramMemory::ProgramMemory() { config_.fill(0xFF); }

void ProgramMemory::LoadFactory(Model model) {
  // Clearing first erases everything from an earlier image before the factory words go in.
  words_.clear();
  config_.fill(0xFF);
  SetWord(0, kResetGoto);
  SetWord(2, kResetGotoHigh);
  for (const Signature& s : kSignatures) {
    if (s.model != model) continue;
    // Each word spans two program addresses, so word 5 sits at 0x400 + 10. Model::TwoC has no row
    // in kSignatures, so its signature page stays erased.
    SetWord(kSignaturePage + 2 * 0, uint32_t{s.byte2} << 8);
    SetWord(kSignaturePage + 2 * 5, s.byte18);
    SetWord(kSignaturePage + 2 * 13, uint32_t{s.byte41} << 8);
  }
}

uint32_t ProgramMemory::Word(uint32_t programAddress) const {
  // 0x401 looks up 0x400; a missing key reads as erased, which is why SetWord never stores
  // kErasedWord.
  auto it = words_.find(programAddress & kWordMask & ~1u);
  return it == words_.end() ? kErasedWord : it->second;
}

void ProgramMemory::SetWord(uint32_t programAddress, uint32_t word) {
  const uint32_t address = programAddress & kWordMask & ~1u;
  word &= kWordMask;
  // Writing the erased value drops the entry, which keeps the map holding only words that are not
  // erased.
  if (word == kErasedWord) {
    words_.erase(address);
  } else {
    words_[address] = word;
  }
}

void ProgramMemory::SetConfigGroup(int group, const uint8_t bytes[3]) {
  // A group outside 0..7 is ignored without a report; group g fills bytes 3*g to 3*g+2.
  if (group < 0 || group >= kConfigGroups) return;
  for (int i = 0; i < 3; ++i) config_[3 * group + i] = bytes[i];
}

bool ProgramMemory::FromText(const std::string& text, std::string& error) {
  std::map<uint32_t, uint32_t> words;
  std::array<uint8_t, kConfigBytes> config;
  config.fill(0xFF);
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Drops the CR of a CRLF line ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string head;
    // A line with no field at all, or whose first field starts with '#', is skipped.
    if (!(fields >> head) || head[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return false;
    };
    std::string item;
    if (head == "config") {
      int group = 0;
      while (fields >> item) {
        uint32_t value = 0;
        // Config values must be exactly six digits, unlike words; a ninth group fails here and
        // fewer than eight fail after the loop.
        if (group >= kConfigGroups || item.size() != 6 || !ParseHexWord(item, value)) {
          return fail("config takes eight groups of six hex digits");
        }
        // "A1B2C3" stores A1, B2 and C3 in that order.
        config[3 * group] = static_cast<uint8_t>(value >> 16);
        config[3 * group + 1] = static_cast<uint8_t>(value >> 8);
        config[3 * group + 2] = static_cast<uint8_t>(value);
        ++group;
      }
      if (group != kConfigGroups) return fail("config takes eight groups of six hex digits");
      continue;
    }
    uint32_t address = 0;
    // Only an even address is taken, since words sit at even program addresses.
    if (head[0] != '@' || !ParseHexWord(head.substr(1), address) || (address & 1) != 0) {
      return fail("expected @address (even, hex) or config");
    }
    while (fields >> item) {
      uint32_t value = 0;
      if (!ParseHexWord(item, value)) return fail("a word is one to six hex digits");
      // An explicit FFFFFF removes a word given earlier at that address, as SetWord does.
      if (value == kErasedWord) {
        words.erase(address);
      } else {
        words[address] = value;
      }
      // Wraps at 24 bits: the word after FFFFFE goes to 000000.
      address = (address + 2) & kWordMask;
    }
  }
  // Reached only when every line parsed, so a failed parse leaves the memory as it was.
  words_ = std::move(words);
  config_ = config;
  return true;
}

std::string ProgramMemory::ToText() const {
  std::string out =
      "# vorn7q-sim program memory: @address (even program address, hex) followed by\n"
      "# 24-bit words at consecutive addresses; erased words (FFFFFF) are left out.\n"
      "# config: the eight configuration groups, bytes in the order received.\n";
  out += "config";
  for (int g = 0; g < kConfigGroups; ++g) {
    out += ' ';
    out += Hex6(uint32_t{config_[3 * g]} << 16 | uint32_t{config_[3 * g + 1]} << 8 |
                config_[3 * g + 2]);
  }
  out += '\n';
  uint32_t next = 0;
  int onLine = 0;
  for (const auto& [address, word] : words_) {
    // A new address line starts at the first word, after a gap, or after eight words; words at 0,
    // 2 and 6 give "@000000 w w" then "@000006 w".
    if (onLine == 0 || address != next || onLine == kWordsPerLine) {
      if (onLine > 0) out += '\n';
      out += '@' + Hex6(address);
      onLine = 0;
    }
    out += ' ' + Hex6(word);
    ++onLine;
    next = address + 2;
  }
  if (onLine > 0) out += '\n';
  return out;
}

}  // namespace vorn::sim
