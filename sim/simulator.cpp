#include "sim/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "sim/link_publisher.h"
#include "sim/memory.h"
#include "sim/uart.h"
#include "sim/unit.h"

namespace vorn::sim {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

namespace {

// Late replies by default arrive just after the programs have stopped waiting: the
// panel waits 2.6 s for a reply, the updater about 600 ms after a boot-loader request.
constexpr int kLateAppMs = 3000;
constexpr int kLateBootMs = 1000;
// Extra bytes of the surplus fault.
constexpr char kSurplusByte = 0x00;
// After a write error other than a full buffer, try again after this long.
constexpr auto kWriteRetry = std::chrono::milliseconds(10);
// Random pieces are this far apart at most (a USB adapter's 1 ms frame).
constexpr int kMaxPieceGapUs = 1000;
// The stray fault's tail comes this long after the reply's last byte.
constexpr int kStrayTailMinMs = 50;
constexpr int kStrayTailMaxMs = 100;
// The replug fault: the adapter is back this long after it was pulled.
constexpr auto kReplugDelay = std::chrono::seconds(2);

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int Get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::chrono::microseconds Us(int64_t us) { return std::chrono::microseconds(us); }

void Wake(int fd) {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t r = ::write(fd, &one, sizeof one);
}

// One read from the master: when it was taken and the rate the program's side had then.
struct InChunk {
  TimePoint at;
  int programBaud;  // the rate when these bytes were sent
  int orBaud;       // or this one, when the reader cannot tell (0: it can)
  std::string bytes;
};

// The master side's reader. It does nothing but wait for the program's bytes and its line
// changes, so a busy device thread (journal file, replies, callbacks) cannot delay the
// moment a byte is taken. The pty runs in packet mode with EXTPROC on the program's side,
// so every termios change the program makes wakes the reader as it happens (TIOCPKT_IOCTL).
// That notice can overtake the bytes written before the change: the kernel hands a pty's
// bytes to the reading side from a worker thread, which a loaded machine may hold back,
// while the notice is posted at once. So after a notice the reader reads on until a read
// finds nothing (a read that finds nothing first waits for that worker). What it gets
// meanwhile may have been written well before the change (held back by the worker) or
// just after it, and the reader cannot tell which: those bytes carry both rates, and the
// unit takes them if either is its own. A program gives its line a pause after a rate
// change before it speaks at the new rate, so its bytes after the pause count at the new
// rate alone. The reader runs at real-time priority where the system allows it, so other
// work on a loaded machine does not hold it from taking bytes as they come; it only ever
// blocks.
class LineReader {
 public:
  LineReader(int master, int notify, const std::atomic<bool>& stalled)
      : master_(master),
        notify_(notify),
        stalled_(stalled),
        stop_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    const int on = 1;
    ioctl(master_, TIOCPKT, &on);
    rate_ = ProgramOutputBaud(master_);
    thread_ = std::thread([this] { Run(); });
    sched_param realTime{};
    realTime.sched_priority = 1;
    // Refused without the right to it: then it runs as any other thread.
    pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &realTime);
  }
  ~LineReader() {
    Wake(stop_.Get());
    thread_.join();
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Everything taken since the last call, in order.
  std::vector<InChunk> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(inbox_, {});
  }
  void Clear() { Take(); }

