#include "platform/console/TerminalConsole.h"

// ---- host terminal: termios, ioctl, poll, signals ------------------------
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/console/AnsiWriter.h"
#include "platform/console/Cp437.h"
#include "platform/console/KeyDecoder.h"
#include "platform/console/TerminalInfo.h"
#include "platform/console/TerminalModes.h"
#include "platform/dos/Process.h"

namespace {

// Set by the SIGWINCH handler, which may run on any thread (the directory
// scan has helpers, tests resize from a second one): a lock-free atomic, not
// a volatile, is what the reading thread is sure to see.
std::atomic<int> resized{0};
static_assert(std::atomic<int>::is_always_lock_free, "written in a signal handler");

// The wait for keys also watches this pipe: a signal handler writes a byte
// into it, so that a signal ends the wait even when it comes just before it.
int wakeRead = -1, wakeWrite = -1;

void OnWindowChange(int) {
  resized = 1;
  WakeTerminalWait();
}

void OpenWakePipe() {
  if (wakeRead >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeRead = fds[0];
  wakeWrite = fds[1];
}

void DrainWakePipe() {
  char bytes[64];
  while (::read(wakeRead, bytes, sizeof bytes) > 0) {}
}

// Until the local clock's next minute: the finest change the program shows.
std::int64_t MsToNextMinute() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  if (!localtime_r(&ts.tv_sec, &local)) return 60000;
  const std::int64_t into = std::int64_t{local.tm_sec} * 1000 + ts.tv_nsec / 1000000;
  return into >= 60000 ? 1 : 60000 - into;  // a leap second ends soon
}

// How long a synthesised Ctrl or Alt bit stays reported after its key, so
// the key bar can show it.
constexpr int SynthesisedHoldMs = 250;
// The Linux console tells of a shift key only when asked: an idle program
// asks this often.
constexpr int LinuxShiftPollMs = 30;
// An idle wait ends this long after the clock's minute changed, so that the
// clock the program reads shows the new minute.
constexpr int MinuteMarginMs = 20;
constexpr int QueryWaitMs = 200;
// How long the end waits for answers still owed to our queries, so that they
// never reach the shell as typed text.
constexpr int AnswerDrainMs = 150;
constexpr const char* ResizeRequest = "\x1b[8;25;80t";

int EscTimeoutFromEnvironment() {
  const char* text = std::getenv("ZIRK_ESC_TIMEOUT_MS");
  if (text == nullptr || *text == 0) return KeyDecoder::DefaultEscTimeoutMs;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != 0 || value < 0) return KeyDecoder::DefaultEscTimeoutMs;
  return value > 2000 ? 2000 : static_cast<int>(value);
}

// Our hold on the terminal: taken in the order of the members, given up in
// the reverse one, and not held while a child program has the terminal.
struct HeldModes {
  HeldModes(int fd, const termios& saved) : Raw(fd, saved) {}
  RawMode Raw;
  std::optional<ScreenModes> Screen;
  std::optional<KittyKeyboard> Kitty;
};

}  // namespace

struct TerminalConsole::Impl {
  int Fd = -1;
  termios Saved{};
  std::optional<HeldModes> Modes;  // engaged while the terminal is in our modes
  bool KittyOn = false;
  ShiftSource Source = ShiftSource::None;
  AnsiWriter Writer;
  KeyDecoder Decoder{EscTimeoutFromEnvironment()};
  std::deque<TerminalInput> Keys;
  bool SawKittyFlags = false, SawAttributes = false;
  // The terminal's own answers about what it is, for the modes only xterm has.
  std::string VersionText;
  int SecondaryType = -1;
  XtermReach Reach = XtermReach::None;
  bool Asked = false;  // the start's queries were sent
  int Columns = 80, Rows = 25;
  bool ResizeAsked = false;
  char RestoreSize[32] = {};
  int SmallShownColumns = 0, SmallShownRows = 0;
  // The last frame presented, for a repaint while the program waits in ReadKey.
  std::uint8_t Cells[ScreenColumns * ScreenRows * 2] = {};
  int CursorX = 1, CursorY = 1;
  bool CursorShown = false, HaveFrame = false;
  std::uint8_t HeldBits = 0;
  std::int64_t HeldUntil = 0;
  // Something new reached the terminal since the last check for a key.
  bool Presented = false;
  // The terminal hung up (its window closed, the line dropped): it is
  // neither read nor written again, and every wait for it ends at once.
  bool Gone = false;
  std::string Out;

