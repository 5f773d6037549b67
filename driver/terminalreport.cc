#include "driver/terminalreport.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace zembrak::terminalreport {

namespace {

constexpr std::int64_t second = 1000000000;

// A name may hold a carriage return or an escape sequence, which would
// move the cursor and break the redrawn line: such bytes are shown as '?'.
std::string printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return shown;
}

// A failed write to the terminal loses only the report, never the run.
void send(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// A line as wide as the terminal would wrap, and the carriage return would
// then go back to the start of the second row only.
std::size_t usablewidth(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 79;
  return static_cast<std::size_t>(size.ws_col) - 1;
}

// Returns the name in "..." and as many of its last bytes as `room` leaves
// beside the dots, never from the middle of a character of several bytes.
std::string shortened(const std::string& name, std::size_t room) {
  if (name.size() <= room) return name;
  std::size_t from = name.size() - std::min(room - 3, name.size());
  while (from < name.size() &&
         (static_cast<unsigned char>(name[from]) & 0xc0) == 0x80)
    ++from;
  return "..." + name.substr(from);
}

// Returns the progress line in at most `width` bytes. The name gives way
// first, losing its beginning (its end tells files apart) down to "...";
// then the line's own text loses whole pieces from its end: the megabytes,
// the count of atoms, and "writing" with the name. A word of the line's own
// is never cut, and a terminal too narrow even for the percentage shows an
// empty line.
std::string progressline(const std::string& name, std::int64_t done,
                         std::int64_t total, std::uint64_t bytes,
                         std::size_t width) {
  std::int64_t percent = 100;
  if (total > 0 && done < total) percent = done < 0 ? 0 : done * 100 / total;
  const std::string share = std::to_string(percent) + "%";
  const std::string head = "zembrak: writing ";
  const std::string atoms =
      ": " + share + " of " + std::to_string(total) + " atoms";
  const std::string megabytes = ", " + std::to_string(bytes / 1000000) + " MB";
  for (const std::string& tail : {atoms + megabytes, atoms, ": " + share}) {
    if (head.size() + std::min<std::size_t>(name.size(), 3) + tail.size() <=
        width)
      return head + shortened(name, width - head.size() - tail.size()) + tail;
  }
  for (const std::string& line : {"zembrak: " + share, share}) {
    if (line.size() <= width) return line;
  }
  return "";
}

}  // namespace

std::int64_t monotonic() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * second + now.tv_nsec;
}

report make_report(int fd, const std::string& name, clockfn clock) {
  report r;
  r.fd = fd >= 0 && ::isatty(fd) ? fd : -1;
  r.name = printable(name);
  r.clock = clock;
  return r;
}

void progress(void* context, std::int64_t atomsdone, std::int64_t atomstotal,
              std::uint64_t bytes) {
  report& r = *static_cast<report*>(context);
  if (r.fd < 0) return;
  const std::int64_t now = r.clock();
  if (r.started < 0) r.started = now;
  if (now - r.started < second) return;
  if (r.drawn >= 0 && now - r.drawn < second / 10) return;
  r.drawn = now;
  const std::size_t width = usablewidth(r.fd);
  const std::string line =
      progressline(r.name, atomsdone, atomstotal, bytes, width);
  std::string out = "\r";
  out += line;
  // Blanks over what is left of a longer line drawn before, as far as
  // the terminal is now wide.
  const std::size_t cover = std::max(line.size(), std::min(r.shown, width));
  out.append(cover - line.size(), ' ');
  r.shown = cover;
  send(r.fd, out);
}

void erase(report& r) {
  if (r.fd < 0 || r.shown == 0) return;
  std::string out(r.shown + 2, ' ');
  out.front() = '\r';
  out.back() = '\r';
  send(r.fd, out);
  r.shown = 0;
}

std::string closingline(std::int64_t atoms, const std::string& xyzname,
                        const std::string& infoname) {
  return "wrote " + std::to_string(atoms) + " atoms to " + printable(xyzname) +
         " and " + printable(infoname);
}

void finish(report& r, std::int64_t atoms, const std::string& xyzname,
            const std::string& infoname) {
  if (r.fd < 0) return;
  erase(r);
  std::string out = "zembrak: ";
  out += closingline(atoms, xyzname, infoname);
  out += '\n';
  send(r.fd, out);
}

}  // namespace zembrak::terminalreport