 private:
  void Run() {
    char buf[4097];
    bool changeNoticed = false;  // a line change whose earlier bytes may still come
    int before = rate_;          // the rate before the change noticed
    while (true) {
      pollfd fds[2] = {{stop_.Get(), POLLIN, 0}, {master_, 0, 0}};
      // A stalled unit takes nothing more.
      if (!stalled_.load()) fds[1].events = POLLIN | POLLPRI;
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if ((fds[0].revents & POLLIN) != 0) return;
      // No program has the port open (EIO): wait until one does, without spinning.
      if ((fds[1].revents & (POLLHUP | POLLERR)) != 0 && (fds[1].revents & POLLIN) == 0) {
        pollfd stop{stop_.Get(), POLLIN, 0};
        if (::poll(&stop, 1, 10) > 0) return;
        continue;
      }
      bool taken = false;
      while (!stalled_.load()) {
        // A program that cleared EXTPROC gets no notices: its rate is looked at before
        // each read, so the bytes in it count at the rate they were sent with.
        termios line{};
        const bool unnoticed = tcgetattr(master_, &line) == 0 && (line.c_lflag & EXTPROC) == 0;
        const int seen = unnoticed ? ProgramOutputBaud(master_) : rate_;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) {
          // Every byte written before the change is in.
          changeNoticed = false;
          break;
        }
        if (buf[0] != TIOCPKT_DATA) {
          if ((buf[0] & TIOCPKT_IOCTL) != 0) {
            if (!changeNoticed) before = rate_;
            changeNoticed = true;
            rate_ = ProgramOutputBaud(master_);
          }
          continue;
        }
        if (n == 1) continue;
        if (unnoticed && !changeNoticed) rate_ = seen;
        // Timed as read, before the hand-over can make this thread wait.
        const TimePoint at = SteadyClock::now();
        const bool heldBack = changeNoticed && before != rate_;
        std::lock_guard lock(mu_);
        inbox_.push_back({at, rate_, heldBack ? before : 0, std::string(buf + 1, buf + n)});
        taken = true;
      }
      if (taken) Wake(notify_);
    }
  }

  const int master_;
  const int notify_;
  const std::atomic<bool>& stalled_;
  UniqueFd stop_;
  int rate_ = 0;
  std::mutex mu_;
  std::vector<InChunk> inbox_;
  std::thread thread_;
};

}  // namespace

struct Simulator::Impl {
  explicit Impl(Options o) : options(std::move(o)) {
    for (const std::string& text : options.faults) {
      if (!ParseFaults(text, faultList, faultError)) break;
    }
    faults = GatherFaults(faultList);
    unit = std::make_unique<Unit>(options, faults);
  }

  void Run();
  void TakeInput();
  void ProcessInput(TimePoint now, std::vector<JournalEntry>& fresh);
  // Events of a byte that arrived at `at`: replies and their pauses count from then.
  void HandleEvents(const std::vector<UnitEvent>& events, TimePoint at,
                    std::vector<JournalEntry>& fresh);
  // Queues reply bytes in pieces as Options::pieces asks; the first piece goes out no
  // earlier than `at`, the first after `firstGap` from the end of the chunk before it.
  void QueueReply(const std::string& bytes, TimePoint at, int unitBaud,
                  std::chrono::microseconds firstGap);
  // The deadline of the next output step, or none when nothing can go out yet.
  std::optional<TimePoint> WriteOutput(TimePoint now, bool& wantPollOut);
  // A fresh pty as a newly plugged adapter is: raw 8N1 at 9600 on the program's side.
  // Sets master and slaveKeep; `device` is the slave path, else `why` says what failed.
  bool OpenLine(std::string& device, std::string& why);
  void Unplug(TimePoint now);
  void Replug();
  void PowerCycle(TimePoint at, std::vector<JournalEntry>& fresh);
  // Another thread's request (PullAdapter, PutAdapterBack, SwitchOffAndOn): raises the
  // flag, wakes the device thread and waits until it has acted and lowered it.
  void Ask(std::atomic<bool>& flag);
  // The device thread's side: acts on the raised flags.
  void DoAsked(TimePoint now, std::vector<JournalEntry>& fresh);
  void Stall();
  // Journals an event at the time it happened on the line.
  void Record(const UnitEvent& event, TimePoint at, std::vector<JournalEntry>& fresh);

  Options options;
  std::vector<Fault> faultList;
  std::string faultError;
  FaultSet faults;