  void WriteAll(const std::string& s) const { WriteToTerminal(Fd, s.data(), s.size()); }
  void WriteText(const char* s) const { WriteToTerminal(Fd, s); }

  void QuerySize() {
    winsize ws{};
    if (::ioctl(Fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      Columns = ws.ws_col;
      Rows = ws.ws_row;
    }
    Writer.SetTerminalSize(Columns, Rows);
  }

  // Reads what the terminal has sent, waiting up to waitMs (-1: until
  // something arrives), and sorts it.
  void Pump(int waitMs) {
    if (Gone) return;
    const std::int64_t now = MonotonicMs();
    int timeout = waitMs;
    const int deadline = Decoder.MsUntilDeadline(now);
    if (deadline >= 0 && (timeout < 0 || deadline < timeout)) timeout = deadline;
    pollfd p[2] = {{Fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    // Interrupted by a signal, the wait ends: the caller looks again.
    const int ready = ::poll(p, wakeRead >= 0 ? 2 : 1, timeout);
    if (ready > 0 && (p[1].revents & POLLIN)) DrainWakePipe();
    if (ready > 0 && (p[0].revents & POLLNVAL)) HangUp();
    if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !Gone) {
      char buffer[512];
      const ssize_t n = ::read(Fd, buffer, sizeof buffer);
      if (n > 0) Decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), MonotonicMs());
      // Readable, yet nothing to read: end of file or EIO, the terminal is
      // gone, and polling it again would answer at once for ever.
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) HangUp();
    }
    Decoder.Tick(MonotonicMs());
    TerminalInput input;
    while (Decoder.Next(input)) {
      switch (input.What) {
        case TerminalInput::Key: Keys.push_back(input); break;
        case TerminalInput::KeyboardFlags: SawKittyFlags = true; break;
        case TerminalInput::DeviceAttributes: SawAttributes = true; break;
        // Only the version answer names the terminal: another device string
        // (a status report left over from an earlier program) must not
        // overwrite it.
        case TerminalInput::DeviceString:
          if (input.Text.starts_with(">|")) VersionText = input.Text;
          break;
        case TerminalInput::SecondaryAttributes: SecondaryType = input.Flags; break;
        case TerminalInput::CursorReport:
        case TerminalInput::Modifiers: break;
      }
    }
  }

  // A terminal that is gone counts as a hang-up, whether or not the kernel
  // sends us SIGHUP for it (we may not be in its foreground group).
  void HangUp() {
    Gone = true;
    NoteHangUp();
  }

  // How long an idle check may sleep: until the next change the screen can
  // show by itself (the clock's minute, a shift state only the Linux console
  // tells when asked, a synthesised Ctrl or Alt bit running out). Keys,
  // resizes and signals end the sleep earlier.
  int IdleWaitMs() const {
    std::int64_t wait = MsToNextMinute() + MinuteMarginMs;
    if (Source == ShiftSource::LinuxConsole) wait = std::min<std::int64_t>(wait, LinuxShiftPollMs);
    const std::int64_t now = MonotonicMs();
    if (HeldUntil > now) wait = std::min(wait, HeldUntil - now);
    return static_cast<int>(wait);
  }

  bool LinuxShift(std::uint8_t& state) const {
    char arg = TIOCL_GETSHIFTSTATE;
    if (::ioctl(Fd, TIOCLINUX, &arg) != 0) return false;
    const auto bits = static_cast<unsigned char>(arg);
    state = 0;
    if (bits & (1 << KG_SHIFT)) {
      const bool right = bits & (1 << KG_SHIFTR), left = bits & (1 << KG_SHIFTL);
      if (right) state |= ShiftBit::RightShift;
      if (left || !right) state |= ShiftBit::LeftShift;
    }
    if (bits & (1 << KG_CTRL)) state |= ShiftBit::Ctrl;
    if (bits & ((1 << KG_ALT) | (1 << KG_ALTGR))) state |= ShiftBit::Alt;
    char leds = 0;
    if (::ioctl(Fd, KDGKBLED, &leds) == 0) {
      if (leds & LED_SCR) state |= ShiftBit::ScrollLock;
      if (leds & LED_NUM) state |= ShiftBit::NumLock;
      if (leds & LED_CAP) state |= ShiftBit::CapsLock;
    }
    return true;
  }

  void Enter() {
    if (!Modes) Modes.emplace(Fd, Saved);
    Modes->Screen.emplace(Fd, Reach);
    if (KittyOn) Modes->Kitty.emplace(Fd);
    ResetForSize();
  }

  // Only write() and tcsetattr() run here: this is reached from signal
  // handlers too, and the modes are held in place, so nothing is freed.
  void Leave() { Modes.reset(); }

  // The terminal may have a new size and shows what we cannot know: on
  // entering our modes and after SIGWINCH.
  void ResetForSize() {
    QuerySize();
    Writer.Invalidate();
    ResizeAsked = false;
    SmallShownColumns = SmallShownRows = 0;
  }

  bool TooSmall() const { return Columns < ScreenColumns || Rows < ScreenRows; }

  // Many terminals ignore the request; it is made once per size.
  void AskToGrow() {
    if (ResizeAsked || Reach != XtermReach::Direct) return;
    // The size the terminal had before we first asked, to put back at the end.
    if (RestoreSize[0] == '\0') std::snprintf(RestoreSize, sizeof RestoreSize, "\x1b[8;%d;%dt", Rows, Columns);
    WriteText(ResizeRequest);
    ResizeAsked = true;
  }

  // Only write(): reached from signal handlers too. The size goes back only
  // while it is still the one we asked for; one the sysop chose stays.
  void PutSizeBack() {
    if (RestoreSize[0] == '\0' || Columns != ScreenColumns || Rows != ScreenRows) return;
    WriteToTerminal(Fd, RestoreSize);
    RestoreSize[0] = '\0';
  }

  // A plain message with both sizes instead of the screen, written once per
  // size; what the terminal shows afterwards is unknown to the writer.
  void ShowTooSmall() {
    AskToGrow();
    if (SmallShownColumns == Columns && SmallShownRows == Rows) return;
    char message[320];
    std::snprintf(message, sizeof message,
                  "\x1b[0m\x1b[?25l\x1b[2J\x1b[HThe terminal is %dx%d.\r\nzirk needs at least 80x25.\r\n"
                  "In tmux the status line takes a row: make the window taller,\r\n"
                  "or turn the status line off with: tmux set status off",
                  Columns, Rows);
    WriteText(message);
    SmallShownColumns = Columns;
    SmallShownRows = Rows;
    Writer.Invalidate();
    Presented = true;
  }

  void Paint() {
    if (Gone) return;
    if (resized) {
      resized = 0;
      ResetForSize();
    }
    if (TooSmall()) return ShowTooSmall();
    Out.clear();
    Writer.Render(Cells, CursorX, CursorY, CursorShown, Out);
    if (Out.empty()) return;
    WriteAll(Out);
    Presented = true;
  }

  // Waits up to waitMs for a condition that input brings about.
  template <typename Done>
  void PumpUntil(Done done, int waitMs = QueryWaitMs) {
    const std::int64_t until = MonotonicMs() + waitMs;
    while (!done() && !Gone && MonotonicMs() < until) Pump(static_cast<int>(until - MonotonicMs()));
  }

  // Asks the terminal what it is, before our modes: the kitty keyboard
  // flags, its name and version (XTVERSION), its type (secondary device
  // attributes), each answered before the primary device attributes that
  // every terminal answers. One that answers none is known by TERM alone.
  void Probe(std::string_view term) {
    std::uint8_t probe = 0;
    const bool inTmux = std::getenv("TMUX") != nullptr, inScreen = std::getenv("STY") != nullptr;
    // The Linux console is neither xterm nor kitty, and is asked nothing.
    if (LinuxShift(probe)) {
      Source = ShiftSource::LinuxConsole;
      Reach = XtermReachFor(term, "", -1, inTmux, inScreen);
      return;
    }
    // Only a terminal whose TERM may be xterm's (many others borrow it) or
    // a multiplexer's is asked its name: one that calls itself something
    // else is not xterm, and st, for one, logs the questions it does not know.
    const bool mayBeXterm =
        term.substr(0, 5) == "xterm" || term.substr(0, 6) == "screen" || term.substr(0, 4) == "tmux";
    WriteText(mayBeXterm ? "\x1b[?u\x1b[>q\x1b[>c\x1b[c" : "\x1b[?u\x1b[c");
    Asked = true;
    PumpUntil([this] { return SawAttributes; });
    Reach = XtermReachFor(term, VersionText, SecondaryType, inTmux, inScreen);
    if (!SawKittyFlags) return;
    KittyOn = true;
    Source = ShiftSource::KittyProtocol;
  }

  // The answers to the start's queries that have not come by now are read
  // before the terminal goes to a child program or back to the shell, which
  // would take them for typed text: until the primary attributes, which a
  // terminal gives after every other answer, or for AnswerDrainMs. An answer
  // of another kind alone (the secondary attributes also end in `c`) does not
  // end the wait.
  //
  // Before a child the decoder reads them, and the keys typed meanwhile stay
  // for after it.
  void DrainBeforeChild() {
    if (Gone || !Asked || SawAttributes) return;
    PumpUntil([this] { return SawAttributes; }, AnswerDrainMs);
    Asked = false;  // nothing more is waited for
  }

  // At the end only read(), poll() and tcflush() run (this is reached from
  // signal handlers too): what is read is dropped, and when the time runs
  // out before the last answer, the rest of the input with it.
  void DrainAtEnd() {
    if (Gone || !Asked || SawAttributes) return;
    Asked = false;
    PrimaryAttributesWatch watch;
    const std::int64_t until = MonotonicMs() + AnswerDrainMs;
    char bytes[256];
    for (std::int64_t now = MonotonicMs(); now < until; now = MonotonicMs()) {
      pollfd p{Fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(until - now)) <= 0) break;
      const ssize_t n = ::read(Fd, bytes, sizeof bytes);
      if (n <= 0) break;
      if (watch.Seen(bytes, static_cast<std::size_t>(n))) return;
    }
    ::tcflush(Fd, TCIFLUSH);
  }

  // A terminal that grows on request says so with SIGWINCH; the first paint
  // waits a moment for it.
  void WaitToGrow() {
    if (!TooSmall()) return;
    AskToGrow();
    PumpUntil([] { return resized != 0; });
  }
};

