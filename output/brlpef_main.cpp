// brlpef: an embosser-formatted braille file as a PEF book.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pef.h"
#include "standard_output.h"
#include "version.h"

namespace {

const char kUsage[] =
    "Usage: brlpef [options] EMBOSSER-FILE [OUTPUT.pef]\n"
    "Writes the embosser-formatted braille file as a PEF 2008-1 book, to\n"
    "OUTPUT.pef (\"-\": standard output), or else beside it with the extension .pef.\n"
    "  --title TEXT        the book's title (default: the file's name)\n"
    "  --language TAG      its language (default: en-GB)\n"
    "  --date YYYY-MM-DD   its date (default: today)\n"
    "  --duplex            for embossing on both sides of the paper\n"
    "  --cols N, --rows N  cells a line and lines a page (default: from the file,\n"
    "                      at least 40 by 25)\n"
    "  --volume-pages N    at most N pages a volume (volumes also end where the\n"
    "                      file holds the end-of-volume text)\n"
    "  -h, --help          this text\n"
    "  --version           the version\n";

int usage_error(const std::string& msg) {
  std::fprintf(stderr, "brlpef: %s\n%s", msg.c_str(), kUsage);
  return 2;
}

bool positive(const char* s, unsigned long& v) {
  if (s[0] < '0' || s[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtoul(s, &end, 10);
  return errno == 0 && *end == '\0' && v >= 1 && v <= 100000;
}

}  // namespace

int main(int argc, char** argv) {
  pef_options opt;
  bool titled = false;
  const char* input = nullptr;
  const char* output = nullptr;
  bool options = true;  // until --
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--" && options) {
      options = false;
      continue;
    }
    if (!options) arg = "./";  // after --, a name: no test below takes it
    std::string value;
    bool has_value = false;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg.erase(arg.find('='));
      has_value = true;
    }
    auto take = [&](std::string& v) {
      if (has_value) {
        v = value;
        return true;
      }
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string v, err;
    unsigned long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return qor::finish_standard_output("brlpef", 0, 1);
    } else if (arg == "--version") {
      std::puts("brlpef (QORONDEL suite) " QOR_SUITE_VERSION);
      return qor::finish_standard_output("brlpef", 0, 1);
    } else if (arg == "--duplex" && !has_value) {
      opt.duplex = true;
    } else if (arg == "--title") {
      if (!take(opt.title)) return usage_error("--title needs a value");
      titled = true;
    } else if (arg == "--language") {
      if (!take(v)) return usage_error("--language needs a value");
      if (!pef_check_language(v, &err)) return usage_error(err);
      opt.language = v;
    } else if (arg == "--date") {
      if (!take(v)) return usage_error("--date needs a value");
      if (!pef_check_date(v, &err)) return usage_error(err);
      opt.date = v;
    } else if (arg == "--cols" || arg == "--rows" || arg == "--volume-pages") {
      if (!take(v) || !positive(v.c_str(), n)) return usage_error(arg + " needs a number from 1 to 100000");
      (arg == "--cols" ? opt.cols : arg == "--rows" ? opt.rows : opt.volume_pages) = n;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else if (input == nullptr) {
      input = argv[i];
    } else if (output == nullptr) {
      output = argv[i];
    } else {
      return usage_error("too many file names");
    }
  }
  if (input == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!titled) opt.title = pef_title_from_name(input);
  std::string out_name = output != nullptr ? output : pef_name_beside(input);
  std::string err;
  if (!pef_convert(input, out_name.c_str(), opt, &err)) {
    std::fprintf(stderr, "brlpef: %s\n", err.c_str());
    return 1;
  }
  return qor::finish_standard_output("brlpef", 0, 1);
}