  mutable std::mutex mu;  // the unit, the journal, the error text
  std::unique_ptr<Unit> unit;
  std::vector<JournalEntry> journal;
  std::string error;

  UniqueFd master;
  UniqueFd slaveKeep;  // keeps the tty alive while no program has the port open
  UniqueFd wake;
  std::unique_ptr<LineReader> reader;  // while master is open
  std::string slavePath;               // guarded by mu: a replug changes it on the device thread
  std::thread thread;
  std::atomic<bool> stopping{false};
  std::atomic<bool> unplugged{false};
  std::atomic<bool> stalled{false};
  bool running = false;
  TimePoint t0 = SteadyClock::now();
  std::unique_ptr<std::FILE, FileCloser> journalFile;
  LinkPublisher link;  // guarded by mu: an unplug removes it on the device thread
  std::atomic<int> replugs{0};
  std::atomic<int> powerCycles{0};
  std::atomic<bool> pullAsked{false};
  std::atomic<bool> plugAsked{false};
  std::atomic<bool> cycleAsked{false};

  // Device thread only.
  struct InByte {
    TimePoint at;  // when its stop bit has arrived
    uint8_t byte;
    int programBaud;  // the rate the program's side had when the byte was sent
    int orBaud;       // or this one (InChunk)
    uint64_t chunk;   // one read from the master
  };
  std::deque<InByte> input;
  TimePoint rxFreeAt{};
  uint64_t chunks = 0;
  struct OutChunk {
    TimePoint notBefore;
    // After the chunk before it has gone out; counted from then.
    std::chrono::microseconds gap{0};
    std::string bytes;
    int unitBaud;
    // The gap counts from when the chunk before was written (the stray tail's wait after a
    // reply's last byte), not from when it was due (the pieces of one reply).
    bool gapFromWrite = false;
    bool prepared = false;  // garbled for the program's rate already
  };
  std::deque<OutChunk> output;
  TimePoint txFreeAt{};
  std::optional<TimePoint> lastByteAt;  // wire speed: when the front chunk's last byte is in
  std::optional<TimePoint> retryAt;
  std::mt19937 random;
  int requests = 0;
  bool unplugArmed = false;
  bool replugUsed = false;  // the replug fault pulls the adapter once
  std::optional<TimePoint> replugAt;
  std::optional<TimePoint> powerCycleAt;
  // Guarded by mu: until then the boot loader is still starting and hears nothing.
  TimePoint bootListensAt{};
};

void Simulator::Impl::Record(const UnitEvent& event, TimePoint at,
                             std::vector<JournalEntry>& fresh) {
  JournalEntry entry{std::chrono::duration_cast<std::chrono::milliseconds>(at - t0).count(),
                     event.boot ? "boot" : "app", event.baud, event.text};
  journal.push_back(entry);
  if (journalFile) {
    std::fprintf(journalFile.get(), "%s\n", JournalLine(entry).c_str());
    std::fflush(journalFile.get());
  }
  fresh.push_back(std::move(entry));
}