std::string UnfitTerminal() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  ::close(fd);
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  return UnfitTerminalReason(name, ReadTerminalInfo(name));
}

XtermReach XtermReachFor(std::string_view term, std::string_view version, int secondaryType, bool inTmux,
                         bool inScreen) {
  // tmux and GNU screen say what they are (XTVERSION "tmux ...", DA2 type 84
  // and 83); what is outside them cannot be asked, so the modes go through
  // to it and a terminal that knows them acts on them.
  const bool tmux = version.substr(0, 6) == ">|tmux" || secondaryType == 84 || (version.empty() && inTmux);
  const bool screen = secondaryType == 83 || (version.empty() && secondaryType < 0 && inScreen);
  if (tmux) return XtermReach::TmuxPassThrough;
  if (screen) return XtermReach::ScreenPassThrough;
  if (!version.empty()) return version.substr(0, 8) == ">|XTerm(" ? XtermReach::Direct : XtermReach::None;
  // No name given: an xterm older than XTVERSION, or another terminal that
  // calls itself one; TERM is all there is to go by.
  return term.substr(0, 5) == "xterm" ? XtermReach::Direct : XtermReach::None;
}

void WakeTerminalWait() {
  if (wakeWrite < 0) return;
  const int saved = errno;
  (void)!::write(wakeWrite, "", 1);
  errno = saved;
}

