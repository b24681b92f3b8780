/*
 * Test doubles for the updater. A view records every box, input prompt and file dialog and answers
 * from queued replies. A clock records its pauses, really sleeps only a fraction of each, and adds
 * the rest to the time it reports. Rig opens port 4 through that clock and builds an UpdateRun on
 * it. ScriptedPeer plays the far end of the line, sending each scripted reply once enough bytes
 * have arrived, pumped from the clock's sleeps. ScopedEmptyFolder makes a fresh temporary folder
 * the working directory for a test's life, and UpdateLogRows reads back and checks the update log.
 */
#include "tests/updater/updater_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "base/csv_file.h"
#include "tests/support/csv_read.h"
#include "updater/update_log.h"

namespace vorn::updater::testing {

Answer RecordingView::MessageBox(const std::string& text, const std::string& title,
                                 Buttons buttons) {
  boxes.push_back({text, title, buttons});
  // With no queued answer, every box answers Ok.
  if (boxAnswers.empty()) return Answer::Ok;
  const Answer a = boxAnswers.front();
  boxAnswers.pop_front();
  return a;
}

std::string RecordingView::InputBox(const std::string& prompt, const std::string& title,
                                    const std::string& defaultText) {
  prompts.push_back(title + "|" + prompt + "|" + defaultText);
  // With no queued text the input box answers "EXIT"; a test that needs other text queues it in
  // inputAnswers.
  if (inputAnswers.empty()) return "EXIT";
  std::string a = inputAnswers.front();
  inputAnswers.pop_front();
  return a;
}

std::string RecordingView::OpenFileDialog(const FileDialogRequest& request) {
  fileDialogs.push_back(request);
  // With nothing queued the dialog returns an empty path, which the run takes as no file chosen
  // and ends with "No Firmware Written".
  if (fileAnswers.empty()) return "";
  std::string a = fileAnswers.front();
  fileAnswers.pop_front();
  return a;
}

// onSleep runs before the pause, so hooks such as ScriptedPeer::Pump or a stop notice see every
// pause. With divisor 5, SleepMs(120) sleeps 24 ms and adds 96 to skippedMs_.
void RecordingClock::SleepMs(int ms) {
  sleeps.push_back(ms);
  if (onSleep) onSleep(ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms / divisor_));
  skippedMs_ += ms - ms / divisor_;
}

int64_t RecordingClock::NowMs() {
  // Real steady time plus all skipped milliseconds, so elapsed-time checks see the full nominal
  // pauses.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
             .count() +
         skippedMs_;
}

short RecordingClock::PollInput(LineHandle line, int ms) {
  waits.push_back(ms);
  const short revents = Clock::PollInput(line, ms / divisor_);
  // Skipped time is credited only when the poll timed out; when input arrived early, nothing is
  // added.
  if (revents == 0) skippedMs_ += ms - ms / divisor_;
  return revents;
}

Rig::Rig(const std::string& devicePath, int clockDivisor)
    : clock(clockDivisor), port(UpdaterProfile, choice, clock) {
  // The port is linked and named in choice before OpenPort, because the port opens whatever choice
  // names.
  ports.Link(4, devicePath);
  choice.portText = std::string("4");
  port.OpenPort();
  updater = std::make_unique<UpdateRun>(port, view, clock);
}

ScriptedPeer::ScriptedPeer() : rig_(std::make_unique<Rig>(peer_.SlavePath(), 5)) {
  // Each of the rig's sleeps pumps the peer for up to 50 ms, so replies go out while the code
  // under test pauses.
  rig_->clock.onSleep = [this](int) { Pump(50); };
}

void ScriptedPeer::Script(std::vector<PeerStep> steps) {
  steps_.assign(steps.begin(), steps.end());
}

void ScriptedPeer::Pump(int waitMs) {
  // Wait for the bytes the next step needs (they were sent just before this pause).
  const size_t want = steps_.empty() || steps_.front().afterBytes <= wire_.size()
                          ? 0
                          : steps_.front().afterBytes - wire_.size();
  wire_ += peer_.Read(want == 0 ? 1 : waitMs, want == 0 ? SIZE_MAX : want);
  // Every step whose byte count is now reached is answered, in script order.
  while (!steps_.empty() && steps_.front().afterBytes <= wire_.size()) {
    peer_.Write(steps_.front().reply);
    steps_.pop_front();
  }
}

const std::string& ScriptedPeer::Wire() {
  // Collects bytes still in flight for up to 20 ms before returning everything received.
  wire_ += peer_.Read(20);
  return wire_;
}

ScopedEmptyFolder::ScopedEmptyFolder() : previous_(std::filesystem::current_path()) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vorn7q-flash-XXXXXX").string();
  // mkdtemp fills in the XXXXXX and creates the folder; relative firmware file names written by
  // tests then land in it.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  std::filesystem::current_path(path_);
}

ScopedEmptyFolder::~ScopedEmptyFolder() {
  // Errors go to ec rather than being thrown; the old directory is restored before the folder is
  // removed.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void ScopedEmptyFolder::Write(const std::string& name, const std::string& text) const {
  std::ofstream(path_ / name, std::ios::binary) << text;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  // Each int becomes one char, so the values 0 to 255 give those bytes.
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::vector<std::vector<std::string>> UpdateLogRows(const vorn::testing::TempPorts& ports) {
  const vorn::testing::CsvRows rows = vorn::testing::ReadCsv(ports.StateFolder() / "updates.csv");
  std::vector<std::vector<std::string>> out;
  // An empty read yields no rows and skips the header check.
  if (rows.empty()) return out;
  // The columns a technician's spreadsheet reads (README, "The update log").
  EXPECT_THAT(rows[0], ::testing::ElementsAre("start_time", "port", "found_by", "model",
                                              "device_id", "processor", "firmware_file",
                                              "firmware_version", "pages_written", "verify",
                                              "rewrites", "ending", "seconds", "start_word"));
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string>& row = rows[i];
    EXPECT_EQ(row.size(), 14u);
    if (row.size() != 14) continue;
    EXPECT_EQ(row[0].size(), 29u) << row[0];
    char* end = nullptr;
    std::strtod(row[12].c_str(), &end);
    EXPECT_TRUE(!row[12].empty() && *end == '\0') << row[12];
    // Port to ending, then the start word.
    std::vector<std::string> kept = row;
    // The seconds column (index 12) is erased before the start time, so index 12 still names it.
    // Each kept row has 12 fields.
    kept.erase(kept.begin() + 12);  // seconds
    kept.erase(kept.begin());       // start time
    out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace vorn::updater::testing