void Simulator::Impl::HandleEvents(const std::vector<UnitEvent>& events, TimePoint now,
                                   std::vector<JournalEntry>& fresh) {
  // `now` is the time of the byte that made these events, not of this thread's wake-up.
  for (const UnitEvent& event : events) {
    switch (event.kind) {
      case UnitEvent::Kind::Noise:
        Record(event, now, fresh);
        break;
      case UnitEvent::Kind::Request:
        Record(event, now, fresh);
        ++requests;
        if (faults.unplugAfter >= 0 && requests >= faults.unplugAfter) unplugArmed = true;
        if (faults.replugAfter >= 0 && !replugUsed && requests >= faults.replugAfter) {
          unplugArmed = true;
        }
        if (faults.stallAfter >= 0 && requests >= faults.stallAfter) Stall();
        break;
      case UnitEvent::Kind::Reply: {
        if (event.stray) {
          QueueReply(event.text, now, event.baud, {});
          break;
        }
        if (faults.silent || (event.ack && faults.noAck)) break;
        std::string bytes = event.text;
        bytes.resize(bytes.size() > static_cast<size_t>(faults.shortBy)
                         ? bytes.size() - static_cast<size_t>(faults.shortBy)
                         : 0);
        bytes.append(static_cast<size_t>(faults.surplus), kSurplusByte);
        TimePoint at = now;
        if (faults.lateMs > 0) {
          at += std::chrono::milliseconds(faults.lateMs);
        } else if (faults.lateMs == 0) {
          at += std::chrono::milliseconds(event.boot ? kLateBootMs : kLateAppMs);
        }
        if (bytes.empty()) break;
        QueueReply(bytes, at, event.baud, {});
        if (faults.strayBytes > 0) {
          std::uniform_int_distribution<int> tailMs(kStrayTailMinMs, kStrayTailMaxMs);
          QueueReply(StrayBytes(faults.strayBytes), at, event.baud,
                     std::chrono::milliseconds(tailMs(random)));
        }
        break;
      }
    }
  }
}

void Simulator::Impl::QueueReply(const std::string& bytes, TimePoint at, int unitBaud,
                                 std::chrono::microseconds firstGap) {
  std::uniform_int_distribution<size_t> pieceBytes(1, kMaxPieceBytes);
  std::uniform_int_distribution<int> gapUs(0, kMaxPieceGapUs);
  size_t from = 0;
  while (from < bytes.size()) {
    size_t n = bytes.size() - from;
    if (options.pieces == kRandomPieces) {
      n = std::min(n, pieceBytes(random));
    } else if (options.pieces > 0) {
      n = std::min(n, static_cast<size_t>(options.pieces));
    }
    // With wire speed the line itself spaces the pieces.
    std::chrono::microseconds gap = firstGap;
    if (from > 0) gap = options.wireSpeed ? std::chrono::microseconds(0) : Us(gapUs(random));
    output.push_back({at, gap, bytes.substr(from, n), unitBaud, from == 0});
    from += n;
  }
}

void Simulator::Impl::TakeInput() {
  if (!reader) return;
  for (InChunk& c : reader->Take()) {
    const uint64_t chunk = ++chunks;
    for (const char b : c.bytes) {
      TimePoint at = c.at;
      if (options.wireSpeed) {
        rxFreeAt = std::max(rxFreeAt, c.at) + Us(ByteTimeUs(c.programBaud));
        at = rxFreeAt;
      }
      input.push_back({at, static_cast<uint8_t>(b), c.programBaud, c.orBaud, chunk});
    }
  }
}

void Simulator::Impl::ProcessInput(TimePoint now, std::vector<JournalEntry>& fresh) {
  std::vector<UnitEvent> events;
  std::lock_guard lock(mu);
  while (!stalled && !input.empty() && input.front().at <= now) {
    // The LF that ends the last answered command still belongs to it.
    const bool lineEnd = !unit->InBootLoader() && input.front().byte == '\n';
    if (unplugArmed && !lineEnd) {
      Unplug(now);
      return;
    }
    events.clear();
    const InByte first = input.front();
    input.pop_front();
    const bool wasBoot = unit->InBootLoader();
    if (wasBoot && first.at < bootListensAt) {
      // Still resetting: the rest of that write is lost with it.
      int count = 1;
      while (!input.empty() && input.front().chunk == first.chunk &&
             input.front().at < bootListensAt) {
        input.pop_front();
        ++count;
      }
      Record({UnitEvent::Kind::Noise, "lost " + std::to_string(count), true, unit->Baud()},
             first.at, fresh);
      continue;
    }
    if (first.programBaud == unit->Baud() || first.orBaud == unit->Baud()) {
      unit->Receive(first.byte, events);
    } else {
      // The rest of that write went out at the same wrong rate: one burst of noise.
      std::string sent(1, static_cast<char>(first.byte));
      while (!input.empty() && input.front().chunk == first.chunk) {
        sent.push_back(static_cast<char>(input.front().byte));
        input.pop_front();
      }
      const std::string decoded =
          first.programBaud > 0 ? Resample(sent, first.programBaud, unit->Baud()) : "";
      unit->Noise(static_cast<int>(sent.size()), decoded, events);
    }
    if (!wasBoot && unit->InBootLoader()) {
      bootListensAt = first.at + std::chrono::milliseconds(options.bootDelayMs);
    }
    HandleEvents(events, first.at, fresh);
  }
}