TerminalConsole::TerminalConsole() = default;

bool TerminalConsole::Open() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool opened = OpenTerminal(fd);
  ::close(fd);
  return opened;
}

bool TerminalConsole::OpenTerminal(int fd) {
  if (impl_ && impl_->Modes) return true;
  if (!::isatty(fd)) return false;
  auto impl = std::make_unique<Impl>();
  impl->Fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (impl->Fd < 0) return false;
  if (::tcgetattr(impl->Fd, &impl->Saved) != 0) {
    ::close(impl->Fd);
    return false;
  }
  // Raw first, before anything that takes time: the answers must be neither
  // echoed nor held for a line, and until the line discipline is raw the
  // kernel keeps no more than one line's buffer (4095 bytes) of what is typed
  // ahead without a line end, and throws the rest away.
  impl->Modes.emplace(impl->Fd, impl->Saved);
  const char* term = std::getenv("TERM");
  const char* colorTerm = std::getenv("COLORTERM");
  impl->Writer =
      AnsiWriter(ColorDepthFor(term ? term : "", colorTerm ? colorTerm : ""), LineOperationsFor(term ? term : ""));

  OpenWakePipe();
  struct sigaction action {};
  action.sa_handler = OnWindowChange;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a resize wakes the wait for keys
  ::sigaction(SIGWINCH, &action, nullptr);

  const TerminalInfo info = ReadTerminalInfo(term ? term : "");
  if (info.Known) impl->Writer.SetBackColorErase(info.BackColorErase);
  TerminalCharset charset = TerminalCharset::FromLocale();
  charset.UseLineDrawing(info.LineDrawing);
  impl->Writer.SetCharset(charset);
  impl->Writer.SetLineDrawingSwitch(info.LineDrawingOn, info.LineDrawingOff, info.LineDrawingEnable);
  impl->Decoder.SetCharset(charset);

  impl->Probe(term ? term : "");
  impl->Enter();
  impl->WaitToGrow();
  impl_ = std::move(impl);
  return true;
}

