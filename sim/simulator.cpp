#include "sim/simulator.h"

namespace vorn::sim {

bool ParseModel(const std::string& text, Model& model) {
  if (text == "1") {
    model = Model::One;
  } else if (text == "2") {
    model = Model::Two;
  } else if (text == "2C" || text == "2c") {
    model = Model::TwoC;
  } else {
    return false;
  }
  return true;
}

std::string ModelName(Model model) {
  switch (model) {
    case Model::One: return "VORN7Q_1";
    case Model::Two: return "VORN7Q_2";
    case Model::TwoC: return "VORN7Q_2C";
  }
  return "";
}

int DefaultDeviceId(Model model) {
  switch (model) {
    case Model::One: return 0x0041;
    case Model::Two: return 0x005F;
    case Model::TwoC: return 0x0063;
  }
  return 0x0063;
}

bool ParseInputPulse(const std::string&, InputPulse&) { return false; }
bool ParseFaults(const std::string&, std::vector<Fault>&, std::string& error) {
  error = "not yet";
  return false;
}
std::string FaultHelp() { return ""; }
std::string JournalLine(const JournalEntry& e) {
  return std::to_string(e.ms) + " " + e.mode + " " + std::to_string(e.baud) + " " + e.text;
}

struct Simulator::Impl {
  Options options;
};

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}
Simulator::~Simulator() { Stop(); }
bool Simulator::Start() { return false; }
void Simulator::Stop() {}
std::string Simulator::LastError() const { return "not built yet"; }
std::string Simulator::DevicePath() const { return ""; }
bool Simulator::Publish(const std::string&, int) { return false; }
std::string Simulator::PublishedLink() const { return ""; }
std::vector<JournalEntry> Simulator::Journal() const { return {}; }
std::vector<std::string> Simulator::JournalTexts() const { return {}; }
void Simulator::ClearJournal() {}
bool Simulator::InBootLoader() const { return false; }
int Simulator::Baud() const { return 9600; }
bool Simulator::Unplugged() const { return false; }
void Simulator::EnterBootLoader() {}
uint32_t Simulator::Word(uint32_t) const { return 0xFFFFFF; }
void Simulator::SetWord(uint32_t, uint32_t) {}
std::array<uint8_t, 24> Simulator::ConfigGroups() const {
  std::array<uint8_t, 24> groups{};
  groups.fill(0xFF);
  return groups;
}
void Simulator::SetStatusLine(const std::string&) {}
void Simulator::SetCaptureReply(const std::string&, const std::string&) {}
std::string Simulator::StatusLine() const { return ""; }

}  // namespace vorn::sim