std::optional<TimePoint> Simulator::Impl::WriteOutput(TimePoint now, bool& wantPollOut) {
  wantPollOut = false;
  if (retryAt && now < *retryAt) return retryAt;
  retryAt.reset();
  while (!output.empty() && master.Get() >= 0) {
    OutChunk& front = output.front();
    if (front.notBefore > now) return front.notBefore;
    if (!front.prepared) {
      if (options.wireSpeed) {
        // A piece reaches the program once its last stop bit is in. The line runs on from
        // the piece before, not from when this thread woke: a late wake-up delays one
        // write, never the bytes after it.
        if (!lastByteAt) {
          lastByteAt = std::max(front.notBefore, txFreeAt) +
                       Us(ByteTimeUs(front.unitBaud) * static_cast<int64_t>(front.bytes.size()));
        }
        if (now < *lastByteAt) return lastByteAt;
        txFreeAt = *lastByteAt;
        lastByteAt.reset();
      }
      // What the program's UART makes of the bytes is decided by its rate as they arrive.
      front.bytes = Resample(front.bytes, front.unitBaud, ProgramInputBaud(master.Get()));
      front.prepared = true;
    }
    while (!front.bytes.empty()) {
      const ssize_t n = ::write(master.Get(), front.bytes.data(), front.bytes.size());
      if (n > 0) {
        if (options.onSent) options.onSent(std::string_view(front.bytes).substr(0, n));
        front.bytes.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        wantPollOut = true;  // the program is not reading; nothing is dropped
        return std::nullopt;
      }
      retryAt = now + kWriteRetry;
      return retryAt;
    }
    // The next piece of a reply follows this one by its gap from when this one was due on
    // the line, not from when this thread got round to writing it; a reply's first piece
    // (the stray tail) waits its gap from the bytes before it as written.
    const TimePoint due = options.wireSpeed ? txFreeAt : front.notBefore;
    output.pop_front();
    if (!output.empty() && output.front().gap.count() > 0) {
      const TimePoint from = output.front().gapFromWrite ? std::max(now, due) : due;
      output.front().notBefore = std::max(output.front().notBefore, from + output.front().gap);
      output.front().gap = {};
    }
  }
  return std::nullopt;
}