void TerminalConsole::Close() {
  if (!impl_) return;
  if (impl_->Modes) impl_->DrainAtEnd();
  impl_->Leave();
  impl_->PutSizeBack();
}

TerminalConsole::~TerminalConsole() {
  if (!impl_) return;
  Close();
  ::close(impl_->Fd);
}

TerminalConsole::ShiftSource TerminalConsole::Source() const { return impl_ ? impl_->Source : ShiftSource::None; }

void TerminalConsole::Present(const VideoMemory& video) {
  if (!impl_ || !impl_->Modes) return;
  std::memcpy(impl_->Cells, video.Bytes, sizeof impl_->Cells);
  impl_->CursorX = video.CursorX;
  impl_->CursorY = video.CursorY;
  impl_->CursorShown = video.CursorShown;
  impl_->Writer.SetBrightBackgrounds(video.BrightBackgrounds);
  impl_->HaveFrame = true;
  impl_->Paint();
}

// One wait at most: whatever ends it (a key, other input, a resize, a
// signal, the time) is the program's to look at.
bool TerminalConsole::KeyWaiting() {
  if (!impl_ || !impl_->Modes) return false;
  Impl& t = *impl_;
  if (!t.Keys.empty()) return true;
  const bool drawing = t.Presented || resized;
  t.Presented = false;
  t.Pump(drawing ? 0 : t.IdleWaitMs());
  return !t.Keys.empty();
}

