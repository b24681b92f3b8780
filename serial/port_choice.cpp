/*
 * Chooses the port a program keeps open. Two loops repeat an injected dialog and OpenPort until
 * choice.portNumber is non-zero. Helpers build the dialog's sorted entries, turn a combo entry
 * back into port text, and apply CANCEL and OK in menu mode.
 */
#include "serial/port_choice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "base/number_text.h"
#include "serial/open_failure.h"
#include "serial/port_naming.h"

namespace vorn {

bool RunStartupPortLoop(SerialPort& port, PortChoice& choice, const ChoosePortFn& choosePort) {
  choice.portMenuUsed = false;
  // If this first open leaves portNumber non-zero, no dialog is shown at all.
  port.OpenPort();
  while (choice.portNumber == 0) {
    if (choosePort(port, choice) == PortDialogEnd::kProgramEnded) return false;
    port.OpenPort();
  }
  return true;
}

bool RunMenuPortLoop(SerialPort& port, PortChoice& choice, const ChoosePortFn& choosePort) {
  choice.portMenuUsed = true;
  // Clearing it makes the dialog appear at least once, even while a port is open.
  choice.portNumber = 0;
  while (choice.portNumber == 0) {
    if (choosePort(port, choice) == PortDialogEnd::kProgramEnded) return false;
    port.OpenPort();
  }
  return true;
}

std::string PortEntryName(int n) { return "COM" + std::to_string(n); }

bool PortEntryLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::vector<std::string> PortEntries(bool menuMode) {
  std::vector<std::string> entries;
  for (int n = kFirstPort; n <= kLastPort; ++n) {
    if (menuMode || ProbePort(n)) entries.push_back(PortEntryName(n));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::string& a, const std::string& b) { return PortEntryLess(a, b); });
  return entries;
}

int EntryForPortText(const std::vector<std::string>& entries, std::string_view portText) {
  const std::string wanted = "COM" + std::string(portText);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!PortEntryLess(entries[i], wanted) && !PortEntryLess(wanted, entries[i])) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string PortTextFromEntry(std::string_view comboText) {
  if (comboText.size() <= 3) return {};
  // Keeps at most two characters after "COM": "COM7" gives "7" and "COM123" gives "12". Three
  // characters or fewer give "".
  return std::string(comboText.substr(3, 2));
}

void CancelFromMenu(PortChoice& choice) {
  // A text such as "1e99" must not overflow the conversion.
  const double value = ReadNumber(choice.portText);
  constexpr double kMax = std::numeric_limits<int>::max();
  constexpr double kMin = std::numeric_limits<int>::min();
  // The clamp keeps values such as 1e99 within int before the cast, and a fraction such as 3.7
  // truncates to 3.
  choice.portNumber = std::isfinite(value) ? static_cast<int>(std::clamp(value, kMin, kMax)) : 0;
}

std::string TryPortFromDialog(SerialPort& port, PortChoice& choice, std::string_view comboText) {
  const PortChoice before = choice;
  choice.portText = PortTextFromEntry(comboText);
  if (port.OpenPort()) return {};
  std::string why = PortOpenFailureText(choice.portText);
  // Restores the text, and any number the failed open changed, so a failure leaves the choice as
  // it came.
  choice = before;
  return why;
}

}  // namespace vorn
