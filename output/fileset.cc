#include "output/fileset.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/memorylimit.h"
#include "output/safefile.h"

namespace zembrak::fileset {

part textpart(std::string name, const std::string& text) {
  part p;
  p.name = std::move(name);
  p.bound = [&text] { return static_cast<std::uint64_t>(text.size()); };
  p.write = [&text](bufferedfile::outputfile& file) {
    bufferedfile::put(file, text);
  };
  return p;
}

std::string beside(const std::string& path, std::string_view extension) {
  const std::size_t slash = path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  std::string name =
      dot != std::string::npos && dot > base ? path.substr(0, dot) : path;
  name += extension;
  return name;
}

// The order of the work is what the promise rests on. Every failure that
// can be seen before writing is met while no older byte is touched: the
// memory a file held in memory takes, a name that cannot be opened or
// created (a directory of that name, one that takes no new file, a name too
// long, an immutable or append-only file), the room a file written in place
// needs (reserved beyond its older bytes). The files that take their names
// when complete are written next, so that their own failures (a full disk,
// the limit of a file's size) still leave every older file as it was; the
// files written in place, and those written through a descriptor, come
// last, and nothing but their own writing can fail after their first byte.
void write(std::span<part> parts, bufferedfile::progress report,
           const zembrak::cancelcheck& cancel) {
  std::vector<std::optional<std::uint64_t>> bounds(parts.size());
  const auto bound = [&](std::size_t k) {
    if (!bounds[k]) bounds[k] = parts[k].bound();
    return *bounds[k];
  };
  std::vector<bool> memory(parts.size());
  std::uint64_t inmemory = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    memory[k] = safefile::memorybacked(parts[k].name);
    if (memory[k]) inmemory += bound(k);
  }
  if (inmemory > 0) memorylimit::check(inmemory);

  std::vector<safefile::file> files;
  files.reserve(parts.size());
  for (const part& p : parts) files.push_back(safefile::open(p.name, cancel));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    safefile::file& f = files[k];
    if (f.how == safefile::inplace)
      safefile::reserve(f, bound(k));
    else if (f.how == safefile::replacing && !memory[k])
      safefile::reserve(f, parts[k].estimate ? parts[k].estimate() : bound(k));
  }

  const auto writepart = [&](std::size_t k) {
    bufferedfile::outputfile out =
        bufferedfile::wrapoutputfile(std::move(files[k]));
    out.cancel = cancel;
    if (parts[k].reported) out.report = report;
    parts[k].write(out);
    bufferedfile::finishoutputfile(out);
    files[k] = std::move(out.out);
  };
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (files[k].how == safefile::replacing) writepart(k);
  for (std::size_t k = 0; k < parts.size(); ++k)
    if (files[k].how != safefile::replacing) writepart(k);

  std::vector<safefile::file*> all;
  for (safefile::file& f : files) all.push_back(&f);
  safefile::commit(all);
}

}  // namespace zembrak::fileset