bool TerminalConsole::KeyWaitingNow() {
  if (!impl_ || !impl_->Modes) return false;
  Impl& t = *impl_;
  t.Presented = false;
  if (!t.Keys.empty()) return true;
  t.Pump(0);
  return !t.Keys.empty();
}

BiosKey TerminalConsole::ReadKey() {
  if (!impl_ || !impl_->Modes) return CharKey(27);
  Impl& t = *impl_;
  while (t.Keys.empty()) {
    // The program is to end: the wait ends with Escape, which closes every
    // dialog and editor. A signal during the poll below wakes it.
    if (PendingTermination() || t.Gone) return CharKey(27);
    t.Pump(-1);
    if (resized && t.HaveFrame) t.Paint();
  }
  const TerminalInput key = t.Keys.front();
  t.Keys.pop_front();
  const std::uint8_t bits = key.Shift & (ShiftBit::Ctrl | ShiftBit::Alt);
  if (bits != 0) {
    t.HeldBits = bits;
    t.HeldUntil = MonotonicMs() + SynthesisedHoldMs;
  }
  return key.KeyWord;
}

std::uint8_t TerminalConsole::ShiftState() {
  if (!impl_ || !impl_->Modes) return 0;
  Impl& t = *impl_;
  std::uint8_t state = 0;
  if (t.Source == ShiftSource::LinuxConsole && t.LinuxShift(state)) return state;
  t.Pump(0);
  if (t.Source == ShiftSource::KittyProtocol) return t.Decoder.HeldModifiers();
  // No source: Ctrl and Alt show while a key that carries them arrives.
  if (!t.Keys.empty()) return t.Keys.front().Shift & (ShiftBit::Ctrl | ShiftBit::Alt);
  return MonotonicMs() < t.HeldUntil ? t.HeldBits : 0;
}

void TerminalConsole::Suspend() {
  if (!impl_) return;
  // A child program must not read the answers meant for us either.
  if (impl_->Modes) impl_->DrainBeforeChild();
  impl_->Leave();
}

void TerminalConsole::Resume() {
  if (!impl_ || impl_->Modes) return;
  // The keys held when the child started were let go while it ran.
  impl_->Decoder.ForgetHeld();
  impl_->HeldBits = 0;
  impl_->HeldUntil = 0;
  impl_->Enter();
  if (impl_->HaveFrame) impl_->Paint();
}

bool TerminalConsole::HasTerminal() const { return impl_ != nullptr; }

void TerminalConsole::ShowScreenForChild(const VideoMemory& video) {
  if (!impl_) return;
  impl_->WriteText("\x1b[H\x1b[2J");
  int rows = video.CursorY - 1;
  if (rows > ScreenRows) rows = ScreenRows;
  if (rows > 0) PrintCells(video.Bytes, rows);
}

void TerminalConsole::PrintCells(const std::uint8_t* cells, int rows) {
  if (!impl_) return;
  const ColorDepth depth = impl_->Writer.Depth();
  std::string out;
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* row = cells + y * VideoColumns * 2;
    // Blanks on black at the end of a row are left to the terminal.
    int end = VideoColumns;
    while (end > 0 && (row[(end - 1) * 2] == ' ' || row[(end - 1) * 2] == 0) && (row[(end - 1) * 2 + 1] & 0x70) == 0)
      --end;
    int attr = -1;
    for (int x = 0; x < end; ++x) {
      if (row[x * 2 + 1] != attr) {
        attr = row[x * 2 + 1];
        out += SgrForAttribute(static_cast<std::uint8_t>(attr), depth);
      }
      impl_->Writer.Charset().Append(out, row[x * 2]);
    }
    out += "\x1b[0m\r\n";
  }
  impl_->WriteAll(out);
}