bool Simulator::Impl::OpenLine(std::string& device, std::string& why) {
  UniqueFd m(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (m.Get() < 0 || grantpt(m.Get()) != 0 || unlockpt(m.Get()) != 0) {
    why = "no pseudo-terminal available";
    return false;
  }
  char name[128];
  if (ptsname_r(m.Get(), name, sizeof name) != 0) {
    why = "no pseudo-terminal name";
    return false;
  }
  UniqueFd keep(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (keep.Get() < 0) {
    why = std::string("cannot open ") + name;
    return false;
  }
  termios t{};
  tcgetattr(keep.Get(), &t);
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  // With the master in packet mode, Linux reports each later termios change of the
  // program's side only while EXTPROC is set there (LineReader).
  t.c_lflag |= EXTPROC;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(keep.Get(), TCSANOW, &t);
  fcntl(m.Get(), F_SETFL, fcntl(m.Get(), F_GETFL) | O_NONBLOCK);
  master = std::move(m);
  slaveKeep = std::move(keep);
  device = name;
  return true;
}

void Simulator::Impl::Unplug(TimePoint now) {
  // Like the by-id link of a pulled USB adapter, the port's link goes with the device, so
  // no program opens the next pty that happens to get the same number.
  link.Remove(slavePath);
  reader.reset();
  master.Reset();
  slaveKeep.Reset();
  input.clear();
  output.clear();
  unplugged = true;
  unplugArmed = false;
  if (faults.replugAfter >= 0 && !replugUsed) {
    replugUsed = true;
    replugAt = now + kReplugDelay;
  }
}

// The adapter is back: a new device under the same COMn link. The unit behind it was
// never switched off, so it keeps its rate and settings.
void Simulator::Impl::Replug() {
  replugAt.reset();
  std::string device, why;
  if (!OpenLine(device, why)) {
    std::lock_guard lock(mu);
    error = why;
    return;
  }
  rxFreeAt = {};
  txFreeAt = {};
  lastByteAt.reset();
  retryAt.reset();
  reader = std::make_unique<LineReader>(master.Get(), wake.Get(), stalled);
  {
    std::lock_guard lock(mu);
    slavePath = device;
    link.Relink(device);
  }
  unplugged = false;
  ++replugs;
}

void Simulator::Impl::PowerCycle(TimePoint at, std::vector<JournalEntry>& fresh) {
  std::lock_guard lock(mu);
  // Whatever was on its way in or out dies with the power.
  if (reader) reader->Clear();
  input.clear();
  output.clear();
  lastByteAt.reset();
  unit->PowerUp();
  Record({UnitEvent::Kind::Noise, "power cycle", false, unit->Baud()}, at, fresh);
  ++powerCycles;
}

void Simulator::Impl::Ask(std::atomic<bool>& flag) {
  if (!running) return;
  flag = true;
  Wake(wake.Get());
  while (flag.load() && !stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Simulator::Impl::DoAsked(TimePoint now, std::vector<JournalEntry>& fresh) {
  if (pullAsked.load()) {
    if (!unplugged) {
      std::lock_guard lock(mu);
      Unplug(now);
    }
    pullAsked = false;
  }
  if (plugAsked.load()) {
    if (unplugged) Replug();
    plugAsked = false;
  }
  if (cycleAsked.load()) {
    PowerCycle(now, fresh);
    cycleAsked = false;
  }
}

void Simulator::Impl::Stall() {
  // Stopped output on the tty: the program's writes find no room at all, as behind an
  // adapter that no longer drains.
  // Stalled first: the reader, woken by the stop, takes nothing more.
  stalled = true;
  if (slaveKeep.Get() >= 0) tcflow(slaveKeep.Get(), TCOOFF);
}

void Simulator::Impl::Run() {
  std::vector<JournalEntry> fresh;
  while (!stopping.load()) {
    TimePoint now = SteadyClock::now();
    fresh.clear();
    if (replugAt && now >= *replugAt) Replug();
    if (powerCycleAt && now >= *powerCycleAt) {
      const TimePoint at = *powerCycleAt;
      powerCycleAt.reset();
      PowerCycle(at, fresh);
    }
    DoAsked(now, fresh);
    TakeInput();
    ProcessInput(now, fresh);
    if (options.onJournal) {
      for (const JournalEntry& entry : fresh) options.onJournal(entry);
    }
    bool wantPollOut = false;
    std::optional<TimePoint> next = WriteOutput(now, wantPollOut);
    if (!input.empty() && (!next || input.front().at < *next)) next = input.front().at;
    for (const auto& at : {replugAt, powerCycleAt}) {
      if (at && (!next || *at < *next)) next = at;
    }

    // The reader takes the program's bytes and wakes this thread; the master is watched
    // here only for room to write.
    pollfd fds[2] = {{wake.Get(), POLLIN, 0}, {master.Get(), 0, 0}};
    if (wantPollOut) fds[1].events |= POLLOUT;
    // Pieces are less than a millisecond apart: the wait is timed to the microsecond.
    timespec timeout{};
    const timespec* timeoutPtr = nullptr;
    if (next) {
      const auto left = std::max(std::chrono::nanoseconds(0),
                                 std::chrono::nanoseconds(*next - SteadyClock::now()));
      timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
      timeoutPtr = &timeout;
    }
    const nfds_t count = master.Get() >= 0 && wantPollOut ? 2 : 1;
    if (ppoll(fds, count, timeoutPtr, nullptr) < 0 && errno != EINTR) break;
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t drained = 0;
      [[maybe_unused]] ssize_t r = ::read(wake.Get(), &drained, sizeof drained);
    }
  }
}

// ---- Simulator --------------------------------------------------------------------

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() { Stop(); }

bool Simulator::Start() {
  Impl& d = *impl_;
  if (d.running) return true;
  auto fail = [&](const std::string& why) {
    std::lock_guard lock(d.mu);
    d.error = why;
    d.master.Reset();
    d.slaveKeep.Reset();
    d.wake.Reset();
    d.journalFile.reset();
    return false;
  };
  if (!d.faultError.empty()) return fail(d.faultError);
  if (!d.options.memoryFile.empty() && fs::exists(d.options.memoryFile)) {
    std::ifstream in(d.options.memoryFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    std::lock_guard lock(d.mu);
    if (!in || !d.unit->Memory().FromText(text.str(), why)) {
      d.error = d.options.memoryFile + ": " + (why.empty() ? "cannot be read" : why);
      return false;
    }
  }
  if (!d.options.journalFile.empty()) {
    d.journalFile.reset(std::fopen(d.options.journalFile.c_str(), "a"));
    if (!d.journalFile) return fail(d.options.journalFile + ": cannot be opened for writing");
  }
  {
    std::string device, why;
    if (!d.OpenLine(device, why)) return fail(why);
    std::lock_guard lock(d.mu);
    d.slavePath = device;
  }
  d.wake = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (d.wake.Get() < 0) return fail("no event descriptor");
  // A restart after Stop begins with a fresh line; the unit keeps its memory and state.
  d.input.clear();
  d.output.clear();
  d.random.seed(d.options.seed);
  d.stalled = false;
  if (d.faults.stallAfter == 0) d.Stall();
  d.rxFreeAt = {};
  d.txFreeAt = {};
  d.reader = std::make_unique<LineReader>(d.master.Get(), d.wake.Get(), d.stalled);
  d.lastByteAt.reset();
  d.retryAt.reset();
  d.requests = 0;
  d.unplugArmed = false;
  d.unplugged = false;
  d.replugUsed = false;
  d.replugAt.reset();
  d.t0 = SteadyClock::now();
  d.powerCycleAt.reset();
  if (d.faults.powerCycleS >= 0) d.powerCycleAt = d.t0 + std::chrono::seconds(d.faults.powerCycleS);
  d.stopping = false;
  d.running = true;
  d.thread = std::thread([&d] { d.Run(); });
  // Like the reader: a unit answers at its own pace whatever else runs on the machine, so
  // the device thread too runs at real-time priority where the system allows it (it only
  // ever works briefly, then waits).
  sched_param realTime{};
  realTime.sched_priority = 1;
  pthread_setschedparam(d.thread.native_handle(), SCHED_FIFO, &realTime);
  return true;
}

void Simulator::Stop() {
  Impl& d = *impl_;
  if (!d.running) return;
  d.stopping = true;
  Wake(d.wake.Get());
  d.thread.join();
  d.running = false;
  d.reader.reset();
  d.master.Reset();
  d.slaveKeep.Reset();
  d.wake.Reset();
  d.journalFile.reset();
  if (!d.options.memoryFile.empty()) {
    // Written aside and renamed, so an interrupted save never leaves half a memory.
    const std::string aside = d.options.memoryFile + ".new";
    std::string text;
    {
      std::lock_guard lock(d.mu);
      text = d.unit->Memory().ToText();
    }
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    std::error_code ec;
    if (out) fs::rename(aside, d.options.memoryFile, ec);
  }
  std::lock_guard lock(d.mu);
  d.link.Withdraw(d.slavePath);
}

std::string Simulator::LastError() const {
  std::lock_guard lock(impl_->mu);
  return impl_->error;
}

std::string Simulator::DevicePath() const {
  std::lock_guard lock(impl_->mu);
  return impl_->slavePath;
}

bool Simulator::Publish(const std::string& portsFolder, int port, bool replace) {
  Impl& d = *impl_;
  if (!d.running || port < 1) return false;
  std::lock_guard lock(d.mu);
  return d.link.Publish(portsFolder, port, replace, d.slavePath, d.error);
}

std::string Simulator::PublishNote() const {
  std::lock_guard lock(impl_->mu);
  return impl_->link.Note();
}

std::string Simulator::PublishedLink() const {
  std::lock_guard lock(impl_->mu);
  return impl_->link.Link();
}

std::vector<JournalEntry> Simulator::Journal() const {
  std::lock_guard lock(impl_->mu);
  return impl_->journal;
}

std::vector<std::string> Simulator::JournalTexts() const {
  std::lock_guard lock(impl_->mu);
  std::vector<std::string> texts;
  texts.reserve(impl_->journal.size());
  for (const JournalEntry& e : impl_->journal) texts.push_back(e.text);
  return texts;
}

void Simulator::ClearJournal() {
  std::lock_guard lock(impl_->mu);
  impl_->journal.clear();
}

bool Simulator::InBootLoader() const {
  std::lock_guard lock(impl_->mu);
  return impl_->unit->InBootLoader();
}

int Simulator::Baud() const {
  std::lock_guard lock(impl_->mu);
  return impl_->unit->Baud();
}

bool Simulator::Unplugged() const { return impl_->unplugged.load(); }

int Simulator::Replugs() const { return impl_->replugs.load(); }

int Simulator::PowerCycles() const { return impl_->powerCycles.load(); }

void Simulator::PullAdapter() { impl_->Ask(impl_->pullAsked); }

void Simulator::PutAdapterBack() { impl_->Ask(impl_->plugAsked); }

void Simulator::SwitchOffAndOn() { impl_->Ask(impl_->cycleAsked); }

void Simulator::EnterBootLoader() {
  std::lock_guard lock(impl_->mu);
  impl_->unit->EnterBootLoader();
  impl_->bootListensAt = {};
}

bool Simulator::Stalled() const { return impl_->stalled.load(); }

uint32_t Simulator::Word(uint32_t programAddress) const {
  std::lock_guard lock(impl_->mu);
  return impl_->unit->Memory().Word(programAddress);
}

void Simulator::SetWord(uint32_t programAddress, uint32_t word) {
  std::lock_guard lock(impl_->mu);
  impl_->unit->Memory().SetWord(programAddress, word);
}

std::array<uint8_t, 24> Simulator::ConfigGroups() const {
  std::lock_guard lock(impl_->mu);
  return impl_->unit->Memory().Config();
}

void Simulator::SetSilent(bool silent) {
  std::lock_guard lock(impl_->mu);
  impl_->faults.silent = silent;
}

void Simulator::SetStatusLine(const std::string& line) {
  std::lock_guard lock(impl_->mu);
  impl_->unit->SetStatusOverride(line);
}

void Simulator::SetCaptureReply(const std::string& countReply, const std::string& periodsReply) {
  std::lock_guard lock(impl_->mu);
  impl_->unit->SetCaptureOverride(countReply, periodsReply);
}

std::string Simulator::StatusLine() const {
  std::lock_guard lock(impl_->mu);
  return impl_->unit->StatusLine();
}

}  // namespace vorn::sim
