// Builds one carbon (5,5) tube of length 2 through the zembrak library and
// writes it to the XYZ file named on the command line (plus NAME.info).
// Against a library installed under a prefix:
//   g++ -std=c++20 -I<prefix>/include main.cc -L<prefix>/lib -lzembrak
// or with the CMake package (CMakeLists.txt beside this file).
#include <zembrak/zembrak.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.xyz\n", argv[0]);
    return 2;
  }
  try {
    const zembrak::tube built =
        zembrak::buildtube(zembrak::carbon, 5, 5, {}, 2);
    zembrak::write({&built}, argv[1]);
    std::printf("atoms %lld radius %.4f\n",
                static_cast<long long>(zembrak::atomcount(built)),
                static_cast<double>(built.radius()));
  } catch (const zembrak::error& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
    return 1;
  }
  return 0;
}
