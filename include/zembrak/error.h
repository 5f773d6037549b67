// zembrak/error.h: how a failure reaches the caller of the library. Below the
// program's main nothing ends the process: every unit throws this, and the
// program turns it into "zembrak: <reason>" on standard error and status 127.
#ifndef ZEMBRAK_ERROR_H_
#define ZEMBRAK_ERROR_H_

#include <stdexcept>
#include <string>
#include <utility>

namespace zembrak {

// A failure: its kind, the reason the program prints (what()), and for a
// file failure the system's error number and the file's name.
struct error : std::runtime_error {
  enum class kind {
    input,       // an answer that cannot be read, or input that fails to read
    endofinput,  // the answers ran out
    file,        // a file that cannot be opened, created, written or replaced
    memory,      // a block the machine cannot hold
    invalid,     // a tube description the library refuses to build
    cancelled,   // a host's cancel check stopped the work (zembrak/cancel.h)
  };
  error(kind k, const std::string& reason, int number = 0,
        std::string name = {})
      : std::runtime_error(reason),
        what_kind(k),
        errnum(number),
        filename(std::move(name)) {}
  kind what_kind;
  int errnum;            // errno of a file failure, else 0
  std::string filename;  // the file of a file failure, else empty
};

}  // namespace zembrak

#endif  // ZEMBRAK_ERROR_H_
